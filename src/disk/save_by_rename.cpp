// The temporary file renamed over the target: SAVE's way wherever the file
// stays the same file so (host_files.h), with the temporary files of a Tavin
// that was killed cleared first, and the target's extended attributes kept.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "disk/host_files.h"

namespace tavin {

namespace {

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

}  // namespace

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

RenameOutcome SaveByRename(const char* path, const struct stat* existing,
                           const unsigned char* bytes, int count) {
  RenameOutcome refused = existing ? RenameOutcome::kInPlace : RenameOutcome::kFailed;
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
    return RenameOutcome::kFailed;
  }
  ConsoleHoldTermination(true);
  bool renamed = rename(temporary, path) == 0;  // EBUSY on a mount point, EXDEV across mounts
  if (!renamed) unlink(temporary);
  ConsoleRemoveOnTermination(nullptr);
  ConsoleHoldTermination(false);
  close(fd);  // synced already; this gives up the lock
  if (!renamed) return refused;
  SyncFolderOf(path);  // the new image is complete either way; this makes the rename durable
  return RenameOutcome::kSaved;
}

}  // namespace tavin
