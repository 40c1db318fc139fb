// Test support for the unit tests: what the console writes while a piece of
// code runs, captured from standard output as the screen would show it
// (UTF-8), and texts made from and compared with std::string.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "support/host_files.h"
#include "text/text.h"

namespace tavin::testing_support {

template <typename Code>
std::string CaptureConsole(Code code) {
  char path[] = "/tmp/tavin-capture-XXXXXX";
  int file = mkstemp(path);
  fflush(stdout);
  ConsoleStop();
  int saved = dup(1);
  dup2(file, 1);
  code();
  ConsoleStop();  // flushes what the console buffered
  dup2(saved, 1);
  close(saved);
  close(file);
  std::string bytes = ReadHostFile(path);
  unlink(path);
  return bytes;
}

// A text from a std::string, for comparing and passing to the modules.
inline LineText T(const std::string& s) {
  return FromBytes<kMaxText>(reinterpret_cast<const unsigned char*>(s.data()),
                             static_cast<int>(s.size()));
}

template <int C>
std::string S(const Text<C>& t) {
  return std::string(reinterpret_cast<const char*>(t.chars), t.length);
}

}  // namespace tavin::testing_support
