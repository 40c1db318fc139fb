// Writing an image: SAVE writes the image's host file by the way its file
// calls for. The temporary file renamed over the target is
// save_by_rename.cpp's; the bytes are formatted by image.cpp.
//
//
// The way SAVE takes, by what the name finally names (the first that applies):
//   - a folder: "Write error";
//   - Tavin's own standard output, a regular file: the image goes through it,
//     after the screen so far, as a pipe would take it;
//   - a device, FIFO or socket: written in place, after the screen so far;
//   - a regular file that may not be written: "Write error", the file kept;
//   - Tavin's own standard input, a regular file: a temporary file renamed
//     over it, so that the session reads on in the script it was given;
//     "Write error", the file kept, where that cannot be done;
//   - a regular file with more than one link: in place, so that it stays the
//     same file under every name;
//   - otherwise (no file yet, or one link) a temporary file beside it, given
//     the file's owner, extended attributes and mode, synced and renamed over
//     it, unless the owner or an attribute cannot be kept, the folder refuses
//     the temporary file or the rename is refused (a mount point): then in
//     place after all.
// In place, the room for the new image is reserved first, so a full disk fails
// before a byte of the old image changes; then the whole image goes in one
// write, the file is cut to its length and synced.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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

constexpr unsigned char kCtrlZ = 26;

unsigned char image_bytes[kMaxImageBytes];
unsigned char padding[kMaxImageBytes];

// As WriteAll, at `offset`; the first write call takes all `count` bytes unless
// the host accepts fewer.
bool WriteAllAt(int fd, const unsigned char* bytes, int count, off_t offset) {
  while (count > 0) {
    ssize_t put = pwrite(fd, bytes, count, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<int>(put);
    offset += put;
  }
  return true;
}

// Whether `target` is the file open as standard stream `fd`.
bool IsStandardStream(int fd, const struct stat& target) {
  struct stat stream;
  return fstat(fd, &stream) == 0 && SameFile(stream, target);
}

// Follows symbolic links from `path` to the file they finally name, so that
// the file is replaced and the links kept. A dangling link names the file to
// create.
bool FollowLinks(char* path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    char target[PATH_MAX];
    ssize_t length = readlink(path, target, sizeof target - 1);
    if (length < 0) return false;
    target[length] = '\0';
    if (target[0] == '/') {
      memcpy(path, target, length + 1);
    } else {
      char* slash = strrchr(path, '/');
      int folder = slash ? static_cast<int>(slash - path) + 1 : 0;
      if (folder + length >= PATH_MAX) return false;
      memcpy(path + folder, target, length + 1);
    }
  }
  return false;
}

// Writes the image into a device or other file that is no regular file, in
// place: there is nothing to rename over it. The screen so far is written
// first, since the device may be the screen.
bool SaveToDevice(const char* path, const unsigned char* bytes, int count) {
  ConsoleFlush();
  int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bool ok = WriteAll(fd, bytes, count);
  return close(fd) == 0 && ok;
}

// The image into Tavin's own standard output, a regular file: through the
// descriptor itself, so it lands after the screen so far and what the screen
// shows next lands after it, as in a pipe.
bool SaveAfterOutput(const unsigned char* bytes, int count) {
  ConsoleFlush();
  return WriteAll(STDOUT_FILENO, bytes, count);
}

// Makes sure the file has room for `count` bytes before any of its bytes
// change, so that a full disk fails here with the old image whole.
bool ReserveRoom(int fd, off_t old_length, int count) {
  int result;
  do {
    result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, count);  // blocks only; the length stays
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  // A file system that cannot reserve: bytes the file already has are
  // overwritten where they lie, and the room past its end is taken by writing
  // Ctrl-Z there and syncing. LOAD takes a Ctrl-Z for the end of the file, so
  // the old image still reads the same until it is overwritten.
  if (count <= old_length) return true;
  int extra = count - static_cast<int>(old_length);
  memset(padding, kCtrlZ, extra);
  if (WriteAllAt(fd, padding, extra, old_length) && fdatasync(fd) == 0) return true;
  if (ftruncate(fd, old_length) != 0) {
    // The Ctrl-Z bytes stay; the old image still reads the same.
  }
  return false;
}

// Overwrites the regular file at `path` with the image, keeping it the same
// file: its links, owner, mode and place. A failure before the image is
// written leaves the file as it was. A kill between the write and the cut can
// leave old lines after the 112th, which LOAD ignores.
bool SaveInPlace(const char* path, const unsigned char* bytes, int count) {
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(count) > limit.rlim_cur)
    return false;  // the write would stop part way
  int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !ReserveRoom(fd, info.st_size, count)) {
    close(fd);
    return false;
  }
  ConsoleHoldTermination(true);  // SIGTERM and the like never find the file between write and cut
  ssize_t put;
  do {
    put = pwrite(fd, bytes, count, 0);
  } while (put < 0 && errno == EINTR);
  bool ok = put == count || (put > 0 && WriteAllAt(fd, bytes + put, count - put, put));
  if (put <= 0 && info.st_size < count && ftruncate(fd, info.st_size) != 0) {
    // Reserved room that could not be given back reads as the old image still.
  }
  ok = ok && ftruncate(fd, count) == 0;
  ConsoleHoldTermination(false);
  ok = ok && fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

// `way` when a save that way succeeded, kFailed when it did not.
SaveWay WayIfSaved(bool saved, SaveWay way) {
  return saved ? way : SaveWay::kFailed;
}

// Saves the image to `path`, resolved already, by the way its file calls for;
// gives the way taken, kFailed when it failed.
SaveWay SaveTo(char* path, const unsigned char* bytes, int count) {
  // Whether the target is a device is asked of the kernel, which follows
  // every link, those in /proc that name no path ("pipe:[...]") included;
  // only a regular file, or none, needs the links followed by name.
  struct stat info;
  bool exists = stat(path, &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return SaveWay::kFailed;
  if (exists && S_ISREG(info.st_mode) && IsStandardStream(STDOUT_FILENO, info))
    return WayIfSaved(SaveAfterOutput(bytes, count), SaveWay::kIntoOutput);
  if (exists && !S_ISREG(info.st_mode))
    return WayIfSaved(SaveToDevice(path, bytes, count), SaveWay::kDevice);
  if (!FollowLinks(path)) return SaveWay::kFailed;
  if (!exists) {
    RemoveStaleTemporaries(path);
    return WayIfSaved(SaveByRename(path, nullptr, bytes, count) == RenameOutcome::kSaved,
                      SaveWay::kRenamed);
  }
  // A file that may not be written is kept, though a rename could replace it.
  if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return SaveWay::kFailed;
  RemoveStaleTemporaries(path);
  // Tavin's own standard input is the script it is reading: it is replaced,
  // never rewritten, so the session reads on in the script it was given, and
  // where no rename can be done it is kept.
  bool script = IsStandardStream(STDIN_FILENO, info);
  if (info.st_nlink > 1 && !script)
    return WayIfSaved(SaveInPlace(path, bytes, count), SaveWay::kInPlace);
  switch (SaveByRename(path, &info, bytes, count)) {
    case RenameOutcome::kSaved:
      return SaveWay::kRenamed;
    case RenameOutcome::kFailed:
      return SaveWay::kFailed;
    case RenameOutcome::kInPlace:
      break;
  }
  if (script) return SaveWay::kFailed;
  return WayIfSaved(SaveInPlace(path, bytes, count), SaveWay::kInPlace);
}

// The disk saved to `path`, resolved already, when `named` (the name made a
// path); "Write error" when it was not, or the save failed.
SaveReport Saved(bool named, char* path) {
  signal(SIGXFSZ, SIG_IGN);  // an over-large file is a failed write, not the end of the run
  int count = FormatImage(simulated_disk, image_bytes);
  SaveWay way = named ? SaveTo(path, image_bytes, count) : SaveWay::kFailed;
  if (way == SaveWay::kFailed) {
    ConsoleWriteLine(Literal("Write error"));
    return SaveReport{way, 0};
  }
  return SaveReport{way, count};
}

}  // namespace

bool WriteAll(int fd, const unsigned char* bytes, int count) {
  while (count > 0) {
    ssize_t put = write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<int>(put);
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

SaveReport SaveDisk(const LineText& name) {
  char typed[PATH_MAX], path[PATH_MAX];
  if (!HostPathFromName(name, typed) || !ResolveHostPath(typed, path)) return Saved(false, path);
  return Saved(true, path);
}

SaveReport SaveDiskToPath(const char* path) {
  char given[PATH_MAX];
  int used = 0;
  bool fits = AppendPath(given, &used, path, static_cast<int>(strlen(path)));
  return Saved(fits && used > 0, given);
}

}  // namespace tavin
