// Test support: disk images as SAVE writes them, made by the tests.
#pragma once

#include <string>
#include <vector>

namespace tavin::testing_support {

// A sector nothing uses, as an image line: 16 "@".
inline const std::string kFreeSector(16, '@');

// An image as SAVE writes it: the sectors given, then lines of 16 "@" up to
// 112, each line ended by CR LF.
inline std::string Image(const std::vector<std::string>& sectors) {
  std::string bytes;
  for (size_t i = 0; i < 112; ++i)
    bytes += (i < sectors.size() ? sectors[i] : kFreeSector) + "\r\n";
  return bytes;
}

// A small disk with three files: A (5 characters), B (40, two clusters) and a
// deleted C.
inline std::string SampleImage() {
  std::vector<std::string> s = {"A       0500----", "B       400102--", "@       0503----"};
  s.resize(16, kFreeSector);
  s.push_back("HELLO@@@@@@@@@@@");
  s.push_back(kFreeSector);
  s.push_back("Forty characters");
  s.push_back(" make two cluste");
  s.push_back("rs, this is the ");
  s.push_back("rest@@@@@@@@@@@@");
  s.push_back("deleted text@@@@");
  s.push_back(kFreeSector);
  return Image(s);
}

}  // namespace tavin::testing_support
