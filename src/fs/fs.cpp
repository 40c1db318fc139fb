// The file-system layer: directory entries, the cluster-use table, and the
// assembly and creation of file texts. The directory sectors are read and
// written in the disk directly; file texts go through the clusters layer.
#include "fs/fs.h"

#include <cstdint>
#include <cstring>

#include "clusters/clusters.h"
#include "console/console.h"
#include "disk/disk.h"

namespace tavin {

ClusterTable cluster_table;

namespace {

constexpr int kLengthField = 9;  // characters 9-10 of an entry
constexpr int kFieldWidth = 2;

// The directory as it was when the waiting rebuild was asked for: the rebuild
// is made of it, so whatever changes the directory meanwhile (a REN that
// hides a file) leaves the table as a rebuild at once would have left it.
SectorText directory_asked[kDirectoryEntries];

// ReadField of a field in any form: by the number-field rule, in place, with
// fewer characters when the entry is shorter, none when it ends before the
// field.
bool ReadAnyField(const SectorText& entry, int start, int* value) {
  int length = entry.length - (start - 1);
  if (length > kFieldWidth) length = kFieldWidth;
  if (length < 0) length = 0;
  return ReadNumberField(entry.chars + start - 1, length, value);
}

// Reads the 2-character number field that starts at character `start` of
// `entry`. Two digits, the form the system writes, are read here, at once.
bool ReadField(const SectorText& entry, int start, int* value) {
  if (entry.length >= start + 1) {
    unsigned tens = entry.chars[start - 1] - '0', ones = entry.chars[start] - '0';
    if (tens < 10 && ones < 10) {
      *value = static_cast<int>(tens * 10 + ones);
      return true;
    }
  }
  return ReadAnyField(entry, start, value);
}

// Cluster field j (1 to 3) of `entry`; -1 when invalid.
int ClusterField(const SectorText& entry, int j) {
  // The forms the system writes, two digits or "--" (no cluster), are read
  // here; any other form by the number-field rule.
  int start = 2 * j + kLengthField - 1;
  if (entry.length >= start + kFieldWidth) {
    unsigned tens = entry.chars[start] - '0', ones = entry.chars[start + 1] - '0';
    if (tens < 10 && ones < 10) return static_cast<int>(tens * 10 + ones);
    if (entry.chars[start] == '-' && entry.chars[start + 1] == '-') return -1;
  }
  int c = -1;
  return ReadAnyField(entry, start + 1, &c) ? c : -1;
}

// Whether `entry` is a free slot or a deleted file: its first character is "@".
bool IsFreeOrDeleted(const SectorText& entry) {
  return entry.length > 0 && entry.chars[0] == kFreeMark;
}

// Appends `value` (0 to 99: a length to 96 or a cluster to 47) as two digits,
// "0" first below 10.
void AppendTwoDigits(SectorText& entry, int value) {
  static_assert(kMaxFileLength < 100 && kClusterCount <= 100);
  AppendChar(entry, static_cast<unsigned char>('0' + value / 10));
  AppendChar(entry, static_cast<unsigned char>('0' + value % 10));
}

int FirstFreeSlot() {
  for (int i = 0; i < kDirectoryEntries; ++i)
    if (IsFreeOrDeleted(disk.sectors[i])) return i;
  return -1;
}

// Whether at least `wanted` clusters are free.
bool HasFreeClusters(int wanted) {
  return CurrentClusterTable().free >= wanted;
}

// Recomputes every flag from the live entries of the directory as it was
// asked for, now.
void MakeRebuild() {
  cluster_table = ClusterTable{};
  for (const SectorText& entry : directory_asked) {
    if (IsFreeOrDeleted(entry)) continue;
    for (int j = 1; j <= kClustersPerFile; ++j) {
      int c = ClusterField(entry, j);
      // Numbers off the disk come only from a hand-edited image; they use nothing.
      if (ClusterOnDisk(c) && !cluster_table.in_use[c]) {
        cluster_table.in_use[c] = true;
        --cluster_table.free;
      }
    }
  }
}

void ReportNoRoom() {
  ConsoleWriteLine(OnScreen("Нет места на диске!"));
}

}  // namespace

SectorText ReadDirEntry(int i) {
  return disk.sectors[i];
}

void WriteDirEntry(int i, const SectorText& entry) {
  disk.sectors[i] = entry;
}

NameText EntryName(int i) {
  return Fit<kNameLength>(disk.sectors[i]);
}

int EntryLength(int i) {
  int length = -1;
  if (!ReadField(disk.sectors[i], kLengthField, &length)) {
    ConsoleWriteLine(OnScreen("incorrect file length"));
    return -1;
  }
  return length;
}

int EntryCluster(int i, int j) {
  return ClusterField(disk.sectors[i], j);
}

int FindFile(const NameText& name, bool report) {
  if (name.length == kNameLength) {
    // A name of 8, as every typed name is padded to: the first 8 characters
    // of each entry compared as one word, the entry's length looked at only
    // when they match. The same answer as comparing EntryName(i).
    static_assert(kNameLength == sizeof(std::uint64_t));
    std::uint64_t wanted;
    memcpy(&wanted, name.chars, kNameLength);
    for (int i = 0; i < kDirectoryEntries; ++i) {
      std::uint64_t first_eight;
      memcpy(&first_eight, disk.sectors[i].chars, kNameLength);
      if (first_eight == wanted && disk.sectors[i].length >= kNameLength) return i;
    }
  } else {
    for (int i = 0; i < kDirectoryEntries; ++i)
      if (Equal(EntryName(i), name)) return i;
  }
  if (report) {
    ConsoleWrite(OnScreen("Файл \""));
    ConsoleWrite(name);
    ConsoleWriteLine(OnScreen("\" не найден"));
  }
  return -1;
}

// ---- Quiet reads

bool ClusterOnDisk(int c) {
  return c >= 0 && c < kClusterCount;
}

bool EntryLengthValid(int i, int* length) {
  return ReadField(disk.sectors[i], kLengthField, length);
}

FileText EntryText(int i) {
  FileText joined;
  for (int j = 1; j <= kClustersPerFile; ++j) {
    int c = EntryCluster(i, j);
    if (ClusterOnDisk(c)) Append(joined, ReadCluster(c));
  }
  int length = 0;
  if (!EntryLengthValid(i, &length)) return FileText{};
  return Part(joined, 1, length);
}

// ---- end of the quiet reads

void RebuildClusterTable() {
  for (int i = 0; i < kDirectoryEntries; ++i) directory_asked[i] = disk.sectors[i];
  cluster_table.rebuild_waiting = true;
}

const ClusterTable& CurrentClusterTable() {
  if (cluster_table.rebuild_waiting) MakeRebuild();
  return cluster_table;
}

int AllocateCluster() {
  CurrentClusterTable();
  for (int c = cluster_table.lowest_free; c < kClusterCount; ++c) {
    if (!cluster_table.in_use[c]) {
      cluster_table.in_use[c] = true;
      --cluster_table.free;
      cluster_table.lowest_free = c + 1;
      return c;
    }
  }
  ReportNoRoom();
  return -1;
}

FileText ReadFile(int i) {
  FileText joined;
  for (int j = 1; j <= kClustersPerFile; ++j) {
    int c = EntryCluster(i, j);
    if (c != -1) Append(joined, ReadCluster(c));
  }
  return Part(joined, 1, EntryLength(i));
}

void CreateFile(const NameText& name, const LineText& text) {
  FileText rest = Fit<kMaxFileLength>(text);
  SectorText entry = PadOrCut(Fit<kSectorLength>(name), kNameLength);
  AppendTwoDigits(entry, rest.length);
  int pieces = (rest.length - 1) / kClusterLength + 1;
  // Everything is checked before anything is written, so a failed create
  // leaves the clusters of deleted files undeletable and the table as it was.
  if (!HasFreeClusters(pieces)) {
    ReportNoRoom();
    return;
  }
  int slot = FirstFreeSlot();
  if (slot < 0) {
    ConsoleWriteLine(OnScreen("Too many files!"));
    return;
  }
  for (int k = 0; k < pieces; ++k) {
    int c = AllocateCluster();
    AppendTwoDigits(entry, c);
    ClusterText piece = PartAt<kClusterLength>(rest, k * kClusterLength + 1);
    WriteCluster(c, PadOrCut(piece, kClusterLength, kFreeMark));
  }
  WriteDirEntry(slot, PadOrCut(entry, kSectorLength, '-'));
}

bool LoadImage(const LineText& host_name) {
  bool loaded = LoadDisk(host_name);
  RebuildClusterTable();
  return loaded;
}

void SaveImage(const LineText& host_name) {
  SaveDisk(host_name);
}

}  // namespace tavin
