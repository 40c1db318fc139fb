// The file system: the directory, the table of used clusters, and file texts.
//
// A directory entry is one 16-character sector:
//
//   NAME....LLAABBCC    name padded to 8, length in 2 digits, then up to
//   MEMO    0500----    three cluster numbers; unused slots are "--"
//
// An entry that begins with "@" is free (a deleted file keeps the rest of its
// entry, so it can be undeleted). The cluster table is not on the disk: it is
// derived from the live entries, rebuilt whenever files may have come or gone.
// A rebuild asked for is made when the table is next needed, of the directory
// as it was when asked for: DEL, ERA and UNERASE each ask for one, and most are
// followed by another before any file is made.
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

// One flag a cluster of the disk, set while some live entry or a new file uses
// it; right when no rebuild is waiting.
struct ClusterTable {
  bool in_use[kClusterCount];
  bool rebuild_waiting;  // asked for and not made yet
  // Kept with the flags, so that a create asks no scan of them: how many are
  // clear, and a cluster no clear one lies below.
  int free = kClusterCount;
  int lowest_free = 0;
};
extern ClusterTable cluster_table;

// The table as it stands: a rebuild waiting is made first.
const ClusterTable& CurrentClusterTable();

// Directory entry i (0 to 15) as stored, and storing it (cut to 16).
SectorText ReadDirEntry(int i);
void WriteDirEntry(int i, const SectorText& entry);

// The first 8 characters of entry i (all of them when it is shorter).
NameText EntryName(int i);

// The length field of entry i; for an invalid field writes the line
// "incorrect file length" and gives -1.
int EntryLength(int i);

// Cluster field j (1 to 3) of entry i; -1 when invalid. No message.
int EntryCluster(int i, int j);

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

// ---- end of the quiet reads

// Every flag to be recomputed from the live entries as they are now, when
// the table is next needed.
void RebuildClusterTable();

// The lowest free cluster, now marked in use; -1 with "Нет места на диске!"
// when none is free.
int AllocateCluster();

// The text of the file in entry i (0 to 15), which the caller has found: the
// first length-field characters of its clusters joined. An invalid length
// field writes "incorrect file length" and gives empty text.
FileText ReadFile(int i);

// Adds a file of the first 96 characters of `text` in the lowest free slot,
// all or nothing: when its clusters or a slot are lacking, it writes
// "Нет места на диске!" or "Too many files!" and changes nothing.
void CreateFile(const NameText& name, const LineText& text);

// The disk image: LOAD reads host file `host_name` and rebuilds the table
// whether or not it could be read, and gives whether it was read; SAVE writes
// the disk to it.
bool LoadImage(const LineText& host_name);
void SaveImage(const LineText& host_name);

}  // namespace tavin
