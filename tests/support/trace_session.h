// Test support: a disk as its image shows it, read by the plain rules (a
// file is its entry's clusters joined, as many characters as its length
// says), and a traced session taken apart where it SAVEd its disk into its
// output after each command: what each command was, the disk before and
// after it, and the trace lines under it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "support/text_lines.h"
#include "support/trace_lines.h"

namespace tavin::testing_support {

// ---- The disk, read as its image shows it --------------------------------------------

using Sectors = std::vector<std::string>;  // the 112 lines of an image

// Its first 16 lines, the directory's entries.
inline Sectors DirectoryOf(const Sectors& disk) {
  return Sectors(disk.begin(), disk.begin() + 16);
}

// The name, without the blanks that pad it.
inline std::string NameOf(const std::string& entry) {
  std::string name = entry.substr(0, 8);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// A file DIR lists: "@" not first.
inline bool IsLive(const std::string& entry) {
  return !entry.empty() && entry[0] != '@';
}

inline bool TwoDigits(const std::string& entry, size_t at) {
  return entry.size() >= at + 2 && isdigit(static_cast<unsigned char>(entry[at])) &&
         isdigit(static_cast<unsigned char>(entry[at + 1]));
}

// The length field, or -1 when it is not two digits (every session here
// writes or makes only two digits or "@@").
inline int LengthOf(const std::string& entry) {
  return TwoDigits(entry, 8) ? std::stoi(entry.substr(8, 2)) : -1;
}

inline bool IsDeletedFile(const std::string& entry) {
  return !entry.empty() && entry[0] == '@' && LengthOf(entry) >= 0;
}

// The cluster fields that name a cluster, in their order.
inline std::vector<int> ClustersOf(const std::string& entry) {
  std::vector<int> clusters;
  for (size_t at = 10; at < 16; at += 2)
    if (TwoDigits(entry, at)) clusters.push_back(std::stoi(entry.substr(at, 2)));
  return clusters;
}

inline std::string ClusterText(const Sectors& disk, int c) {
  return disk[16 + 2 * c] + disk[17 + 2 * c];
}

// Where the text of the entry has cluster c: its first character's place in
// the text, or -1 when the text has none of it.
inline int PlaceOf(const std::string& entry, int c) {
  int place = 0;
  for (int field : ClustersOf(entry)) {
    if (field == c) return place < LengthOf(entry) ? place : -1;
    if (field < 48) place += 32;
  }
  return -1;
}

// What TYPE shows of the entry.
inline std::string TextOf(const Sectors& disk, const std::string& entry) {
  std::string joined;
  for (int c : ClustersOf(entry))
    if (c < 48) joined += ClusterText(disk, c);
  return joined.substr(0, std::max(0, std::min<int>(LengthOf(entry), joined.size())));
}

// The slots whose entry has this name.
inline std::vector<int> SlotsNamed(const Sectors& disk, const std::string& name) {
  std::vector<int> slots;
  for (int i = 0; i < 16; ++i)
    if (NameOf(disk[i]) == name) slots.push_back(i);
  return slots;
}

// Whether a cluster field of the entry names cluster c.
inline bool Names(const std::string& entry, int c) {
  std::vector<int> clusters = ClustersOf(entry);
  return std::count(clusters.begin(), clusters.end(), c) > 0;
}

// The directory as one line, for a failure's message.
inline std::string OneLine(const Sectors& disk) {
  std::string directory;
  for (int i = 0; i < 16; ++i) directory += disk[i] + (i < 15 ? "|" : "");
  return directory;
}

// ---- The session taken apart ------------------------------------------------------------

// One command: what was typed, the disk before and after it, and the trace
// lines under it.
struct Step {
  std::string word;                // the command word, in lower case
  std::vector<std::string> names;  // the names after it, upper-cased
  std::string text;                // the text typed after it, if it read one
  Sectors before, after;
  std::vector<std::string> trace;
};

const std::string kSave = "save /dev/stdout";
const std::string kSaved = "TAVIN>" + kSave + "\n";

// The 112 lines of the image SAVE wrote at `at` in `output`; `at` then after it.
inline Sectors ReadImage(const std::string& output, size_t& at) {
  Sectors sectors;
  for (int n = 0; n < 112; ++n) {
    size_t end = output.find("\r\n", at);
    if (end == std::string::npos) break;
    sectors.push_back(output.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(sectors.size(), 112u);
  sectors.resize(112);
  return sectors;
}

inline Step StepOf(const std::string& typed, const std::string& section) {
  Step step;
  std::vector<std::string> words;
  std::string first_line = typed.substr(0, typed.find('\n'));
  for (size_t at = 0; at <= first_line.size();) {
    size_t blank = std::min(first_line.find(' ', at), first_line.size());
    words.push_back(first_line.substr(at, blank - at));
    at = blank + 1;
  }
  step.word = words[0];
  for (size_t k = 1; k < words.size(); ++k) {
    std::string name = words[k].substr(0, 8);
    for (char& c : name) c = static_cast<char>(toupper(c));
    step.names.push_back(name);
  }
  if (typed.find('\n') != std::string::npos &&
      section.find("Введите текст файла:") != std::string::npos)
    step.text = typed.substr(typed.find('\n') + 1).substr(0, 96);
  for (const std::string& line : Lines(section))
    if (IsTraceLine(line)) step.trace.push_back(line);
  return step;
}

// The steps of a session typed as `commands`, each followed by a SAVE to
// standard output, the first command after one too.
inline std::vector<Step> StepsOf(const std::vector<std::string>& commands,
                                 const std::string& output) {
  std::vector<Step> steps;
  size_t at = output.find(kSaved);
  for (size_t k = 0; k < commands.size() && at != std::string::npos; ++k) {
    at += kSaved.size();
    Sectors before = ReadImage(output, at);
    size_t start = output.find("TAVIN>", at);
    size_t end = output.find(kSaved, start);
    if (start == std::string::npos || end == std::string::npos) break;
    Step step = StepOf(commands[k], output.substr(start, end - start));
    step.before = before;
    size_t next = end + kSaved.size();
    step.after = ReadImage(output, next);
    steps.push_back(step);
    at = end;
  }
  EXPECT_EQ(steps.size(), commands.size());
  return steps;
}

}  // namespace tavin::testing_support
