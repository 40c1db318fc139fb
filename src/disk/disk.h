// The disk: 112 sectors of text held in memory, and the image file that keeps
// them between runs.
//
//   sector   0 ..  15   the directory, one 16-character entry per sector
//   sector  16 .. 111   48 clusters of two sectors; cluster c is 2c+16, 2c+17
//
// A sector holds 0 to 16 characters; its length is part of its content. The
// image file is a host text file with one line per sector, ended by CR LF
// as SAVE writes it (LOAD takes LF line ends too: image.h).
//
// Where this header's definitions are: sectors.cpp (the store and its
// range-tested access), load.cpp (LoadDisk, LoadDiskFromPath), save.cpp
// (SaveDisk, SaveDiskToPath) and new_image.cpp (SaveDiskToNewFile). The
// layer's private parts: image.h (the image format, image.cpp) and
// host_files.h (the host file's name, host_paths.cpp, and the temporary file
// a SAVE renames over it, save_by_rename.cpp).
#pragma once

#include "text/text.h"

namespace tavin {

inline constexpr int kSectorCount = 112;
inline constexpr int kSectorLength = 16;  // characters a sector holds at most
inline constexpr int kDirectorySectors = 16;
static_assert(SectorText::kCapacity == kSectorLength);

// "@": the first character of a free directory slot or a deleted file, and
// the character of unused space.
inline constexpr unsigned char kFreeMark = '@';
// A sector nothing uses: 16 "@", a free slot or unused space.
inline constexpr SectorText kUnusedSector = PadOrCut(SectorText{}, kSectorLength, kFreeMark);

struct Disk {
  SectorText sectors[kSectorCount];
};

// A blank formatted disk: every sector unused, as LOAD of an empty image gives.
constexpr Disk BlankDisk() {
  Disk blank;
  for (SectorText& sector : blank.sectors) sector = kUnusedSector;
  return blank;
}

// The whole simulated disk, for the whole run. It starts blank, so a first run
// with no image can make files and save them. The file system reads and writes
// the directory sectors here directly.
extern Disk simulated_disk;

// The content of sector n; for n outside 0..111 writes "Bad sector number {n}"
// and gives empty text. n is taken as a 16-bit signed number.
SectorText ReadSector(int n);

// Stores the first 16 characters of `data` in sector n; for n outside 0..111
// writes "Bad sector number {n}" and changes nothing.
void WriteSector(int n, const SectorText& data);
template <int C>
void WriteSector(int n, const Text<C>& data) {
  WriteSector(n, Fit<kSectorLength>(data));
}

// Replaces the disk by the image in host file `name`. The disk changes only
// when the whole file was read; otherwise it writes "File "{name}" not found"
// or "Read error" and leaves the disk as it was. Gives whether it changed.
bool LoadDisk(const LineText& name);

// LoadDisk of the host path `path`, bytes as the command line gave them: used
// as given, neither cut nor upper-cased, and found ignoring case only when no
// file has exactly that name. Its message names the path as given, as
// ConsoleWriteHostName shows it.
bool LoadDiskFromPath(const char* path);

// The way a SAVE wrote the image (save.cpp says which is taken when).
enum class SaveWay {
  kFailed,     // "Write error": nothing written
  kRenamed,    // a temporary file beside the target, renamed over it
  kInPlace,    // the target's own file overwritten, reserved first
  kDevice,     // a device, FIFO or socket, written in place
  kIntoOutput  // Tavin's own standard output, after the screen so far
};

// What a SAVE did: its way, and the bytes of the image (0 when it failed).
struct SaveReport {
  SaveWay way;
  int bytes;
};

// Writes the disk to host file `name` without ever losing the image already
// there: a failure at any step writes "Write error", leaves that file as it
// was and the disk in memory intact.
SaveReport SaveDisk(const LineText& name);

// SaveDisk to the host path `path`, bytes as the command line gave them: used
// as given, neither upper-cased nor found ignoring case.
SaveReport SaveDiskToPath(const char* path);

// Writes the disk as SAVE writes it into a new host file at `path`, bytes as
// the command line gave them: the file is created only where no file of that
// name exists (nor a link), so none is ever replaced, then written whole and
// synced. Gives 0, or the host's error code: EEXIST where a file exists. A
// file it made and could not fill is removed. (new_image.cpp)
int SaveDiskToNewFile(const char* path);

}  // namespace tavin
