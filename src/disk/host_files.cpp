// Host files: the disk image's file on the host. LOAD finds it, by name as
// typed or else ignoring case, and reads it (so does the start, by the path
// the command line gave); SAVE writes it by the way its file calls for, with
// temporary files beside it and their locks. The format of the bytes is
// image.cpp's.
//
// Host files are reached with plain POSIX calls into static buffers, so a LOAD
// or SAVE allocates nothing. Two guarantees shape this file:
//   - LOAD changes the disk in memory only once the image was read to its
//     end: a failed read leaves the disk as it was.
//   - SAVE never loses the image already there, whatever fails and whenever
//     the program is killed. Where the file stays the same file that way, it
//     writes a temporary file beside the target, syncs it and renames it over
//     the target; elsewhere (more links, another owner, an attribute it may
//     not set, a folder it may not write, a mount point) it overwrites the
//     file in place, having first reserved the room, so a full disk fails
//     before a byte has changed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "disk/disk.h"
#include "disk/image.h"
#include "text/utf8.h"

namespace tavin {

namespace {

constexpr unsigned char kCtrlZ = 26;

// ---- Host file names ---------------------------------------------------------
//
// Names typed at the prompt arrive upper-cased in code page 866 and become
// UTF-8 paths; the image the command line names comes as a path already. A
// path that names nothing as typed has each component that does not exist
// matched case-insensitively against its folder, so "load disk.txt" finds
// disk.txt.
// Every path is a buffer of PATH_MAX bytes that its caller owns.

// Appends `text` to `path` at `*used`; false when it does not fit.
bool AppendPath(char* path, int* used, const char* text, int count) {
  if (*used + count >= PATH_MAX) return false;
  memcpy(path + *used, text, count);
  *used += count;
  path[*used] = '\0';
  return true;
}

// The name as a UTF-8 path; false when it does not fit.
bool HostPathFromName(const LineText& name, char* path) {
  int used = 0;
  path[0] = '\0';
  for (int i = 0; i < name.length; ++i) {
    unsigned char utf8[kMaxUtf8Bytes];
    int count = PutUtf8(Cp866Char(name.chars[i]), utf8);
    if (!AppendPath(path, &used, reinterpret_cast<const char*>(utf8), count)) return false;
  }
  return true;
}

bool SameIgnoringCase(const char* a, const char* b, int b_length) {
  for (int i = 0; i < b_length; ++i)
    if (a[i] == '\0' || UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
  return a[b_length] == '\0';
}

// The names in an open folder, one at a time, read a block at a time into one
// static buffer: no allocation.
struct FolderNames {
  int fd;
  ssize_t got = 0;  // bytes of entries in the buffer
  ssize_t at = 0;   // the next entry's place in it
};
alignas(8) unsigned char directory_entries[8192];

// The next name in the folder ("." and ".." among them), or nullptr at its end.
const char* NextName(FolderNames& names) {
  if (names.at >= names.got) {
    names.got = getdents64(names.fd, reinterpret_cast<dirent64*>(directory_entries),
                           sizeof directory_entries);
    names.at = 0;
    if (names.got <= 0) return nullptr;
  }
  auto* entry = reinterpret_cast<dirent64*>(directory_entries + names.at);
  names.at += entry->d_reclen;
  return entry->d_name;
}

// In folder `folder` (already a resolved path, "" for the current folder),
// the first entry in byte order whose name equals `component` but for case.
// Writes it to `found`; false when there is none.
bool FindIgnoringCase(const char* folder, const char* component, int length, char* found) {
  FolderNames names = {open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (names.fd < 0) return false;
  bool any = false;
  while (const char* candidate = NextName(names)) {
    if (!SameIgnoringCase(candidate, component, length)) continue;
    if (!any || strcmp(candidate, found) < 0) {
      memcpy(found, candidate, length + 1);
      any = true;
    }
  }
  close(names.fd);
  return any;
}

// Resolves `typed` component by component into `resolved`. A component that
// matches nothing stays as typed, so a new file gets the name as typed.
bool ResolveHostPath(const char* typed, char* resolved) {
  int used = 0;
  resolved[0] = '\0';
  const char* at = typed;
  if (*at == '/') {
    AppendPath(resolved, &used, "/", 1);
    while (*at == '/') ++at;
  }
  while (*at) {
    const char* end = at;
    while (*end && *end != '/') ++end;
    int length = static_cast<int>(end - at);
    int folder_length = used;
    if (!AppendPath(resolved, &used, at, length)) return false;
    struct stat info;
    bool special = (length == 1 && at[0] == '.') || (length == 2 && at[0] == '.' && at[1] == '.');
    if (!special && lstat(resolved, &info) != 0) {
      char found[NAME_MAX + 1];
      resolved[folder_length] = '\0';
      bool matched = length <= NAME_MAX && FindIgnoringCase(resolved, at, length, found);
      used = folder_length;
      if (!AppendPath(resolved, &used, matched ? found : at, length)) return false;
    }
    at = end;
    if (*at == '/') {
      if (!AppendPath(resolved, &used, "/", 1)) return false;
      while (*at == '/') ++at;
    }
  }
  return used > 0;
}

// ---- Reading an image ---------------------------------------------------------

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

// ---- Writing an image ---------------------------------------------------------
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

unsigned char image_bytes[kMaxImageBytes];
unsigned char padding[kMaxImageBytes];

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

bool SyncFolderOf(const char* path) {
  char folder[PATH_MAX];
  int used = 0;
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) {
    AppendPath(folder, &used, ".", 1);
  } else if (!AppendPath(folder, &used, path, slash == path ? 1 : static_cast<int>(slash - path))) {
    return false;
  }
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0 || errno == EINVAL;
  return close(fd) == 0 && ok;
}

// Temporary files are named ".{target}.tavin-save-XXXXXX" beside the target:
// hidden, and never taken for an image by a user or by "load". A target name
// too long to take the additions is shortened in the temporary's name.
constexpr char kTemporarySuffix[] = ".tavin-save-XXXXXX";
constexpr int kRandomLength = 6;  // the X's, which mkostemp fills with letters and digits

int TemporaryBaseLength(const char* base) {
  int length = static_cast<int>(strlen(base));
  int room = NAME_MAX - 1 - static_cast<int>(sizeof kTemporarySuffix - 1);  // 1 for the "."
  return length < room ? length : room;
}

// The temporary's name for `path`, its X's not yet filled, into `out`; its
// length, or 0 when it does not fit.
int TemporaryName(const char* path, char* out) {
  const char* slash = strrchr(path, '/');
  int folder = slash ? static_cast<int>(slash - path) + 1 : 0;
  int used = 0;
  if (!AppendPath(out, &used, path, folder) || !AppendPath(out, &used, ".", 1) ||
      !AppendPath(out, &used, path + folder, TemporaryBaseLength(path + folder)) ||
      !AppendPath(out, &used, kTemporarySuffix, sizeof kTemporarySuffix - 1))
    return 0;
  return used;
}

// ---- Temporary files of a Tavin that was killed ----
//
// The Tavin writing a temporary file holds a lock on it (flock) from just
// after making it until it is renamed or removed, and SIGTERM, SIGHUP and
// SIGQUIT remove it. One that can be locked was left by a Tavin killed outright
// (SIGKILL, a power cut): the next SAVE of that image removes it.

bool IsRandomPart(const char* chars) {
  for (int i = 0; i < kRandomLength; ++i) {
    unsigned char c = chars[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return chars[kRandomLength] == '\0';
}

void RemoveStaleTemporaries(const char* path) {
  char temporary[PATH_MAX];
  int length = TemporaryName(path, temporary);
  if (length == 0) return;
  char* slash = strrchr(temporary, '/');
  char prefix[NAME_MAX + 1];  // ".{target}.tavin-save-"
  const char* name = slash ? slash + 1 : temporary;
  int prefix_length = static_cast<int>(strlen(name)) - kRandomLength;
  memcpy(prefix, name, prefix_length);
  const char* folder = ".";
  if (slash == temporary) {
    folder = "/";
  } else if (slash) {
    *slash = '\0';
    folder = temporary;
  }
  FolderNames names = {open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (names.fd < 0) return;
  while (const char* candidate = NextName(names)) {
    if (strncmp(candidate, prefix, prefix_length) != 0 || !IsRandomPart(candidate + prefix_length))
      continue;
    int fd = openat(names.fd, candidate, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // Removed only while locked, and only when the name still names the file
    // that was locked.
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(names.fd, candidate, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
      unlinkat(names.fd, candidate, 0);
    close(fd);
  }
  close(names.fd);
}

// ---- Extended attributes, ACLs among them ----
//
// A rename makes the image a new file: without the old one's extended
// attributes (the system.posix_acl_* of its ACL among them) and perhaps with
// its folder's default ACL. So the temporary is given exactly the attributes
// of the file it replaces, and keeps the rename's safety against a crash. One
// that cannot be given (a security.* or trusted.* attribute an ordinary user
// may not set) sends SAVE the in-place way, which keeps every attribute as it
// is.

// Linux's limits, where the C library's headers do not give them.
#ifndef XATTR_LIST_MAX
#define XATTR_LIST_MAX 65536
#define XATTR_SIZE_MAX 65536
#endif
char attribute_names[XATTR_LIST_MAX];
unsigned char attribute_value[XATTR_SIZE_MAX];

// The names of the attributes in `names` (as listxattr gives them, `length`
// bytes), one at a time: the next after `name`, or nullptr at the end.
const char* NextAttribute(const char* names, ssize_t length, const char* name) {
  const char* next = name == nullptr ? names : name + strlen(name) + 1;
  return next < names + length ? next : nullptr;
}

// Gives the temporary open as `fd` exactly the extended attributes of the
// file at `path`: removes those it has that the file lacks, and sets each of
// the file's. False when one cannot be listed, read, removed or set.
bool CopyAttributes(const char* path, int fd) {
  ssize_t length = flistxattr(fd, attribute_names, sizeof attribute_names);
  if (length < 0 && errno != ENOTSUP) return false;
  for (const char* name = nullptr; (name = NextAttribute(attribute_names, length, name));) {
    if (getxattr(path, name, nullptr, 0) >= 0) continue;
    if (errno != ENODATA || fremovexattr(fd, name) != 0) return false;
  }
  length = listxattr(path, attribute_names, sizeof attribute_names);
  if (length < 0 && errno != ENOTSUP) return false;
  for (const char* name = nullptr; (name = NextAttribute(attribute_names, length, name));) {
    ssize_t size = getxattr(path, name, attribute_value, sizeof attribute_value);
    if (size < 0 || fsetxattr(fd, name, attribute_value, size, 0) != 0) return false;
  }
  return true;
}

// ---- The temporary file, renamed over the target ----

enum class Outcome { kSaved, kFailed, kInPlace };

// Removes the temporary file `temporary` being written, unlocks and closes it.
void DiscardTemporary(const char* temporary, int fd) {
  ConsoleHoldTermination(true);
  unlink(temporary);
  ConsoleRemoveOnTermination(nullptr);
  ConsoleHoldTermination(false);
  close(fd);
}

// Makes the temporary file for `path`, named in `temporary`, locked and named
// to the console for removal on termination; -1 when the folder refuses it.
int MakeTemporary(const char* path, char* temporary) {
  char pattern[PATH_MAX];
  int length = TemporaryName(path, pattern);
  if (length == 0) return -1;
  // A Tavin clearing stale files may lock and remove a new one in the moment
  // before its maker locks it; the maker then sees it gone and makes another.
  for (int attempt = 0; attempt < 8; ++attempt) {
    memcpy(temporary, pattern, length + 1);
    ConsoleHoldTermination(true);
    int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd >= 0) ConsoleRemoveOnTermination(temporary);
    ConsoleHoldTermination(false);
    if (fd < 0) return -1;
    struct stat made;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &made) == 0 && made.st_nlink > 0) return fd;
    ConsoleRemoveOnTermination(nullptr);  // the other Tavin removes it
    close(fd);
  }
  return -1;
}

// `existing` is the target's status, or nullptr when there is no file yet.
// kInPlace: the file would not stay the same file this way.
Outcome SaveByRename(const char* path, const struct stat* existing, const unsigned char* bytes,
                     int count) {
  Outcome refused = existing ? Outcome::kInPlace : Outcome::kFailed;
  char temporary[PATH_MAX];
  int fd = MakeTemporary(path, temporary);
  if (fd < 0) return refused;  // a folder that may not be written, say
  mode_t mode;
  struct stat made;
  bool kept = fstat(fd, &made) == 0;
  if (existing) {
    mode = existing->st_mode & 07777;
    // An ordinary user cannot give a file away: the file is then not ours to replace.
    if (kept && (made.st_uid != existing->st_uid || made.st_gid != existing->st_gid))
      kept = fchown(fd, existing->st_uid, existing->st_gid) == 0;
    // After the owner, which a change clears file capabilities for; before the
    // mode, which then agrees with the ACL as the target's does.
    kept = kept && CopyAttributes(path, fd);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (!kept || fchmod(fd, mode) != 0) {
    DiscardTemporary(temporary, fd);
    return refused;
  }
  if (!WriteAll(fd, bytes, count) || fsync(fd) != 0) {
    DiscardTemporary(temporary, fd);
    return Outcome::kFailed;
  }
  ConsoleHoldTermination(true);
  bool renamed = rename(temporary, path) == 0;  // EBUSY on a mount point, EXDEV across mounts
  if (!renamed) unlink(temporary);
  ConsoleRemoveOnTermination(nullptr);
  ConsoleHoldTermination(false);
  close(fd);  // synced already; this gives up the lock
  if (!renamed) return refused;
  SyncFolderOf(path);  // the new image is complete either way; this makes the rename durable
  return Outcome::kSaved;
}

// `way` when a save that way succeeded, kFailed when it did not.
SaveWay Took(bool saved, SaveWay way) {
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
    return Took(SaveAfterOutput(bytes, count), SaveWay::kIntoOutput);
  if (exists && !S_ISREG(info.st_mode))
    return Took(SaveToDevice(path, bytes, count), SaveWay::kDevice);
  if (!FollowLinks(path)) return SaveWay::kFailed;
  if (!exists) {
    RemoveStaleTemporaries(path);
    return Took(SaveByRename(path, nullptr, bytes, count) == Outcome::kSaved, SaveWay::kRenamed);
  }
  // A file that may not be written is kept, though a rename could replace it.
  if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return SaveWay::kFailed;
  RemoveStaleTemporaries(path);
  // Tavin's own standard input is the script it is reading: it is replaced,
  // never rewritten, so the session reads on in the script it was given, and
  // where no rename can be done it is kept.
  bool script = IsStandardStream(STDIN_FILENO, info);
  if (info.st_nlink > 1 && !script) return Took(SaveInPlace(path, bytes, count), SaveWay::kInPlace);
  switch (SaveByRename(path, &info, bytes, count)) {
    case Outcome::kSaved:
      return SaveWay::kRenamed;
    case Outcome::kFailed:
      return SaveWay::kFailed;
    case Outcome::kInPlace:
      break;
  }
  if (script) return SaveWay::kFailed;
  return Took(SaveInPlace(path, bytes, count), SaveWay::kInPlace);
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

SaveReport SaveDisk(const LineText& name) {
  signal(SIGXFSZ, SIG_IGN);  // an over-large file is a failed write, not the end of the run
  int count = FormatImage(simulated_disk, image_bytes);
  char typed[PATH_MAX], path[PATH_MAX];
  SaveWay way = SaveWay::kFailed;
  if (HostPathFromName(name, typed) && ResolveHostPath(typed, path))
    way = SaveTo(path, image_bytes, count);
  if (way == SaveWay::kFailed) {
    ConsoleWriteLine(Literal("Write error"));
    return SaveReport{way, 0};
  }
  return SaveReport{way, count};
}

}  // namespace tavin
