// The disk layer: the sector store with range-tested access, and the image
// file that copies all 112 sectors to and from a host text file.
//
// Host files are reached with plain POSIX calls into static buffers, so a LOAD
// or SAVE allocates nothing. Two guarantees shape this file:
//   - LOAD changes the disk in memory only once the image was read to its
//     end: a failed read leaves the disk as it was.
//   - SAVE never loses the image already there, whatever fails and whenever
//     the program is killed. Where the file stays the same file that way, it
//     writes a temporary file beside the target, syncs it and renames it over
//     the target; elsewhere (more links, another owner, a folder it may not
//     write, a mount point) it overwrites the file in place, having first
//     reserved the room, so a full disk fails before a byte has changed.
#include "disk/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "text/utf8.h"

namespace tavin {

constinit Disk disk = BlankDisk();

namespace {

constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;
constexpr unsigned char kCtrlZ = 26;

bool SectorInRange(int n) {
  return n >= 0 && n < kSectorCount;
}

void ReportBadSector(int n) {
  LineText message = Literal("Bad sector number ");
  Append(message, NumberText(n));
  ConsoleWriteLine(message);
}

// ---- Host file names ---------------------------------------------------------
//
// Names arrive upper-cased in code page 866. They become UTF-8 paths, and each
// component that does not exist as typed is matched case-insensitively against
// its folder, so "load disk.txt" finds disk.txt.

char path_buffer[PATH_MAX];
char scratch_path[PATH_MAX];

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
    names.got = getdents64(names.fd, directory_entries, sizeof directory_entries);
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
//
// An image is cut into lines a whole run at a time: memchr finds the Ctrl-Z
// that ends a block early, then each line's CR is looked for among its first
// sixteen bytes at once, and past them by memchr. An image that fits one
// block (every image SAVE writes, and far longer ones) is read to its end and
// only then cut, straight into the disk; a longer one is cut a block at a
// time into a staging disk, copied over the disk once the image was read to
// its end.

constexpr long kBlockSize = 65536;

Disk staging;
// Room before a block takes back the start of a line begun in the block
// before; room after it lets a line's 16 characters be read at once.
unsigned char io_buffer[kSectorLength + kBlockSize + kSectorLength];
unsigned char* const block = io_buffer + kSectorLength;

// The place of the first CR among the 16 bytes at `at`, or 16 when there is
// none: compared with CR at once, as one vector.
int FirstCrOfSixteen(const unsigned char* at) {
  using Sixteen = unsigned char __attribute__((vector_size(kSectorLength)));
  Sixteen bytes;
  memcpy(&bytes, at, kSectorLength);
  Sixteen crs = bytes == kCR;  // all ones where a CR is
  std::uint64_t halves[2];
  memcpy(halves, &crs, sizeof halves);
  // The place of the first byte set in a half: its lowest byte in memory.
  auto first_set = [](std::uint64_t half) {
    return (std::endian::native == std::endian::little ? std::countr_zero(half)
                                                       : std::countl_zero(half)) /
           8;
  };
  return halves[0] != 0   ? first_set(halves[0])
         : halves[1] != 0 ? 8 + first_set(halves[1])
                          : kSectorLength;
}

// Where the cutting of an image stands, from one block of it to the next.
struct LineCut {
  Disk* into;
  int sector = 0;         // the sector of the line being cut, or of the next
  bool in_line = false;   // that line has begun and not ended
  bool after_cr = false;  // the last block ended with a CR: a first LF belongs to it
  bool done = false;      // a Ctrl-Z or the 112th line end was reached
};

// Cuts the `count` bytes of `block` into lines. A line ends at a CR, taking
// one LF right after it; a Ctrl-Z ends the image as the end of the file does;
// a sector keeps a line's first 16 characters.
void CutLines(LineCut& cut, long count) {
  unsigned char* at = block;
  unsigned char* end = block + count;
  if (void* ctrl_z = memchr(at, kCtrlZ, count)) {
    end = static_cast<unsigned char*>(ctrl_z);
    cut.done = true;
  }
  if (cut.after_cr && at < end && *at == kLF) ++at;
  cut.after_cr = false;
  SectorText* sector = cut.into->sectors + cut.sector;
  SectorText* const last = cut.into->sectors + kSectorCount;
  if (cut.in_line) {  // the line begun in the block before is cut again from its start
    at -= sector->length;
    memcpy(at, sector->chars, sector->length);
    cut.in_line = false;
  }
  while (at < end) {
    // Lines of 16 characters and CR LF, the line SAVE writes for each sector
    // the system fills, taken a step each while they come, as many as the
    // block and the disk hold.
    constexpr int kWholeLine = kSectorLength + 2;
    long whole = (end - at) / kWholeLine;
    if (whole > last - sector) whole = last - sector;
    for (; whole > 0 && FirstCrOfSixteen(at) == kSectorLength && at[kSectorLength] == kCR &&
           at[kSectorLength + 1] == kLF;
         --whole) {
      memcpy(sector->chars, at, kSectorLength);
      sector->length = kSectorLength;
      at += kWholeLine;
      ++sector;
    }
    if (sector == last) {
      cut.done = true;
      break;
    }
    if (at == end) break;
    // Any other line. Its first 16 bytes are read past `end` when the block
    // ends sooner; a CR found there is not taken.
    int first = FirstCrOfSixteen(at);
    long left = end - at;
    unsigned char* cr = end;
    if (first < kSectorLength) {
      if (first < left) cr = at + first;
    } else if (left > kSectorLength) {
      void* found = memchr(at + kSectorLength, kCR, left - kSectorLength);
      if (found != nullptr) cr = static_cast<unsigned char*>(found);
    }
    long length = cr - at;
    memcpy(sector->chars, at, kSectorLength);
    sector->length = static_cast<int>(length < kSectorLength ? length : kSectorLength);
    if (cr == end) {
      cut.in_line = true;
      break;
    }
    at = cr + 1;
    if (++sector == last) {  // lines after the 112th are not read
      cut.done = true;
      break;
    }
    if (at == end)
      cut.after_cr = true;
    else if (*at == kLF)
      ++at;
  }
  cut.sector = static_cast<int>(sector - cut.into->sectors);
}

// Sectors the image has no line for read as unused: free slots, unused space.
void FillUnused(const LineCut& cut) {
  for (int n = cut.sector + (cut.in_line ? 1 : 0); n < kSectorCount; ++n)
    cut.into->sectors[n] = kUnusedSector;
}

// One read of at most `room` bytes into `to`: the count, 0 at the end of the
// file, -1 on a failure.
long ReadBlock(int fd, unsigned char* to, long room) {
  for (;;) {
    ConsoleCheckInterrupt();  // a huge image must not keep Ctrl-C waiting
    ssize_t got = read(fd, to, room);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Reads the image in `fd` into the disk. False on a read failure, and the disk
// is then as it was.
bool ReadImage(int fd) {
  long held = 0, got = 0;
  do {
    got = ReadBlock(fd, block + held, kBlockSize - held);
    if (got < 0) return false;
    held += got;
  } while (got > 0 && held < kBlockSize);
  bool whole = got == 0;  // the file ended within the block
  LineCut cut = {whole ? &disk : &staging};
  CutLines(cut, held);
  while (!whole && !cut.done) {
    got = ReadBlock(fd, block, kBlockSize);
    if (got < 0) return false;
    if (got == 0) break;
    CutLines(cut, got);
  }
  FillUnused(cut);
  if (!whole) disk = staging;
  return true;
}

void ReportNotFound(const LineText& name) {
  LineText message = Literal("File \"");
  Append(message, name);
  Append(message, Literal("\" not found"));
  ConsoleWriteLine(message);
}

// ---- Writing an image ---------------------------------------------------------
//
// The way SAVE takes, by what the name finally names (the first that applies):
//   - a folder: "Write error";
//   - Tavin's own standard output, a regular file: the image goes through it,
//     after the screen so far, as a pipe would take it;
//   - a device, FIFO or socket: written in place, after the screen so far;
//   - a regular file that may not be written: "Write error", the file kept;
//   - a regular file with more than one link, or Tavin's own standard input:
//     in place, so that it stays the same file under every name;
//   - otherwise (no file yet, or one link) a temporary file beside it, synced
//     and renamed over it, unless the owner cannot be kept, the folder refuses
//     the temporary file or the rename is refused (a mount point): then in
//     place after all.
// In place, the room for the new image is reserved first, so a full disk fails
// before a byte of the old image changes; then the whole image goes in one
// write, the file is cut to its length and synced.

unsigned char image_bytes[kSectorCount * (kSectorLength + 2)];
unsigned char padding[sizeof image_bytes];

int FormatImage() {
  int used = 0;
  for (const SectorText& sector : disk.sectors) {
    memcpy(image_bytes + used, sector.chars, sector.length);
    used += sector.length;
    image_bytes[used++] = kCR;
    image_bytes[used++] = kLF;
  }
  return used;
}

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
  int used = 0;
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) {
    AppendPath(scratch_path, &used, ".", 1);
  } else if (!AppendPath(scratch_path, &used, path,
                         slash == path ? 1 : static_cast<int>(slash - path))) {
    return false;
  }
  int fd = open(scratch_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  int length = TemporaryName(path, scratch_path);
  if (length == 0) return;
  char* slash = strrchr(scratch_path, '/');
  char prefix[NAME_MAX + 1];  // ".{target}.tavin-save-"
  const char* name = slash ? slash + 1 : scratch_path;
  int prefix_length = static_cast<int>(strlen(name)) - kRandomLength;
  memcpy(prefix, name, prefix_length);
  const char* folder = ".";
  if (slash == scratch_path) {
    folder = "/";
  } else if (slash) {
    *slash = '\0';
    folder = scratch_path;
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

// ---- The temporary file, renamed over the target ----

enum class Outcome { kSaved, kFailed, kInPlace };

char temporary[PATH_MAX];

// Removes the temporary file being written, unlocks and closes it.
void DiscardTemporary(int fd) {
  ConsoleHoldTermination(true);
  unlink(temporary);
  ConsoleRemoveOnTermination(nullptr);
  ConsoleHoldTermination(false);
  close(fd);
}

// Makes the temporary file for `path`, locked and named to the console for
// removal on termination; -1 when the folder refuses it.
int MakeTemporary(const char* path) {
  int length = TemporaryName(path, scratch_path);
  if (length == 0) return -1;
  // A Tavin clearing stale files may lock and remove a new one in the moment
  // before its maker locks it; the maker then sees it gone and makes another.
  for (int attempt = 0; attempt < 8; ++attempt) {
    memcpy(temporary, scratch_path, length + 1);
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
  int fd = MakeTemporary(path);
  if (fd < 0) return refused;  // a folder that may not be written, say
  mode_t mode;
  struct stat made;
  bool kept = fstat(fd, &made) == 0;
  if (existing) {
    mode = existing->st_mode & 07777;
    // An ordinary user cannot give a file away: the file is then not ours to replace.
    if (kept && (made.st_uid != existing->st_uid || made.st_gid != existing->st_gid))
      kept = fchown(fd, existing->st_uid, existing->st_gid) == 0;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (!kept || fchmod(fd, mode) != 0) {
    DiscardTemporary(fd);
    return refused;
  }
  if (!WriteAll(fd, bytes, count) || fsync(fd) != 0) {
    DiscardTemporary(fd);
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

// Saves the image to `path`, resolved already, by the way its file calls for.
bool SaveTo(char* path, const unsigned char* bytes, int count) {
  // Whether the target is a device is asked of the kernel, which follows
  // every link, those in /proc that name no path ("pipe:[...]") included;
  // only a regular file, or none, needs the links followed by name.
  struct stat info;
  bool exists = stat(path, &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return false;
  if (exists && S_ISREG(info.st_mode) && IsStandardStream(STDOUT_FILENO, info))
    return SaveAfterOutput(bytes, count);
  if (exists && !S_ISREG(info.st_mode)) return SaveToDevice(path, bytes, count);
  if (!FollowLinks(path)) return false;
  if (!exists) {
    RemoveStaleTemporaries(path);
    return SaveByRename(path, nullptr, bytes, count) == Outcome::kSaved;
  }
  // A file that may not be written is kept, though a rename could replace it.
  if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return false;
  RemoveStaleTemporaries(path);
  if (info.st_nlink > 1 || IsStandardStream(STDIN_FILENO, info))
    return SaveInPlace(path, bytes, count);
  switch (SaveByRename(path, &info, bytes, count)) {
    case Outcome::kSaved:
      return true;
    case Outcome::kFailed:
      return false;
    case Outcome::kInPlace:
      break;
  }
  return SaveInPlace(path, bytes, count);
}

}  // namespace

SectorText ReadSector(int n) {
  n = static_cast<std::int16_t>(n);
  if (!SectorInRange(n)) {
    ReportBadSector(n);
    return SectorText{};
  }
  return disk.sectors[n];
}

void WriteSector(int n, const SectorText& data) {
  n = static_cast<std::int16_t>(n);
  if (!SectorInRange(n)) {
    ReportBadSector(n);
    return;
  }
  disk.sectors[n] = data;
}

bool LoadDisk(const LineText& name) {
  if (!HostPathFromName(name, scratch_path) || !ResolveHostPath(scratch_path, path_buffer)) {
    ReportNotFound(name);
    return false;
  }
  // Only regular files are images; O_NONBLOCK keeps a FIFO swapped in after
  // the check from blocking the open, and fstat then refuses it.
  struct stat info;
  int fd = -1;
  if (stat(path_buffer, &info) == 0 && S_ISREG(info.st_mode))
    fd = open(path_buffer, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    ReportNotFound(name);
    return false;
  }
  bool complete = ReadImage(fd);
  close(fd);
  if (!complete) {
    ConsoleWriteLine(Literal("Read error"));
    return false;
  }
  return true;
}

void SaveDisk(const LineText& name) {
  signal(SIGXFSZ, SIG_IGN);  // an over-large file is a failed write, not the end of the run
  int count = FormatImage();
  bool ok = HostPathFromName(name, scratch_path) && ResolveHostPath(scratch_path, path_buffer) &&
            SaveTo(path_buffer, image_bytes, count);
  if (!ok) ConsoleWriteLine(Literal("Write error"));
}

}  // namespace tavin
