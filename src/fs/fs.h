// The file system: the directory, the table of used clusters, and file texts.
//
// A directory entry is one 16-character sector:
//
//   NAME....LLAABBCC    name padded to 8, length in 2 digits, then up to
//   MEMO    0500----    three cluster numbers; unused slots are "--"
//
// An entry that begins with "@" is free (a deleted file keeps the rest of its
// entry, so it can be undeleted). The cluster-use table is not on the disk: it
// is derived from the live entries, and private to this layer, which alone
// changes it. It is rebuilt from the directory by LoadImage, and by
// RebuildClusterTable, which the shell calls where the directory may have lost
// or regained a file: after a deletion (DEL, ERA and CHANGE), after an UNERASE
// that found its entry, and after a REN that makes a deleted entry live again.
// Between rebuilds AllocateCluster marks each cluster it hands out, so a REN
// that hides a file leaves its clusters marked until the next rebuild.
#pragma once

#include "clusters/clusters.h"
#include "text/text.h"

namespace tavin {

inline constexpr int kDirectoryEntries = kDirectorySectors;  // one entry a sector
inline constexpr int kNameLength = 8;
inline constexpr int kClustersPerFile = 3;
inline constexpr int kMaxFileLength = kClustersPerFile * kClusterLength;
static_assert(NameText::kCapacity == kNameLength);
static_assert(FileText::kCapacity == kMaxFileLength);

// One flag a cluster of the disk, set while some live entry or a new file
// uses it.
struct ClusterTable {
  bool in_use[kClusterCount];
};

// The table as it stands, to read.
const ClusterTable& ReadClusterTable();

// Directory entry i (0 to 15) as stored, and storing it (cut to 16).
SectorText ReadDirEntry(int i);
void WriteDirEntry(int i, const SectorText& entry);

// The first 8 characters of entry i (all of them when it is shorter).
NameText EntryName(int i);

// The length field of entry i; for an invalid field writes the line
// "incorrect file length" and gives -1.
int EntryLength(int i);

// Cluster field j (1 to 3) of entry i as a number, or -1 when the field is
// invalid, as "--" (no cluster) is. No message. A hand-edited image may give
// any number, -5 or 99 say: only 0 to 47 lie on the disk (ClusterOnDisk).
int EntryCluster(int i, int j);

// The same of an entry given, of any copy of a disk: for a view that compares
// the disk with the disk as it was (the trace). LengthField is
// EntryLengthValid's: whether the length field is valid, its value then in
// *length.
int ClusterField(const SectorText& entry, int j);
bool LengthField(const SectorText& entry, int* length);

// ---- Free slots, deleted files and live files
//
// An entry whose first character is "@" is a free slot or a deleted file; an
// empty entry (a disk never loaded) is neither a slot to take nor a file. The
// two tests take an entry or its name alike.

// Whether it begins with "@": a free slot or a deleted file.
template <int C>
constexpr bool IsFreeOrDeleted(const Text<C>& entry) {
  return entry.length > 0 && entry.chars[0] == kFreeMark;
}

// Whether it is a live file, one DIR lists: not empty, and not "@" first.
template <int C>
constexpr bool IsLiveFile(const Text<C>& entry) {
  return entry.length > 0 && entry.chars[0] != kFreeMark;
}

// Whether slot i holds a deleted file, one UNERASE can bring back: "@" first
// and a valid length field. Any other "@" entry is just a free slot.
bool HoldsDeletedFile(int i);

// The first entry whose name equals `name` exactly, free and deleted entries
// included; -1 when none, and then with `report` writes
// "Файл "{name}" не найден".
int FindFile(const NameText& name, bool report);

// ---- Quiet reads: the judgments above without their messages, for views of
// the whole disk that must agree with DIR, XDIR and TYPE.

// Whether cluster number c lies on the disk (0 to 47). A cluster field off the
// disk marks nothing in the table and adds nothing to a file's text.
bool ClusterOnDisk(int c);

// Whether the length field of entry i is valid, its value then in *length.
// Writes nothing.
bool EntryLengthValid(int i, int* length);

// The text TYPE shows of entry i, live or deleted (for a deleted one, what
// UNERASE would bring back), without a message: an invalid length field gives
// empty text and a cluster off the disk adds nothing.
FileText EntryText(int i);

// The whole disk as it stands, every sector, to read: for a view that
// compares it with the disk as it was (the trace).
const Disk& WholeDisk();

// ---- end of the quiet reads

// ---- What UNERASE of a slot would give
//
// UNERASE of slot i with `first_letter` typed in the place of its "@" writes
// back UnerasedEntry: the entry with only its first character changed.
// WhatUneraseGives adds the text TYPE then shows of that slot, read as
// EntryText reads it, for a view of the disk (the map) that learns what
// UNERASE would give without changing anything. Both read only and write
// nothing on the screen; the command and the view take the entry from the
// same place, so they cannot disagree.
SectorText UnerasedEntry(int i, unsigned char first_letter);
struct Unerased {
  SectorText entry;
  FileText text;
};
Unerased WhatUneraseGives(int i, unsigned char first_letter);

// ---- end of what UNERASE would give

// Recomputes every flag of the table from the live entries as they are now.
// (The work waits until the table is next read, of a copy of the directory
// as it was here: the table is the same as if it were done at once.)
void RebuildClusterTable();

// The lowest free cluster, now marked in use; -1 with "Нет места на диске!"
// when none is free.
int AllocateCluster();

// The text of the file in entry i (0 to 15), which the caller has found: the
// first length-field characters of its clusters joined. An invalid length
// field writes "incorrect file length" and gives empty text; a cluster off the
// disk writes "Bad sector number {n}" for each of its sectors.
FileText ReadFile(int i);

// Adds a file of the first 96 characters of `text` in the lowest free slot,
// all or nothing: when its clusters or a slot are lacking, it writes
// "Нет места на диске!" or "Too many files!" and changes nothing.
void CreateFile(const NameText& name, const LineText& text);

// Makes the disk in memory a blank formatted one, as a first run in an empty
// folder finds it, and rebuilds the table: for work on a disk of its own that
// touches no host file (tavin --exercise).
void FormatDisk();

// ---- Trying commands and taking them back (tavin --exercise)

// The disk in memory and the cluster-use table, kept whole.
struct FileSystemState {
  Disk disk;
  ClusterTable table;
};

// The state as it stands now, and putting a kept one back: commands run
// between the two leave nothing, the table's flags included.
FileSystemState KeepFileSystemState();
void PutBackFileSystemState(const FileSystemState& kept);

// ---- end of trying commands

// The disk image: LOAD reads host file `host_name` and rebuilds the table
// whether or not it could be read, and gives whether it was read; SAVE writes
// the disk to it.
bool LoadImage(const LineText& host_name);
void SaveImage(const LineText& host_name);

// The disk written as SAVE writes it into a new host file at `host_path`,
// never over a file that exists (SaveDiskToNewFile): 0, or the host's error
// code, EEXIST for a file that exists.
int SaveImageToNewFile(const char* host_path);

// LoadImage and SaveImage of the image the command line names: `host_path` in
// bytes, used as given (LoadDiskFromPath, SaveDiskToPath).
bool LoadImageFromPath(const char* host_path);
void SaveImageToPath(const char* host_path);

// The last LOAD or SAVE that succeeded, as a view of the session reads it
// (the trace): `count` grows by one with each, so a view that keeps the count
// it saw last knows when another came.
struct ImageReport {
  long count = 0;
  bool saved = false;  // a SAVE; a LOAD otherwise
  LineText host_name;  // the name it was given
  SaveReport save;     // a SAVE's way and bytes
};
const ImageReport& LastImageReport();

// Whether some sector of the disk differs from the disk as it stood at
// start-up, after the last LOAD that read a file, or after the last SAVE that
// succeeded. A command that wrote the same bytes back changed nothing.
bool DiskHasUnsavedChanges();

}  // namespace tavin
