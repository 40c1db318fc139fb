// The trace layer: compares the disk and the cluster-use table, read through
// the file system, with its copy of both from after the command before, and
// writes what changed. The lines it writes:
//
//   » line  17  @@@@@@@@@@@@@@@@ -> Buy milk@@@@@@@@  cluster 0, 1st half, MEMO
//   » table: clusters 0 1 now used
//   » LOAD LESSON.TXT: 37 sectors changed, clusters in use: 0 -> 9
//   » SAVE DISK.TXT: 2016 bytes, by rename
//
// A sector line gives the sector's line in the image file (1 to 112), its 16
// characters before and after as the screen shows them, and what it is: a
// directory slot with what the change means, or half a cluster and the file
// that names it. A short sector is shown up to a "¬" and blanks after it.
//
// Each line is made in its screen form (UTF-8) here, since the mark and the
// end of a short sector are characters code page 866 lacks, and written in
// one console call.
#include "trace/trace.h"

#include "console/console.h"
#include "fs/fs.h"
#include "text/text.h"

namespace tavin {

bool trace_on = false;

namespace {

// The first character of every trace line. Code page 866 lacks it, and the
// console shows every byte as a character of that code page or as the glyph
// of a control byte, so no line of the session itself can begin with it.
constexpr char32_t kMark = U'»';
// After the last character of a sector shorter than 16.
constexpr char32_t kSectorEnd = U'¬';
// In place of the start of a host name too long for the line.
constexpr char32_t kCut = U'…';

// A sector line is "» line 112  " (12 columns), the sector before, " -> ",
// the sector after and two blanks (50 columns so far), then what the sector
// is in at most 30: "slot 15: renamed and undeleted", "cluster 47, 2nd half,
// ABCDEFGH".
constexpr int kMaxColumns = 80;

// ---- Lines in their screen form ---------------------------------------------------

struct TraceLine {
  unsigned char bytes[kMaxColumns * kMaxUtf8Bytes];
  int length = 0;
  int columns = 0;
};

// Appends one character of one column; nothing past 80 columns.
void AppendCharacter(TraceLine& line, char32_t c) {
  if (line.columns >= kMaxColumns) return;
  line.length += PutUtf8(c, line.bytes + line.length);
  ++line.columns;
}

void AppendAscii(TraceLine& line, const char* ascii) {
  LineText text = FromAscii(ascii);
  for (int i = 0; i < text.length; ++i) AppendCharacter(line, text.chars[i]);
}

void AppendNumberField(TraceLine& line, long long value, int width = 0) {
  Text<16> digits;
  AppendNumber(digits, value, width);
  for (int i = 0; i < digits.length; ++i) AppendCharacter(line, digits.chars[i]);
}

// A code page 866 character as the screen shows it.
void AppendShown(TraceLine& line, unsigned char c) {
  c = ShownInItsColumn(c);
  if (line.columns >= kMaxColumns) return;
  const Glyph& shown = kGlyphs.of[c];
  for (int k = 0; k < shown.count; ++k) line.bytes[line.length++] = shown.bytes[k];
  ++line.columns;
}

// The first `count` characters of `text` as the screen shows them.
template <int C>
void AppendShown(TraceLine& line, const Text<C>& text, int count) {
  for (int i = 0; i < count && i < text.length; ++i) AppendShown(line, text.chars[i]);
}

// A sector in 16 columns: its characters, and after a short one's last the
// end mark and blanks.
void AppendSector(TraceLine& line, const SectorText& sector) {
  AppendShown(line, sector, sector.length);
  if (sector.length == kSectorLength) return;
  AppendCharacter(line, kSectorEnd);
  for (int i = sector.length + 1; i < kSectorLength; ++i) AppendCharacter(line, ' ');
}

// A name from the disk without the blanks that pad it.
void AppendName(TraceLine& line, const NameText& name) {
  NameText typed = WithoutTrailingBlanks(name);
  AppendShown(line, typed, typed.length);
}

// An image's host name in at most `columns` columns: a longer one keeps its
// end, the file's own name, after the cut mark.
void AppendImageName(TraceLine& line, const LineText& name, int columns) {
  if (name.length <= columns) {
    AppendShown(line, name, name.length);
    return;
  }
  AppendCharacter(line, kCut);
  int skip = name.length - (columns - 1);
  for (int i = skip; i < name.length; ++i) AppendShown(line, name.chars[i]);
}

// A new line, its mark and a blank written.
TraceLine MarkedLine() {
  TraceLine line;
  AppendCharacter(line, kMark);
  AppendCharacter(line, ' ');
  return line;
}

// ---- What the trace saw last ---------------------------------------------------------

struct Seen {
  bool dim = false;
  Disk disk;
  ClusterTable table;
  long images = 0;  // LastImageReport().count
};
Seen seen;

void WriteTraceLine(const TraceLine& line) {
  ConsoleWriteNoteLine(line.bytes, line.length, line.columns, seen.dim);
}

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

// The lowest live slot of `disk` whose entry names cluster c, or else the
// lowest free or deleted one; -1 when none does. `except` is left out.
int Naming(const Disk& disk, int c, int except) {
  int free_or_deleted = -1;
  for (int i = 0; i < kDirectoryEntries; ++i) {
    if (i == except) continue;
    for (int j = 1; j <= kClustersPerFile; ++j) {
      if (ClusterField(disk.sectors[i], j) != c) continue;
      if (!IsFreeOrDeleted(disk.sectors[i])) return i;
      if (free_or_deleted == -1) free_or_deleted = i;
    }
  }
  return free_or_deleted;
}

// Whether a live entry of `disk` other than entry i names one of the clusters
// on the disk that entry i names.
bool SharesClusters(const Disk& disk, int i) {
  for (int j = 1; j <= kClustersPerFile; ++j) {
    int c = ClusterField(disk.sectors[i], j);
    if (!ClusterOnDisk(c)) continue;
    int other = Naming(disk, c, i);
    if (other != -1 && IsLiveFile(disk.sectors[other])) return true;
  }
  return false;
}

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

void ShowSector(TracedCommand command, const Disk& disk, int n) {
  const SectorText& before = seen.disk.sectors[n];
  TraceLine line = MarkedLine();
  AppendAscii(line, "line ");
  AppendNumberField(line, n + 1, 3);
  AppendAscii(line, "  ");
  AppendSector(line, before);
  AppendAscii(line, " -> ");
  AppendSector(line, disk.sectors[n]);
  AppendAscii(line, "  ");
  if (n < kDirectorySectors) {
    AppendAscii(line, "slot ");
    AppendNumberField(line, n);
    AppendAscii(line, ": ");
    AppendAscii(line, SlotChange(command, disk, n, before));
  } else {
    int c = (n - kDirectorySectors) / kSectorsPerCluster;
    AppendAscii(line, "cluster ");
    AppendNumberField(line, c);
    AppendAscii(line,
                (n - kDirectorySectors) % kSectorsPerCluster == 0 ? ", 1st half" : ", 2nd half");
    int owner = Naming(disk, c, -1);
    if (owner != -1) {
      AppendAscii(line, ", ");
      AppendName(line, Fit<kNameLength>(disk.sectors[owner]));
    }
  }
  WriteTraceLine(line);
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
  TraceLine line = MarkedLine();
  AppendAscii(line, count == 1 ? "table: cluster" : "table: clusters");
  int left = count;
  for (int c = 0; c < kClusterCount; ++c) {
    if (table.in_use[c] != used || seen.table.in_use[c] == used) continue;
    --left;
    // The widest number and the end must fit after this one on its line.
    if (line.columns + 3 + (left == 0 ? kEndColumns : 0) > kMaxColumns) {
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

// "» LOAD LESSON.TXT: 37 sectors changed, clusters in use: 4 -> 9".
void ShowLoad(const ImageReport& image, const Disk& disk, const ClusterTable& table) {
  int changed = 0;
  for (int n = 0; n < kSectorCount; ++n)
    if (!Equal(disk.sectors[n], seen.disk.sectors[n])) ++changed;
  // "» LOAD " and ": 112 sectors changed, clusters in use: 48 -> 48": 55 columns.
  TraceLine line = MarkedLine();
  AppendAscii(line, "LOAD ");
  AppendImageName(line, image.host_name, kMaxColumns - 55);
  AppendAscii(line, ": ");
  AppendCount(line, changed, "sector");
  AppendAscii(line, " changed, clusters in use: ");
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
  AppendAscii(line, "SAVE ");
  AppendImageName(line, image.host_name, kMaxColumns - 41);
  AppendAscii(line, ": ");
  AppendNumberField(line, image.save.bytes);
  AppendAscii(line, " bytes, ");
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
  Remember(disk, table);
}

}  // namespace tavin
