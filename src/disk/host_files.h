// Host files, private to the disk layer: the steps its host-file parts
// share. Paths and folders are host_paths.cpp's; WriteAll and SameFile are
// save.cpp's, SaveByRename and RemoveStaleTemporaries save_by_rename.cpp's.
// Reading an image is load.cpp's. LoadDisk, LoadDiskFromPath and SaveDisk
// (disk.h) are defined in load.cpp and save.cpp.
//
// Host files are reached with plain POSIX calls into static buffers, so a LOAD
// or SAVE allocates nothing. Two guarantees shape them:
//   - LOAD changes the disk in memory only once the image was read to its
//     end: a failed read leaves the disk as it was.
//   - SAVE never loses the image already there, whatever fails and whenever
//     the program is killed. Where the file stays the same file that way, it
//     writes a temporary file beside the target, syncs it and renames it over
//     the target; elsewhere (more links, another owner, an attribute it may
//     not set, a folder it may not write, a mount point) it overwrites the
//     file in place, having first reserved the room, so a full disk fails
//     before a byte has changed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "text/text.h"

namespace tavin {

// ---- Host file names (host_paths.cpp) ---------------------------------------
//
// Names typed at the prompt arrive upper-cased in code page 866 and become
// UTF-8 paths; the image the command line names comes as a path already. A
// path that names nothing as typed has each component that does not exist
// matched case-insensitively against its folder, so "load disk.txt" finds
// disk.txt. Every path is a buffer of PATH_MAX bytes that its caller owns.

// Appends `text` to `path` at `*used`; false when it does not fit.
bool AppendPath(char* path, int* used, const char* text, int count);

// The name as a UTF-8 path; false when it does not fit.
bool HostPathFromName(const LineText& name, char* path);

// Resolves `typed` component by component into `resolved`. A component that
// matches nothing stays as typed, so a new file gets the name as typed.
bool ResolveHostPath(const char* typed, char* resolved);

// The names in an open folder, one at a time, read a block at a time into one
// static buffer: no allocation.
struct FolderNames {
  int fd;
  ssize_t got = 0;  // bytes of entries in the buffer
  ssize_t at = 0;   // the next entry's place in it
};

// The next name in the folder ("." and ".." among them), or nullptr at its end.
const char* NextName(FolderNames& names);

// ---- Writing (save.cpp) -----------------------------------------------------------

// Writes all `count` bytes to `fd`; false when the host takes no more.
bool WriteAll(int fd, const unsigned char* bytes, int count);

// Whether two statuses are of one file.
bool SameFile(const struct stat& a, const struct stat& b);

// ---- The temporary file renamed over the target (save_by_rename.cpp) -----------

enum class RenameOutcome {
  kSaved,
  kFailed,   // "Write error"
  kInPlace,  // the file would not stay the same file this way: write it in place
};

// Writes the image to a temporary file beside `path`, given the target's
// owner, extended attributes and mode, syncs it and renames it over `path`.
// `existing` is the target's status, or nullptr when there is no file yet.
RenameOutcome SaveByRename(const char* path, const struct stat* existing,
                           const unsigned char* bytes, int count);

// Removes the temporary files beside `path` that a Tavin killed outright left.
void RemoveStaleTemporaries(const char* path);

}  // namespace tavin
