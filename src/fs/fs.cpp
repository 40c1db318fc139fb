// The file-system layer: directory entries, the cluster-use table, and the
// assembly and creation of file texts. The directory sectors are read and
// written in the disk directly; file texts go through the clusters layer.
#include "fs/fs.h"

#include <cstring>

#include "clusters/clusters.h"
#include "console/console.h"
#include "disk/disk.h"

namespace tavin {

namespace {

constexpr int kLengthField = 9;  // characters 9-10 of an entry
constexpr int kFieldWidth = 2;

// The cluster-use table, kept by RebuildClusterTable and AllocateCluster
// alone. A rebuild waits: RebuildClusterTable keeps a copy of the directory as
// it stands, and the flags are made of that copy when the table is next
// needed (TableNow), so a run of deletions before the next new file costs one
// rebuild, and what changes the directory meanwhile (a REN that hides a file)
// leaves the table as a rebuild at once would have left it.
struct TableState {
  ClusterTable table;
  bool rebuild_waiting = false;
  SectorText rebuild_from[kDirectoryEntries];  // the directory when it was rebuilt
};
TableState cluster_table;

ImageReport image_report;

void ReportImage(bool saved, const LineText& host_name, SaveReport save) {
  ++image_report.count;
  image_report.saved = saved;
  image_report.host_name = host_name;
  image_report.save = save;
}

// The disk as it stood at start-up (blank), after the last LOAD that read a
// file, or after the last SAVE that succeeded: what the unsaved changes are
// counted from.
constinit Disk saved_disk = BlankDisk();

// ReadField of a field in any form: by the number-field rule, with fewer
// characters when the entry is shorter, none when it ends before the field.
bool ReadAnyField(const SectorText& entry, int start, int* value) {
  int length = entry.length - (start - 1);
  if (length > kFieldWidth) length = kFieldWidth;
  if (length < 0) length = 0;
  return ReadNumberField(entry.chars + start - 1, length, value);
}

// Reads the 2-character number field that starts at character `start` (from
// 1) of `entry`. Two decimal digits, the form the system writes, are read
// here at once.
inline bool ReadField(const SectorText& entry, int start, int* value) {
  if (entry.length > start) {
    unsigned tens = entry.chars[start - 1] - '0', ones = entry.chars[start] - '0';
    if (tens < 10 && ones < 10) {
      *value = static_cast<int>(tens * 10 + ones);
      return true;
    }
  }
  return ReadAnyField(entry, start, value);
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
    if (IsFreeOrDeleted(simulated_disk.sectors[i])) return i;
  return -1;
}

// The table made of the directory as it was at the last rebuild: the one
// place a waiting rebuild is made, and cleared.
ClusterTable& TableNow() {
  if (cluster_table.rebuild_waiting) {
    cluster_table.rebuild_waiting = false;
    cluster_table.table = ClusterTable{};
    for (const SectorText& entry : cluster_table.rebuild_from) {
      if (IsFreeOrDeleted(entry)) continue;
      for (int j = 1; j <= kClustersPerFile; ++j) {
        int c = ClusterField(entry, j);
        // Numbers off the disk come only from a hand-edited image; they use nothing.
        if (ClusterOnDisk(c)) cluster_table.table.in_use[c] = true;
      }
    }
  }
  return cluster_table.table;
}

// Whether at least `wanted` clusters are free.
bool HasFreeClusters(int wanted) {
  for (bool used : TableNow().in_use)
    if (!used && --wanted <= 0) return true;
  return wanted <= 0;
}

void ReportNoRoom() {
  ConsoleWriteLine(OnScreen("Нет места на диске!"));
}

// The clusters of `entry` joined, at most 96 characters, of its cluster
// fields that are not -1: with `on_disk_only`, only those on the disk, so that
// nothing reports a bad sector number.
FileText JoinClusters(const SectorText& entry, bool on_disk_only) {
  FileText joined;
  for (int j = 1; j <= kClustersPerFile; ++j) {
    int c = ClusterField(entry, j);
    if (on_disk_only ? ClusterOnDisk(c) : c != -1) Append(joined, ReadCluster(c));
  }
  return joined;
}

// EntryText of an entry, in the directory or not.
FileText QuietText(const SectorText& entry) {
  int length = 0;
  if (!ReadField(entry, kLengthField, &length)) return FileText{};
  return Part(JoinClusters(entry, true), 1, length);
}

}  // namespace

const ClusterTable& ReadClusterTable() {
  return TableNow();
}

SectorText ReadDirEntry(int i) {
  return simulated_disk.sectors[i];
}

void WriteDirEntry(int i, const SectorText& entry) {
  simulated_disk.sectors[i] = entry;
}

NameText EntryName(int i) {
  return Fit<kNameLength>(simulated_disk.sectors[i]);
}

int EntryLength(int i) {
  int length = -1;
  if (!ReadField(simulated_disk.sectors[i], kLengthField, &length)) {
    ConsoleWriteLine(OnScreen("incorrect file length"));
    return -1;
  }
  return length;
}

int EntryCluster(int i, int j) {
  return ClusterField(simulated_disk.sectors[i], j);
}

int ClusterField(const SectorText& entry, int j) {
  int start = 2 * j + kLengthField;
  // "--", the filler of an unused cluster slot and so the commonest field of
  // all, is told at once.
  if (entry.length >= start + 1 && entry.chars[start - 1] == '-' && entry.chars[start] == '-')
    return -1;
  int c = -1;
  return ReadField(entry, start, &c) ? c : -1;
}

int FindFile(const NameText& name, bool report) {
  if (name.length == kNameLength) {  // as every typed name is padded
    for (int i = 0; i < kDirectoryEntries; ++i)
      if (memcmp(simulated_disk.sectors[i].chars, name.chars, kNameLength) == 0 &&
          simulated_disk.sectors[i].length >= kNameLength)
        return i;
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

bool HoldsDeletedFile(int i) {
  int length = 0;
  return IsFreeOrDeleted(simulated_disk.sectors[i]) && EntryLengthValid(i, &length);
}

// ---- Quiet reads

bool ClusterOnDisk(int c) {
  return c >= 0 && c < kClusterCount;
}

bool EntryLengthValid(int i, int* length) {
  return LengthField(simulated_disk.sectors[i], length);
}

bool LengthField(const SectorText& entry, int* length) {
  return ReadField(entry, kLengthField, length);
}

FileText EntryText(int i) {
  return QuietText(simulated_disk.sectors[i]);
}

const Disk& WholeDisk() {
  return simulated_disk;
}

// ---- end of the quiet reads

// ---- What UNERASE of a slot would give

SectorText UnerasedEntry(int i, unsigned char first_letter) {
  SectorText entry = simulated_disk.sectors[i];
  if (entry.length > 0) entry.chars[0] = first_letter;
  return entry;
}

Unerased WhatUneraseGives(int i, unsigned char first_letter) {
  SectorText entry = UnerasedEntry(i, first_letter);
  return {entry, QuietText(entry)};
}

// ---- end of what UNERASE would give

void RebuildClusterTable() {
  for (int i = 0; i < kDirectoryEntries; ++i)
    cluster_table.rebuild_from[i] = simulated_disk.sectors[i];
  cluster_table.rebuild_waiting = true;
}

int AllocateCluster() {
  ClusterTable& table = TableNow();
  for (int c = 0; c < kClusterCount; ++c) {
    if (!table.in_use[c]) {
      table.in_use[c] = true;
      return c;
    }
  }
  ReportNoRoom();
  return -1;
}

FileText ReadFile(int i) {
  FileText joined = JoinClusters(simulated_disk.sectors[i], false);
  return Part(joined, 1, EntryLength(i));
}

void CreateFile(const NameText& name, const LineText& text) {
  FileText rest = Fit<kMaxFileLength>(text);
  SectorText entry = PadOrCut(Fit<kSectorLength>(name), kNameLength);
  AppendTwoDigits(entry, rest.length);
  // An empty text takes one cluster too: an entry has no mark for a file
  // without a first cluster, so every file the system writes names one.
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

void FormatDisk() {
  simulated_disk = BlankDisk();
  RebuildClusterTable();
}

bool LoadImage(const LineText& host_name) {
  bool loaded = LoadDisk(host_name);
  RebuildClusterTable();
  if (loaded) {
    ReportImage(false, host_name, SaveReport{SaveWay::kFailed, 0});
    saved_disk = simulated_disk;
  }
  return loaded;
}

namespace {

// A host path named for a view as a message shows it, as much as a text holds.
LineText ShownPath(const char* host_path) {
  LineText shown;
  AppendHostName(shown, reinterpret_cast<const unsigned char*>(host_path),
                 static_cast<int>(strlen(host_path)));
  return shown;
}

}  // namespace

bool LoadImageFromPath(const char* host_path) {
  bool loaded = LoadDiskFromPath(host_path);
  RebuildClusterTable();
  if (loaded) {
    ReportImage(false, ShownPath(host_path), SaveReport{SaveWay::kFailed, 0});
    saved_disk = simulated_disk;
  }
  return loaded;
}

void SaveImage(const LineText& host_name) {
  SaveReport save = SaveDisk(host_name);
  if (save.way == SaveWay::kFailed) return;
  ReportImage(true, host_name, save);
  saved_disk = simulated_disk;
}

void SaveImageToPath(const char* host_path) {
  SaveReport save = SaveDiskToPath(host_path);
  if (save.way == SaveWay::kFailed) return;
  ReportImage(true, ShownPath(host_path), save);
  saved_disk = simulated_disk;
}

int SaveImageToNewFile(const char* host_path) {
  return SaveDiskToNewFile(host_path);
}

FileSystemState KeepFileSystemState() {
  return FileSystemState{simulated_disk, TableNow()};
}

void PutBackFileSystemState(const FileSystemState& kept) {
  simulated_disk = kept.disk;
  cluster_table.table = kept.table;
  cluster_table.rebuild_waiting = false;
}

const ImageReport& LastImageReport() {
  return image_report;
}

bool DiskHasUnsavedChanges() {
  for (int n = 0; n < kSectorCount; ++n)
    if (!Equal(simulated_disk.sectors[n], saved_disk.sectors[n])) return true;
  return false;
}

}  // namespace tavin
