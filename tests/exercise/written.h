// Test support for the exercises: answers as the key writes them for
// paper, and the verdict on a file brought back, worked out from what TYPE
// showed of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exercise/sheet.h"

namespace tavin::testing_support {

// How much of its own text a file shows, cluster by cluster.
inline std::string Verdict(const std::string& own, const std::string& shown) {
  EXPECT_EQ(own.size(), shown.size()) << "UNERASE brings back the length";
  size_t pieces = 0, kept = 0;
  for (size_t at = 0; at < own.size(); at += 32, ++pieces)
    if (own.substr(at, 32) == shown.substr(at, 32)) ++kept;
  if (kept == pieces) return "all of its own text:";
  if (kept == 0) return "none of its own text; all of it is another file's:";
  return "part of its own text; the rest is another file's:";
}

// What TYPE showed, as the sheet prints it: the text, and where a run of 4
// or more "@" or a blank at either end is hard to copy, "that is: " and the
// text with each such run as "[12 @]" and each such blank as "[blank]".
inline void CheckTypeShown(const std::vector<std::string>& block, const std::string& shown,
                           int& written) {
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(Dedent(block[0], 5), shown);
  bool hard = shown.find("@@@@") != std::string::npos ||
              (!shown.empty() && (shown.front() == ' ' || shown.back() == ' '));
  EXPECT_EQ(block.size() > 1, hard) << shown;
  if (block.size() < 2) return;
  ++written;
  std::string out;
  EXPECT_TRUE(StartsWith(block[1], "     that is: ")) << block[1];
  for (size_t i = 1; i < block.size(); ++i) out += (i > 1 ? " " : "") + block[i].substr(14);
  std::string expanded;
  for (size_t at = 0; at < out.size();) {
    long long count = -1;
    size_t close = out.find(']', at);
    if (out.compare(at, 7, "[blank]") == 0) {
      expanded += ' ';
      EXPECT_TRUE(at == 0 || close + 1 == out.size()) << "a blank at an end only: " << out;
      at += 7;
    } else if (out[at] == '[' && close != std::string::npos &&
               NumberBetween(out.substr(at, close - at + 1), "[", " @]", &count)) {
      EXPECT_GE(count, 4) << out;
      expanded += std::string(count, '@');
      at = close + 1;
    } else {
      expanded += out[at++];
    }
  }
  EXPECT_EQ(expanded, shown) << "written out: " << out;
}

// A refusal as the answer gives it: the name without its padding blanks, and
// its meaning.
inline std::string AsAnswered(const std::string& message) {
  std::string name, shown = message;
  size_t open = message.find('"'), close = message.rfind('"');
  if (open != std::string::npos && close > open) {
    name = WithoutTrailingBlanks(message.substr(open + 1, close - open - 1));
    shown = message.substr(0, open + 1) + name + message.substr(close);
  }
  if (message.find("не найден") != std::string::npos)
    return shown + " (file \"" + name + "\" not found)";
  if (message.find("уже существует") != std::string::npos)
    return shown + " (file \"" + name + "\" already exists)";
  if (message == "Нет места на диске!") return shown + " (no room on the disk)";
  if (message == "Too many files!") return shown + " (no free slot in the directory)";
  return shown;
}

}  // namespace tavin::testing_support
