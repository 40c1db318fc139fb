// Test support: what a program wrote, taken apart as a reader of the screen
// would: its lines, and the columns a line of UTF-8 takes.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tavin::testing_support {

// The lines of `text`, without their line ends; a last line without one
// counts too.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The columns a line of UTF-8 takes: its characters, every byte but those
// that continue one (each character takes one column on Tavin's screen).
inline int Columns(const std::string& line) {
  int columns = 0;
  for (unsigned char c : line)
    if ((c & 0xC0) != 0x80) ++columns;
  return columns;
}

}  // namespace tavin::testing_support
