// A heap-allocation counter for the allocation test, loaded into the built
// tavin with LD_PRELOAD: every malloc, calloc, realloc and aligned allocation is
// counted (operator new comes here through malloc) and handed to glibc. At
// exit the count is written, in decimal, to the file named by the environment
// variable TAVIN_ALLOC_COUNT_FILE.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

unsigned long allocations = 0;

__attribute__((destructor)) void WriteCount() {
  const char* path = getenv("TAVIN_ALLOC_COUNT_FILE");
  if (path == nullptr) return;
  char digits[24];
  int at = sizeof digits;
  unsigned long n = allocations;
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, digits + at, sizeof digits - at) < 0) {
    // The test then finds no count and says so.
  }
  close(fd);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  ++allocations;
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  ++allocations;
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  ++allocations;
  return __libc_realloc(block, size);
}

void free(void* block) {
  __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
  ++allocations;
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  ++allocations;
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
  ++allocations;
  *block = __libc_memalign(alignment, size);
  return *block != nullptr ? 0 : ENOMEM;
}

}  // extern "C"
