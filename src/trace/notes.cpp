// The notes of consequence: what a command's change means for the files it
// did not name, told from the directory before and after it. A file's text
// is its clusters on the disk joined in the order of its cluster fields, as
// many characters as its length field says (what TYPE shows); a note says
// only what that makes true.
#include "trace/notes.h"

#include "trace/lines.h"

namespace tavin {

namespace {

constexpr int kMostNotes = 3;

// The notes written under one command so far.
struct Notes {
  int written = 0;
};

// Writes a note in its wide form, or in its short one where the screen is too
// narrow for the wide; nothing once three are written.
void Note(Notes& notes, const TraceLine& wide, const TraceLine& narrow) {
  if (notes.written == kMostNotes) return;
  ++notes.written;
  WriteTraceLine(wide.columns <= TraceRoom() ? wide : narrow);
}

bool SameName(const SectorText& a, const SectorText& b) {
  return Equal(Fit<kNameLength>(a), Fit<kNameLength>(b));
}

// Whether the entry holds a deleted file, one UNERASE can bring back: "@"
// first and a valid length field.
bool HoldsDeleted(const SectorText& entry) {
  int length = 0;
  return IsFreeOrDeleted(entry) && LengthField(entry, &length);
}

// Whether the text of the entry, live or deleted, has characters of cluster c.
bool ShowsCluster(const SectorText& entry, int c) {
  int length = 0;
  if (!ClusterOnDisk(c) || !LengthField(entry, &length)) return false;
  int start = 0;  // where the next cluster on the disk starts in the text
  for (int j = 1; j <= kClustersPerFile; ++j) {
    int field = ClusterField(entry, j);
    if (!ClusterOnDisk(field)) continue;
    if (field == c) return start < length;
    start += kClusterLength;
  }
  return false;
}

// The slot of the file a CREATE, COPY or CHANGE made: the one whose entry
// changed to another than itself with "@" first (which is what CHANGE leaves
// of the file's old slot); -1 when none did.
int CreatedSlot(const Disk& before, const Disk& after) {
  for (int i = 0; i < kDirectoryEntries; ++i) {
    const SectorText &was = before.sectors[i], &is = after.sectors[i];
    if (Equal(was, is)) continue;
    SectorText deleted = was;
    if (deleted.length > 0) deleted.chars[0] = kFreeMark;
    if (!Equal(deleted, is)) return i;
  }
  return -1;
}

// "» @RAFT's entry is gone: UNERASE can no longer find it", for each deleted
// file whose slot another file took.
void NoteEntriesGone(Notes& notes, const Disk& before, const Disk& after) {
  for (int i = 0; i < kDirectoryEntries; ++i) {
    const SectorText& old = before.sectors[i];
    if (!HoldsDeleted(old) || SameName(old, after.sectors[i])) continue;
    TraceLine wide = MarkedLine(), narrow = MarkedLine();
    AppendNames(wide, old);
    AppendAscii(wide, " entry is gone: UNERASE can no longer find it");
    AppendAscii(narrow, "UNERASE can no longer find ");
    AppendName(narrow, old);
    Note(notes, wide, narrow);
  }
}

// "» cluster 9 was deleted @RAFT's: its text there is now CAT's", for each
// cluster the new file in slot `made` was written into that the text of a
// deleted file, left as it was, has.
void NoteClustersTaken(Notes& notes, const Disk& before, const Disk& after, int made) {
  const SectorText& entry = after.sectors[made];
  for (int j = 1; j <= kClustersPerFile; ++j) {
    int c = ClusterField(entry, j);
    if (!ClusterOnDisk(c)) continue;
    for (int d = 0; d < kDirectoryEntries; ++d) {
      const SectorText& deleted = after.sectors[d];
      if (d == made || !Equal(deleted, before.sectors[d]) || !HoldsDeleted(deleted) ||
          !ShowsCluster(deleted, c))
        continue;
      TraceLine wide = MarkedLine(), narrow = MarkedLine();
      AppendAscii(wide, "cluster ");
      AppendNumberField(wide, c);
      AppendAscii(wide, " was deleted ");
      AppendNames(wide, deleted);
      AppendAscii(wide, ": its text there is now ");
      AppendNames(wide, entry);
      AppendNames(narrow, deleted);
      AppendAscii(narrow, " cluster ");
      AppendNumberField(narrow, c);
      AppendAscii(narrow, ": now ");
      AppendNames(narrow, entry);
      Note(notes, wide, narrow);
    }
  }
}

// Whether field j of the entry names the cluster an earlier field does.
bool NamedBefore(const SectorText& entry, int j) {
  for (int k = 1; k < j; ++k)
    if (ClusterField(entry, k) == ClusterField(entry, j)) return true;
  return false;
}

// "» cluster 1 is also CAT's: TYPE BOB shows CAT's text there", for each
// cluster of a file brought back (by UNERASE, or by a REN that gave a deleted
// file a name) that the text of another live file has too.
void NoteClustersShared(Notes& notes, const Disk& before, const Disk& after) {
  for (int u = 0; u < kDirectoryEntries; ++u) {
    const SectorText& back = after.sectors[u];
    if (!IsFreeOrDeleted(before.sectors[u]) || !IsLiveFile(back)) continue;
    for (int j = 1; j <= kClustersPerFile; ++j) {
      int c = ClusterField(back, j);
      if (!ShowsCluster(back, c) || NamedBefore(back, j)) continue;
      int other = 0;
      while (other < kDirectoryEntries && (other == u || !IsLiveFile(after.sectors[other]) ||
                                           !ShowsCluster(after.sectors[other], c)))
        ++other;
      if (other == kDirectoryEntries) continue;
      TraceLine wide = MarkedLine(), narrow = MarkedLine();
      AppendAscii(wide, "cluster ");
      AppendNumberField(wide, c);
      AppendAscii(wide, " is also ");
      AppendNames(wide, after.sectors[other]);
      narrow = wide;
      AppendAscii(wide, ": TYPE ");
      AppendName(wide, back);
      AppendAscii(wide, " shows ");
      AppendNames(wide, after.sectors[other]);
      AppendAscii(wide, " text there");
      Note(notes, wide, narrow);
    }
  }
}

// The cluster fields of an entry that name a cluster, as numbers after a
// blank each; " none" when it has none.
void AppendClusters(TraceLine& line, const SectorText& entry) {
  int named = 0;
  for (int j = 1; j <= kClustersPerFile; ++j) {
    int c = ClusterField(entry, j);
    if (c == -1) continue;
    AppendCharacter(line, ' ');
    AppendNumberField(line, c);
    ++named;
  }
  if (named == 0) AppendAscii(line, " none");
}

bool SameClusters(const SectorText& a, const SectorText& b) {
  for (int j = 1; j <= kClustersPerFile; ++j)
    if (ClusterField(a, j) != ClusterField(b, j)) return false;
  return true;
}

// "» MEMO: clusters 0 -> 0 2", where CHANGE wrote the file, now in slot
// `made`, into other clusters than it had.
void NoteClustersMoved(Notes& notes, const Disk& before, const Disk& after, int made) {
  const SectorText& now = after.sectors[made];
  int old = SameName(before.sectors[made], now) ? made : -1;
  for (int i = 0; old == -1 && i < kDirectoryEntries; ++i)
    if (i != made && SameName(before.sectors[i], now)) old = i;
  if (old == -1 || SameClusters(before.sectors[old], now)) return;
  TraceLine wide = MarkedLine(), narrow = MarkedLine();
  AppendName(wide, now);
  AppendAscii(wide, ": clusters");
  AppendClusters(wide, before.sectors[old]);
  AppendAscii(wide, " ->");
  AppendClusters(wide, now);
  AppendName(narrow, now);
  AppendAscii(narrow, " now in clusters");
  AppendClusters(narrow, now);
  Note(notes, wide, narrow);
}

}  // namespace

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

bool SharesClusters(const Disk& disk, int i) {
  for (int j = 1; j <= kClustersPerFile; ++j) {
    int c = ClusterField(disk.sectors[i], j);
    if (!ClusterOnDisk(c)) continue;
    int other = Naming(disk, c, i);
    if (other != -1 && IsLiveFile(disk.sectors[other])) return true;
  }
  return false;
}

void ShowNotes(TracedCommand command, const Disk& before, const Disk& after) {
  Notes notes;
  if (command == TracedCommand::kUndelete || command == TracedCommand::kRename) {
    NoteClustersShared(notes, before, after);
    return;
  }
  if (command != TracedCommand::kCreate && command != TracedCommand::kChange) return;
  int made = CreatedSlot(before, after);
  // A CHANGE's first consequence is where its file now lies.
  if (command == TracedCommand::kChange && made != -1)
    NoteClustersMoved(notes, before, after, made);
  NoteEntriesGone(notes, before, after);
  if (made != -1) NoteClustersTaken(notes, before, after, made);
}

}  // namespace tavin
