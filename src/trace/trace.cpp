// The trace layer: compares the disk and the cluster-use table, read through
// the file system, with its copy of both from after the command before, and
// writes what changed. The lines it writes:
//
//   » @@@@@@@@@@@@@@@@ -> Buy milk@@@@@@@@  cluster 0, 1st half, line 17: MEMO
//   » table: clusters 0 1 now used
//   » LOAD LESSON.TXT: 37 sectors changed, clusters in use: 0 -> 9
//   » SAVE DISK.TXT: 2016 bytes, by rename
//
// A sector line gives the sector's 16 characters before and after as the
// screen shows them, and what it is: a directory slot with what the change
// means, or half a cluster and the file that names it, and its line in the
// image file (1 to 112, as an editor counts them). A short sector is shown up
// to a "¬" and blanks after it. Under them come the notes of consequence
// (notes.h); the lines are made and written by lines.h.
#include "trace/trace.h"

#include "console/console.h"
#include "fs/fs.h"
#include "text/text.h"
#include "trace/lines.h"
#include "trace/notes.h"

namespace tavin {

bool trace_on = false;

namespace {

// ---- What the trace saw last ---------------------------------------------------------

struct Seen {
  bool dim = false;
  Disk disk;
  ClusterTable table;
  long images = 0;  // LastImageReport().count
};
Seen seen;

void Remember(const Disk& disk, const ClusterTable& table) {
  seen.disk = disk;
  seen.table = table;
}

// ---- Directory slots and clusters -------------------------------------------------------

// Whether characters `from` to `to` - 1 (from 0) are the same in both,
// a character past an entry's end counting as none.
bool SameChars(const SectorText& a, const SectorText& b, int from, int to) {
  for (int k = from; k < to; ++k) {
    bool in_a = k < a.length, in_b = k < b.length;
    if (in_a != in_b || (in_a && a.chars[k] != b.chars[k])) return false;
  }
  return true;
}

constexpr int kLengthStart = kNameLength;        // characters 9 and 10, from 0
constexpr int kClustersStart = kNameLength + 2;  // characters 11 to 16

// A slot that a DEL, ERA or CHANGE left deleted: its text is kept in its
// clusters, until a new file takes them, unless a live file names them too.
const char* Deleted(const Disk& disk, int i) {
  return SharesClusters(disk, i) ? "deleted" : "deleted, text kept";
}

// What the change of slot i from `before` to what `disk` holds means, in a
// few words, as `command` made it.
const char* SlotChange(TracedCommand command, const Disk& disk, int i, const SectorText& before) {
  const SectorText& after = disk.sectors[i];
  bool was_live = IsLiveFile(before), is_live = IsLiveFile(after);
  switch (command) {
    case TracedCommand::kDelete:
      return Deleted(disk, i);
    case TracedCommand::kUndelete:
      return "undeleted";
    case TracedCommand::kRename:
      if (was_live == is_live) return "renamed";
      return is_live ? "renamed and undeleted" : "hidden";
    default:  // CREATE, COPY and CHANGE: no other command writes a slot
      break;
  }
  // A new file, or CHANGE's file deleted and written again in its own slot.
  if (!was_live) return is_live ? "created" : "created, hidden";
  if (!is_live) return Deleted(disk, i);
  if (!SameChars(before, after, kLengthStart, kClustersStart)) return "length changed";
  return "clusters changed";
}

// What sector n is: "slot 0, line 1: deleted, text kept" or "cluster 0, 1st
// half, line 17: MEMO", with places to break after each part.
void AppendWhatItIs(TraceLine& line, TracedCommand command, const Disk& disk, int n) {
  if (n < kDirectorySectors) {
    AppendAscii(line, "slot ");
    AppendNumberField(line, n);
    AppendCharacter(line, ',');
  } else {
    int c = (n - kDirectorySectors) / kSectorsPerCluster;
    AppendAscii(line, "cluster ");
    AppendNumberField(line, c);
    AppendCharacter(line, ',');
    AppendBreak(line);
    bool first = (n - kDirectorySectors) % kSectorsPerCluster == 0;
    AppendAscii(line, first ? "1st half," : "2nd half,");
  }
  AppendBreak(line);
  AppendAscii(line, "line ");
  AppendNumberField(line, n + 1);
  if (n < kDirectorySectors) {
    AppendCharacter(line, ':');
    AppendBreak(line);
    AppendWords(line, SlotChange(command, disk, n, seen.disk.sectors[n]));
    return;
  }
  int owner = Naming(disk, (n - kDirectorySectors) / kSectorsPerCluster, -1);
  if (owner == -1) return;
  AppendCharacter(line, ':');
  AppendBreak(line);
  AppendName(line, disk.sectors[owner]);
}

// "» MEMO    0800---- -> @EMO    0800----  slot 0, line 1: deleted, text
// kept"; on a screen too narrow for it, what the sector is goes on a line of
// its own under the sectors.
void ShowSector(TracedCommand command, const Disk& disk, int n) {
  TraceLine line = MarkedLine();
  AppendSector(line, seen.disk.sectors[n]);
  AppendBreak(line);
  AppendAscii(line, "-> ");
  AppendSector(line, disk.sectors[n]);
  TraceLine what = MarkedLine(true);
  AppendWhatItIs(what, command, disk, n);
  if (line.columns + 2 + what.columns - (2 + kFurtherIndent) <= TraceRoom()) {
    AppendAscii(line, "  ");
    AppendWhatItIs(line, command, disk, n);
    WriteTraceLine(line);
    return;
  }
  WriteTraceLine(line);
  WriteTraceLine(what);
}

// The clusters whose flag is now `used` and was not: "» table: clusters 0 1
// now used", on more lines when they do not fit one.
void ShowTableChange(const ClusterTable& table, bool used) {
  int count = 0;
  for (int c = 0; c < kClusterCount; ++c)
    if (table.in_use[c] == used && seen.table.in_use[c] != used) ++count;
  if (count == 0) return;
  const char* end = used ? " now used" : " now free";
  constexpr int kEndColumns = 9;
  int room = TraceRoom();
  TraceLine line = MarkedLine();
  AppendAscii(line, count == 1 ? "table: cluster" : "table: clusters");
  int left = count;
  for (int c = 0; c < kClusterCount; ++c) {
    if (table.in_use[c] != used || seen.table.in_use[c] == used) continue;
    --left;
    // The widest number and the end must fit after this one on its line.
    if (line.columns + 3 + (left == 0 ? kEndColumns : 0) > room) {
      WriteTraceLine(line);
      line = MarkedLine();
      AppendAscii(line, "               ");  // the numbers in line under "clusters "'s
    }
    AppendCharacter(line, ' ');
    AppendNumberField(line, c);
  }
  AppendAscii(line, end);
  WriteTraceLine(line);
}

// ---- Images ------------------------------------------------------------------------------

// "37 sectors", "1 sector", "no sector".
void AppendCount(TraceLine& line, int count, const char* one) {
  if (count == 0) {
    AppendAscii(line, "no ");
  } else {
    AppendNumberField(line, count);
    AppendCharacter(line, ' ');
  }
  AppendAscii(line, one);
  if (count != 1) AppendCharacter(line, 's');
}

int UsedClusters(const ClusterTable& table) {
  int used = 0;
  for (bool in_use : table.in_use) used += in_use ? 1 : 0;
  return used;
}

// "» LOAD " or "» SAVE ", the image's name in the columns left of `widest`
// (or of the screen, less its colon, on a narrower one), and ":".
void AppendImage(TraceLine& line, const char* command, const LineText& name, int widest) {
  AppendAscii(line, command);
  int room = TraceRoom() - line.columns - 1;
  AppendImageName(line, name, widest < room ? widest : room);
  AppendCharacter(line, ':');
  AppendBreak(line);
}

// "» LOAD LESSON.TXT: 37 sectors changed, clusters in use: 4 -> 9".
void ShowLoad(const ImageReport& image, const Disk& disk, const ClusterTable& table) {
  int changed = 0;
  for (int n = 0; n < kSectorCount; ++n)
    if (!Equal(disk.sectors[n], seen.disk.sectors[n])) ++changed;
  // "» LOAD " and ": 112 sectors changed, clusters in use: 48 -> 48": 55 columns.
  TraceLine line = MarkedLine();
  AppendImage(line, "LOAD ", image.host_name, kTraceColumns - 55);
  AppendCount(line, changed, "sector");
  AppendAscii(line, " changed,");
  AppendBreak(line);
  AppendAscii(line, "clusters in use: ");
  AppendNumberField(line, UsedClusters(seen.table));
  AppendAscii(line, " -> ");
  AppendNumberField(line, UsedClusters(table));
  WriteTraceLine(line);
}

const char* SaveWayWords(SaveWay way) {
  switch (way) {
    case SaveWay::kRenamed:
      return "by rename";
    case SaveWay::kInPlace:
      return "in place";
    case SaveWay::kDevice:
      return "to a device";
    case SaveWay::kIntoOutput:
      return "into standard output";
    case SaveWay::kFailed:
      break;
  }
  return "not saved";
}

// "» SAVE DISK.TXT: 1990 bytes, by rename".
void ShowSave(const ImageReport& image) {
  // "» SAVE " and ": 2016 bytes, into standard output": 41 columns.
  TraceLine line = MarkedLine();
  AppendImage(line, "SAVE ", image.host_name, kTraceColumns - 41);
  AppendNumberField(line, image.save.bytes);
  AppendAscii(line, " bytes,");
  AppendBreak(line);
  AppendAscii(line, SaveWayWords(image.save.way));
  WriteTraceLine(line);
}

}  // namespace

void TraceStart() {
  trace_on = true;
  seen.dim = ConsoleColourWanted();
  seen.images = LastImageReport().count;
  Remember(WholeDisk(), ReadClusterTable());
}

void TraceChanges(TracedCommand command) {
  const Disk& disk = WholeDisk();
  const ClusterTable& table = ReadClusterTable();
  const ImageReport& image = LastImageReport();
  MeasureTraceScreen(seen.dim);
  if (image.count != seen.images) {
    seen.images = image.count;
    if (!image.saved) {
      // A LOAD replaces the whole disk: one line says how much of it.
      ShowLoad(image, disk, table);
      Remember(disk, table);
      return;
    }
    ShowSave(image);
  }
  for (int n = 0; n < kSectorCount; ++n)
    if (!Equal(disk.sectors[n], seen.disk.sectors[n])) ShowSector(command, disk, n);
  ShowTableChange(table, true);
  ShowTableChange(table, false);
  ShowNotes(command, seen.disk, disk);
  Remember(disk, table);
}

}  // namespace tavin
