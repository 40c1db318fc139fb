// Reading an image: LOAD finds the image's host file, by name as typed or
// else ignoring case, and reads it (so does the start, by the path the command
// line gave). The disk changes only once the whole file was read; the bytes
// are cut into sectors by image.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "console/console.h"
#include "disk/disk.h"
#include "disk/host_files.h"
#include "disk/image.h"

namespace tavin {

namespace {

Disk staging;
// Room before a block takes back the start of a line begun in the block
// before; room after it lets a line's 16 characters be read at once.
unsigned char io_buffer[kSectorLength + kImageBlockSize + kSectorLength];
unsigned char* const block = io_buffer + kSectorLength;

// One read of at most `room` bytes into `to`: the count, 0 at the end of the
// file, -1 on a failure.
long ReadBlock(int fd, unsigned char* to, long room) {
  for (;;) {
    ConsoleCheckInterrupt();  // a huge image must not keep Ctrl-C waiting
    ssize_t got = read(fd, to, room);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Reads the image in `fd`, a regular file of `size` bytes when it was
// opened, into the disk. An image that fits one block (every image SAVE
// writes, and far longer ones) is read to its end and only then cut, straight
// into the disk; a longer one is cut a block at a time into a staging disk,
// copied over the disk once the image was read to its end. A read that gives
// all `size` bytes is taken for the end of the file, so a small image costs
// one read. False on a read failure, and the disk is then as it was.
bool ReadImage(int fd, off_t size) {
  long held = 0, got = 0;
  do {
    got = ReadBlock(fd, block + held, kImageBlockSize - held);
    if (got < 0) return false;
    held += got;
  } while (got > 0 && held < kImageBlockSize && held != size);
  bool whole = got == 0 || held == size;  // the file ended within the block
  LineCut cut = {whole ? &simulated_disk : &staging};
  CutLines(cut, block, held);
  while (!whole && !cut.done) {
    got = ReadBlock(fd, block, kImageBlockSize);
    if (got < 0) return false;
    if (got == 0) break;
    CutLines(cut, block, got);
  }
  FinishCut(cut);
  if (!whole) simulated_disk = staging;
  return true;
}

// Opens the image at the path `typed` for reading: as typed when a file has
// that name, else as found ignoring case. O_NONBLOCK keeps a FIFO from
// blocking the open; the caller refuses all but regular files. -1 when
// nothing could be opened.
int OpenImage(const char* typed) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = open(typed, kFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  char found[PATH_MAX];
  if (!ResolveHostPath(typed, found) || strcmp(found, typed) == 0) return -1;
  return open(found, kFlags);
}

enum class Loaded { kYes, kNotFound, kReadError };

// Reads the image at the path `typed` (found as OpenImage finds it) into the
// disk, which changes only when the whole file was read. Only regular files
// are images.
Loaded LoadFrom(const char* typed) {
  int fd = OpenImage(typed);
  struct stat info;
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return Loaded::kNotFound;
  bool complete = ReadImage(fd, info.st_size);
  close(fd);
  return complete ? Loaded::kYes : Loaded::kReadError;
}

// "Read error" for a failed read; whether the image was loaded.
bool ReportReadError(Loaded loaded) {
  if (loaded == Loaded::kReadError) ConsoleWriteLine(Literal("Read error"));
  return loaded == Loaded::kYes;
}

}  // namespace

bool LoadDisk(const LineText& name) {
  char typed[PATH_MAX];
  Loaded loaded = HostPathFromName(name, typed) ? LoadFrom(typed) : Loaded::kNotFound;
  if (loaded == Loaded::kNotFound) {
    LineText message = Literal("File \"");
    Append(message, name);
    Append(message, Literal("\" not found"));
    ConsoleWriteLine(message);
  }
  return ReportReadError(loaded);
}

bool LoadDiskFromPath(const char* path) {
  Loaded loaded = strlen(path) < PATH_MAX ? LoadFrom(path) : Loaded::kNotFound;
  if (loaded == Loaded::kNotFound) {
    ConsoleWrite(Literal("File \""));
    ConsoleWriteHostName(path);
    ConsoleWriteLine(Literal("\" not found"));
  }
  return ReportReadError(loaded);
}

}  // namespace tavin
