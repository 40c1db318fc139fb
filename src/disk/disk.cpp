// The disk layer: the sector store with range-tested access, and the image
// file that copies all 112 sectors to and from a host text file.
//
// Host files are reached with plain POSIX calls into static buffers, so a LOAD
// or SAVE allocates nothing. Two guarantees shape this file:
//   - LOAD changes the disk in memory only once the image was read to its
//     end: a failed read leaves the disk as it was.
//   - SAVE writes a temporary file beside the target, syncs it and renames it
//     over the target, so the image already there is never lost, whatever
//     fails and whenever the program is killed.
#include "disk/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/console.h"

namespace tavin {

Disk disk;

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
    unsigned char c = name.chars[i];
    unsigned char utf8[kMaxUtf8Bytes];
    int count = PutUtf8(c < 128 ? c : kCp866High[c - 128], utf8);
    if (!AppendPath(path, &used, reinterpret_cast<const char*>(utf8), count)) return false;
  }
  return true;
}

unsigned char FoldCase(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

bool SameIgnoringCase(const char* a, const char* b, int b_length) {
  for (int i = 0; i < b_length; ++i)
    if (a[i] == '\0' || FoldCase(a[i]) != FoldCase(b[i])) return false;
  return a[b_length] == '\0';
}

alignas(8) unsigned char directory_entries[8192];

// In folder `folder` (already a resolved path, "" for the current folder),
// the first entry in byte order whose name equals `component` but for case.
// Writes it to `found`; false when there is none.
bool FindIgnoringCase(const char* folder, const char* component, int length, char* found) {
  int fd = open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool any = false;
  for (;;) {
    ssize_t got = getdents64(fd, directory_entries, sizeof directory_entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      auto* entry = reinterpret_cast<dirent64*>(directory_entries + at);
      at += entry->d_reclen;
      const char* candidate = entry->d_name;
      if (!SameIgnoringCase(candidate, component, length)) continue;
      if (!any || strcmp(candidate, found) < 0) {
        memcpy(found, candidate, length + 1);
        any = true;
      }
    }
  }
  close(fd);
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
// that ends a block early, then each line's CR. An image that fits one block
// (every image SAVE writes, and far longer ones) is read to its end and only
// then cut, straight into the disk; a longer one is cut a block at a time into
// a staging disk, copied over the disk once the image was read to its end.

constexpr long kBlockSize = 65536;

Disk staging;
// Room before a block takes back the start of a line begun in the block
// before; room after it lets a line's 16 characters be copied at once.
unsigned char io_buffer[kSectorLength + kBlockSize + kSectorLength];
unsigned char* const block = io_buffer + kSectorLength;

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
    auto* cr = static_cast<unsigned char*>(memchr(at, kCR, end - at));
    long length = (cr != nullptr ? cr : end) - at;
    memcpy(sector->chars, at, kSectorLength);
    sector->length = static_cast<int>(length < kSectorLength ? length : kSectorLength);
    if (cr == nullptr) {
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

// Sectors the image has no line for read as 16 "@": free slots, unused space.
void FillUnused(const LineCut& cut) {
  constexpr SectorText kUnused = PadOrCut(SectorText{}, kSectorLength, '@');
  for (int n = cut.sector + (cut.in_line ? 1 : 0); n < kSectorCount; ++n)
    cut.into->sectors[n] = kUnused;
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

unsigned char image_bytes[kSectorCount * (kSectorLength + 2)];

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

// Writes the image into a device or other non-regular file that exists, in
// place: there is nothing to rename over it.
bool SaveInPlace(const char* path, const unsigned char* bytes, int count) {
  int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bool ok = WriteAll(fd, bytes, count);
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

int TemporaryBaseLength(const char* base) {
  int length = static_cast<int>(strlen(base));
  int room = NAME_MAX - 1 - static_cast<int>(sizeof kTemporarySuffix - 1);  // 1 for the "."
  return length < room ? length : room;
}

bool SaveByRename(const char* path, const unsigned char* bytes, int count) {
  struct stat existing;
  bool exists = stat(path, &existing) == 0;
  // A file that may not be written is kept, though a rename could replace it.
  if (exists && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return false;
  const char* slash = strrchr(path, '/');
  int folder = slash ? static_cast<int>(slash - path) + 1 : 0;
  int used = 0;
  if (!AppendPath(scratch_path, &used, path, folder) || !AppendPath(scratch_path, &used, ".", 1) ||
      !AppendPath(scratch_path, &used, path + folder, TemporaryBaseLength(path + folder)) ||
      !AppendPath(scratch_path, &used, kTemporarySuffix, sizeof kTemporarySuffix - 1))
    return false;
  static char temporary[PATH_MAX];
  memcpy(temporary, scratch_path, used + 1);
  int fd = mkostemp(temporary, O_CLOEXEC);
  if (fd < 0) return false;
  mode_t mode;
  if (exists) {
    mode = existing.st_mode & 07777;
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      // Not permitted for an ordinary user; the file then keeps our ownership.
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes, count) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary, path) == 0;
  if (!ok) {
    unlink(temporary);
    return false;
  }
  SyncFolderOf(path);  // the new image is complete either way; this makes the rename durable
  return true;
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

void WriteSector(int n, const LineText& data) {
  n = static_cast<std::int16_t>(n);
  if (!SectorInRange(n)) {
    ReportBadSector(n);
    return;
  }
  disk.sectors[n] = Fit<kSectorLength>(data);
}

void LoadDisk(const LineText& name) {
  if (!HostPathFromName(name, scratch_path) || !ResolveHostPath(scratch_path, path_buffer)) {
    ReportNotFound(name);
    return;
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
    return;
  }
  bool complete = ReadImage(fd);
  close(fd);
  if (!complete) ConsoleWriteLine(Literal("Read error"));
}

void SaveDisk(const LineText& name) {
  signal(SIGXFSZ, SIG_IGN);  // an over-large file is a failed write, not the end of the run
  int count = FormatImage();
  bool ok = HostPathFromName(name, scratch_path) && ResolveHostPath(scratch_path, path_buffer);
  if (ok) {
    // Whether the target is a device is asked of the kernel, which follows
    // every link, those in /proc that name no path ("pipe:[...]") included;
    // only a regular file, or none, needs the links followed by name.
    struct stat info;
    if (stat(path_buffer, &info) == 0 && !S_ISREG(info.st_mode))
      ok = !S_ISDIR(info.st_mode) && SaveInPlace(path_buffer, image_bytes, count);
    else
      ok = FollowLinks(path_buffer) && SaveByRename(path_buffer, image_bytes, count);
  }
  if (!ok) ConsoleWriteLine(Literal("Write error"));
}

}  // namespace tavin
