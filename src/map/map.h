// The disk map: the whole disk in one picture. Each directory slot with what
// it holds, then the 48 clusters as a grid that says whose each one is: a
// live file's, a deleted file's whose text UNERASE could still bring back, one
// that two live files share, one a live file has taken from a deleted file,
// or free.
//
// A layer of its own above the file system, beside the shell: it judges the
// disk only through the file system's operations and by the same rules (the
// number-field rule, free and deleted entries, clusters off the disk), so the
// map never disagrees with DIR, XDIR and TYPE. `tavin --map [IMAGE]` prints it
// and ends.
#pragma once

#include "fs/fs.h"
#include "text/text.h"

namespace tavin {

// What a directory slot holds.
enum class SlotState {
  kFile,     // a live file: DIR lists it and its clusters are in use
  kDeleted,  // "@" first and a valid length field: UNERASE would bring a file back
  kFree,     // "@" first and no valid length field: nothing to bring back
  kEmpty,    // empty text: neither a file nor a free slot
  kInvalid,  // a live file with an invalid length field or a cluster off the
             // disk, or a deleted one with a cluster off the disk
};

struct SlotView {
  SlotState state;
  bool live;                       // DIR lists it: its clusters on the disk are in use
  bool deleted;                    // a deleted file, invalid or not
  bool length_valid;               // the length field reads by the number-field rule
  int length;                      // its value, when valid
  int clusters[kClustersPerFile];  // the cluster fields, -1 for an unused or invalid one
};

// Whose a cluster is. `slot` and `other` are directory slots, the lowest first.
enum class CellKind {
  kFree,           // no live or deleted file names it
  kFile,           // live file `slot` alone
  kShared,         // live files `slot`, `other` and perhaps more
  kDeleted,        // deleted file `slot` alone: its text is still there
  kDeletedShared,  // deleted files `slot`, `other` and perhaps more, no live
                   // file: the text of one of them at most is there
  kTaken,          // live file `slot`, over deleted file `other`: that text is gone
};

struct ClusterView {
  CellKind kind;
  int slot;   // -1 when none
  int other;  // -1 when none
};

struct DiskMap {
  SlotView slots[kDirectoryEntries];
  ClusterView clusters[kClusterCount];
};

// Judges the disk in memory, slot by slot and cluster by cluster. Writes
// nothing.
DiskMap MapDisk();

// Writes the picture of `map`, titled with the host path `image_path` as the
// console shows a host file name (ConsoleWriteHostName), through the console:
// within 79 columns; names and texts as the console shows them, with bell,
// backspace, line feed and carriage return as "∙" so that the picture keeps its
// columns. Colours come through ConsoleSetColour, and so only when the console
// was started with colour; the characters are the same either way.
void ShowMap(const DiskMap& map, const char* image_path);

// tavin --map [IMAGE]: starts the console for output, loads the image at host
// path `image_path` (DISK.TXT unless the user named another), used as given
// (LoadImageFromPath), and prints its map. Returns the exit status: 0, or 1
// when the image cannot be read (the LOAD message on standard error).
int RunMap(const char* image_path);

}  // namespace tavin
