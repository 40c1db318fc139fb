// An image written to a new host file: for a disk handed out to be loaded
// (tavin --exercise --disk), where replacing a file would lose someone's
// work. The file is created with O_EXCL, so the test for a file already there
// and the making of the new one are one step that nothing can come between,
// and no link is followed. The bytes are the ones SAVE writes (image.cpp).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "console/console.h"
#include "disk/disk.h"
#include "disk/image.h"

namespace tavin {

namespace {

unsigned char new_image_bytes[kMaxImageBytes];

// Writes all `count` bytes; 0, or the error: ENOSPC where the host took
// fewer and gave no reason.
int WriteWhole(int fd, const unsigned char* bytes, int count) {
  while (count > 0) {
    ssize_t put = write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    bytes += put;
    count -= static_cast<int>(put);
  }
  return 0;
}

}  // namespace

int SaveDiskToNewFile(const char* path) {
  signal(SIGXFSZ, SIG_IGN);  // an over-large file is a failed write, not the end of the run
  int count = FormatImage(simulated_disk, new_image_bytes);
  // A termination between the making and the last byte removes the file.
  ConsoleHoldTermination(true);
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) ConsoleRemoveOnTermination(path);
  ConsoleHoldTermination(false);
  if (fd < 0) return error;
  error = WriteWhole(fd, new_image_bytes, count);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) unlink(path);
  ConsoleRemoveOnTermination(nullptr);
  return error;
}

}  // namespace tavin
