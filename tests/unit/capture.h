// Test support: what the console writes while a piece of code runs, captured
// from standard output as the screen would show it (UTF-8).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "console/console.h"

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
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  unlink(path);
  return bytes.str();
}

// A fresh folder for host files, removed at the end of the test.
struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/tavin-test-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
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
