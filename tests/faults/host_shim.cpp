// Host faults for the fault tests, planted into the built tavin with
// LD_PRELOAD. Without its environment variables it changes nothing.
//
//   TAVIN_SHIM_FULL_DISK=reserving   a disk without a free block: no regular
//                                    file grows. A write reaching past a file's
//                                    end writes the part below it (a short
//                                    count) and fails with ENOSPC when there is
//                                    none; fallocate past the end fails with
//                                    ENOSPC, within it succeeds.
//   TAVIN_SHIM_FULL_DISK=unreserving the same on a file system that cannot
//                                    reserve: fallocate fails with EOPNOTSUPP.
//   TAVIN_SHIM_HOLD_RENAME=<fifo>    each rename waits first: it opens the FIFO
//                                    for reading, so the test's open of it for
//                                    writing returns once the rename is held,
//                                    and reads it to its end, so the rename
//                                    goes on once the test closes it.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

const char* FullDisk() {
  return getenv("TAVIN_SHIM_FULL_DISK");
}

// How many of `count` bytes written at `offset` (-1: at the file's own offset)
// fit below the end of regular file `fd`; -1 with ENOSPC when none do.
ssize_t Fitting(int fd, size_t count, off_t offset) {
  struct stat info;
  if (FullDisk() == nullptr || count == 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return static_cast<ssize_t>(count);
  if (offset < 0) offset = (fcntl(fd, F_GETFL) & O_APPEND) ? info.st_size : lseek(fd, 0, SEEK_CUR);
  if (offset >= info.st_size) {
    errno = ENOSPC;
    return -1;
  }
  off_t room = info.st_size - offset;
  return static_cast<ssize_t>(static_cast<off_t>(count) < room ? count : room);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t count) {
  ssize_t fits = Fitting(fd, count, -1);
  if (fits < 0) return -1;
  return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, fits);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  ssize_t fits = Fitting(fd, count, offset);
  if (fits < 0) return -1;
  return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, bytes, fits, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  ssize_t fits = Fitting(fd, count, offset);
  if (fits < 0) return -1;
  return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(fd, bytes, fits, offset);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (const char* full = FullDisk()) {
    struct stat info;
    if (strcmp(full, "unreserving") == 0) {
      errno = EOPNOTSUPP;
      return -1;
    }
    if (fstat(fd, &info) == 0 && offset + length > info.st_size) {
      errno = ENOSPC;
      return -1;
    }
  }
  return Next<int (*)(int, int, off_t, off_t)>("fallocate")(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
  return fallocate(fd, mode, offset, length);
}

int rename(const char* from, const char* to) noexcept {
  if (const char* fifo = getenv("TAVIN_SHIM_HOLD_RENAME")) {
    int held = open(fifo, O_RDONLY | O_CLOEXEC);
    char byte;
    while (held >= 0 && read(held, &byte, 1) > 0) {
    }
    if (held >= 0) close(held);
  }
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

}  // extern "C"
