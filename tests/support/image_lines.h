// Test support: the image line rules written out plainly, a byte at a time,
// as the reference LOAD's line cutter is held to. The session fuzz target,
// its replay and the unit tests of the cutter all compare with it.
//
// The first CR or LF before any Ctrl-Z tells the line ends. Of CR ends (every
// image SAVE writes), each line goes up to a CR, taking one LF right after
// it; of LF ends, up to an LF or such a CR. At most 112 lines, each cut to 16
// characters; a Ctrl-Z or the end of the bytes ends the image; the sectors it
// has no line for are 16 "@".
#pragma once

#include <cstddef>
#include <string>

#include "disk/disk.h"

namespace tavin::testing_support {

inline Disk ImageLines(const unsigned char* bytes, size_t count) {
  constexpr unsigned char kCR = 13, kLF = 10, kCtrlZ = 26;
  bool lf_ends = false;
  for (size_t i = 0; i < count && bytes[i] != kCtrlZ; ++i) {
    if (bytes[i] == kCR || bytes[i] == kLF) {
      lf_ends = bytes[i] == kLF;
      break;
    }
  }
  Disk out = BlankDisk();
  size_t i = 0;
  for (int s = 0; s < kSectorCount; ++s) {
    if (i >= count || bytes[i] == kCtrlZ) break;
    SectorText line;
    for (; i < count && bytes[i] != kCR && !(lf_ends && bytes[i] == kLF) && bytes[i] != kCtrlZ; ++i)
      if (line.length < kSectorLength) line.chars[line.length++] = bytes[i];
    if (i < count && bytes[i] == kCR) {
      ++i;
      if (i < count && bytes[i] == kLF) ++i;
    } else if (i < count && bytes[i] == kLF) {
      ++i;
    }
    out.sectors[s] = line;
  }
  return out;
}

inline Disk ImageLines(const std::string& bytes) {
  return ImageLines(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace tavin::testing_support
