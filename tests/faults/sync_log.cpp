// A log of what makes a SAVE durable, for the fault tests: loaded into the
// built tavin with LD_PRELOAD, it appends one line to the file named by the
// environment variable TAVIN_SYNC_LOG_FILE for each sync and each rename,
// naming the file by its inode, and then does the call:
//
//   sync <device>:<inode>      fsync or fdatasync of an open file or folder
//   rename <device>:<inode>    the file about to be renamed
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Log(const char* what, const struct stat& info) {
  const char* path = getenv("TAVIN_SYNC_LOG_FILE");
  if (path == nullptr) return;
  char line[96];
  int length = snprintf(line, sizeof line, "%s %llu:%llu\n", what,
                        static_cast<unsigned long long>(info.st_dev),
                        static_cast<unsigned long long>(info.st_ino));
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, line, length) < 0) {
    // The test then misses the line and says so.
  }
  close(fd);
}

void LogOpen(const char* what, int fd) {
  struct stat info;
  if (fstat(fd, &info) == 0) Log(what, info);
}

void LogNamed(const char* what, int folder, const char* name) {
  struct stat info;
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0) Log(what, info);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  LogOpen("sync", fd);
  return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  LogOpen("sync", fd);
  return Next<int (*)(int)>("fdatasync")(fd);
}

int rename(const char* from, const char* to) noexcept {
  LogNamed("rename", AT_FDCWD, from);
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  LogNamed("rename", from_folder, from);
  return Next<int (*)(int, const char*, int, const char*)>("renameat")(from_folder, from, to_folder,
                                                                       to);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned int flags) noexcept {
  LogNamed("rename", from_folder, from);
  return Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
      from_folder, from, to_folder, to, flags);
}

}  // extern "C"
