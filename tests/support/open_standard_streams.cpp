// Every test program starts with standard input, output and error open,
// whatever started it: a stream left closed would be taken by the first file
// or pipe a test opens, which then goes where the test does not expect.
#include <fcntl.h>

namespace {

const bool kStreamsOpen = [] {
  for (int fd = 0; fd < 3; ++fd)
    if (fcntl(fd, F_GETFD) < 0) open("/dev/null", O_RDWR);  // takes the lowest free number: fd
  return true;
}();

}  // namespace
