// Test support for the exercises: a sheet or a key that tavin --exercise
// printed, read back as a reader reads it. Each part is taken by its words
// and places on the page, so a sheet that a reader could not follow fails
// here; nothing is taken from the code that wrote it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavin::testing_support {

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

inline std::string WithoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The first `columns` characters of UTF-8 text and the rest.
inline std::pair<std::string, std::string> SplitAtColumn(const std::string& line, int columns) {
  size_t at = 0;
  for (int seen = 0; at < line.size(); ++at) {
    if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
    if (seen++ == columns) break;
  }
  return {line.substr(0, at), line.substr(at)};
}

// `line` without its first `indent` characters, which must be blanks.
inline std::string Dedent(const std::string& line, size_t indent) {
  EXPECT_EQ(line.substr(0, indent), std::string(indent, ' ')) << line;
  return line.size() >= indent ? line.substr(indent) : std::string();
}

inline std::vector<std::string> Dedent(const std::vector<std::string>& lines, size_t indent) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(Dedent(line, indent));
  return out;
}

// The number `text` begins with at `*at`, its digits passed; -1 when it has
// none.
inline long long NumberAt(const std::string& text, size_t* at) {
  size_t start = *at;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && *at - start < 12) ++*at;
  return *at == start ? -1 : std::stoll(text.substr(start, *at - start));
}

// Whether `text` is `before`, a number, and `after`; the number in *number.
inline bool NumberBetween(const std::string& text, const std::string& before,
                          const std::string& after, long long* number) {
  if (!StartsWith(text, before)) return false;
  size_t at = before.size();
  *number = NumberAt(text, &at);
  return *number >= 0 && text.substr(at) == after;
}

inline bool NumberBetween(const std::string& text, const std::string& before,
                          const std::string& after, int* number) {
  long long value = -1;
  bool found = NumberBetween(text, before, after, &value) && value <= 1000000;
  *number = static_cast<int>(value);
  return found;
}

// What follows `mark` in `text` up to `end`; false when either is missing.
inline bool Between(const std::string& text, const std::string& mark, const std::string& end,
                    std::string* found) {
  size_t start = text.find(mark);
  if (start == std::string::npos) return false;
  start += mark.size();
  size_t stop = text.find(end, start);
  if (stop == std::string::npos) return false;
  *found = text.substr(start, stop - start);
  return true;
}

// The lines after the first, each without its leading blanks, joined by one
// blank: a paragraph broken at blanks, read whole.
inline std::string Joined(const std::vector<std::string>& lines, size_t from = 0) {
  std::string joined;
  for (size_t i = from; i < lines.size(); ++i) {
    std::string part = lines[i];
    part.erase(0, part.find_first_not_of(' '));
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return joined;
}

// The blocks of the text between empty lines.
inline std::vector<std::vector<std::string>> Blocks(const std::string& text) {
  std::vector<std::vector<std::string>> blocks(1);
  for (const std::string& line : SplitLines(text)) {
    if (line.empty()) {
      if (!blocks.back().empty()) blocks.emplace_back();
      continue;
    }
    blocks.back().push_back(line);
  }
  if (blocks.back().empty()) blocks.pop_back();
  return blocks;
}

// ---- The sheet ----------------------------------------------------------------------

enum class Kind { kListing, kFree, kType, kMessages, kCommand };

struct Question {
  Kind kind = Kind::kListing;
  int step = 0;
  std::string name;                        // kType: the file
  std::vector<std::string> before, after;  // kCommand: the two listings shown
  std::string type_name;                   // kCommand: what TYPE of which file showed after it
  std::vector<std::string> type_shown;     // its lines as printed, the written-out line too
  std::string free_shown;                  // kCommand: the clusters shown free after it
  std::vector<std::string> answer;         // the answer block, "Answer:" line first
  std::string answer_text;                 // what follows "Answer:", its lines joined
};

struct Step {
  std::string command;  // empty for the step left out
  std::vector<std::string> text;
  bool left_out = false;
};

struct Sheet {
  bool key = false;
  long long seed = -1;
  int level = 0;
  std::vector<std::string> setup;  // the lines typed
  std::string disk_command;        // "tavin --exercise 42 --disk FILE"
  std::vector<std::string> listing;
  std::vector<Step> steps;  // steps[0] unused
  std::vector<Question> questions;
  std::vector<std::string> tip;
};

// A numbered line: "12. rest"; -1 when it is not one.
inline int Numbered(const std::string& line, std::string* rest) {
  size_t at = 0;
  int number = static_cast<int>(NumberAt(line, &at));
  if (number < 0 || line.compare(at, 2, ". ") != 0) return -1;
  *rest = line.substr(at + 2);
  return number;
}

inline bool ParseQuestion(const std::string& text, Question& question) {
  const std::string type = "What does TYPE ";
  const std::string type_end = "? All of the file's own text, part of it, or another file's?";
  if (NumberBetween(text, "What does XDIR show after step ", "?", &question.step)) {
    question.kind = Kind::kListing;
  } else if (NumberBetween(text, "Which clusters does the cluster-use table hold free after step ",
                           "?", &question.step)) {
    question.kind = Kind::kFree;
  } else if (text == "Which steps were refused with a message, and what did each print?") {
    question.kind = Kind::kMessages;
  } else if (NumberBetween(text, "Step ",
                           " is left out of the history. It printed nothing. XDIR before it and "
                           "after it:",
                           &question.step)) {
    question.kind = Kind::kCommand;
  } else if (StartsWith(text, type) && text.find(" show after step ") != std::string::npos) {
    size_t name_end = text.find(" show after step ");
    question.kind = Kind::kType;
    question.name = text.substr(type.size(), name_end - type.size());
    return NumberBetween(text.substr(name_end), " show after step ", type_end, &question.step);
  } else {
    return false;
  }
  return true;
}

// The title: "Tavin exercise 42 (level 2)", the key's after "Answer key: ".
inline void ParseTitle(const std::vector<std::string>& block, Sheet& sheet) {
  ASSERT_EQ(block.size(), 1u) << "the title alone, and no command that prints the answers";
  std::string title = block[0];
  sheet.key = StartsWith(title, "Answer key: ");
  if (sheet.key) title = title.substr(12);
  size_t at = 15;
  EXPECT_TRUE(StartsWith(title, "Tavin exercise ")) << title;
  sheet.seed = NumberAt(title, &at);
  EXPECT_TRUE(NumberBetween(title.substr(at), " (level ", ")", &sheet.level)) << title;
}

// The history: each step under "Step N:", its lines from the first column.
inline void ParseHistory(const std::vector<std::string>& block, Sheet& sheet) {
  sheet.steps.emplace_back();
  for (size_t i = 0; i < block.size(); ++i) {
    int number = -1;
    std::string line = block[i];
    if (NumberBetween(line, "Step ", ":", &number)) {
      EXPECT_EQ(number, static_cast<int>(sheet.steps.size())) << line;
      EXPECT_LT(i + 1, block.size()) << "a command under " << line;
      if (i + 1 >= block.size()) return;
      Step step{block[++i], {}, false};
      if (StartsWith(step.command, "CREATE ") || StartsWith(step.command, "CHANGE "))
        if (i + 1 < block.size()) step.text.push_back(block[++i]);
      sheet.steps.push_back(step);
    } else if (StartsWith(line, "Step ") &&
               line.find(": left out; question ") != std::string::npos) {
      sheet.steps.push_back(Step{"", {}, true});
    } else {
      ADD_FAILURE() << "not a step: " << line;
    }
  }
}

// A block of the question on the step left out.
inline void ParseLeftOutPart(const std::vector<std::string>& block, Question& question) {
  if (StartsWith(block[0], "     Before")) {
    for (size_t i = 1; i < block.size(); ++i) {
      auto [left, right] = SplitAtColumn(Dedent(block[i], 5), 26);
      left = WithoutTrailingBlanks(left);
      if (!left.empty()) question.before.push_back(left);
      if (!right.empty()) question.after.push_back(right);
    }
  } else if (StartsWith(block[0], "   After it, TYPE ")) {
    question.type_name = block[0].substr(18, block[0].size() - 18 - 8);
    EXPECT_EQ(block[0], "   After it, TYPE " + question.type_name + " showed:");
    question.type_shown.assign(block.begin() + 1, block.end());
  } else if (StartsWith(block[0], "   After it, the cluster-use table held free: ")) {
    question.free_shown =
        Joined(block).substr(std::string("After it, the cluster-use table held free: ").size());
  } else {
    EXPECT_EQ(block[0], "   Which command was step " + std::to_string(question.step) + "?");
  }
}

// Reads a sheet or a key back; a failure says where it broke.
inline Sheet ParseSheet(const std::string& output) {
  Sheet sheet;
  auto blocks = Blocks(output);
  EXPECT_GE(blocks.size(), 10u);
  if (blocks.size() < 10) return sheet;
  ParseTitle(blocks[0], sheet);
  EXPECT_EQ(blocks[1][0], "Setup");
  sheet.setup = blocks[2];
  std::string disk = Joined(blocks[3]);
  EXPECT_TRUE(Between(disk, "Or skip the typing: ", " writes the disk these lines make",
                      &sheet.disk_command))
      << disk;
  EXPECT_EQ(blocks[4], std::vector<std::string>{"XDIR then shows:"});
  sheet.listing = Dedent(blocks[5], 4);
  EXPECT_EQ(blocks[6][0], "History");
  ParseHistory(blocks[7], sheet);
  EXPECT_EQ(blocks[8][0], "Questions");
  blocks[8].erase(blocks[8].begin(), blocks[8].begin() + 2);
  for (size_t b = 8; b < blocks.size(); ++b) {
    const auto& block = blocks[b];
    std::string text;
    if (int number = Numbered(block[0], &text); number >= 0) {
      EXPECT_EQ(number, static_cast<int>(sheet.questions.size()) + 1);
      Question question;
      if (block.size() > 1) text += " " + Joined(block, 1);
      EXPECT_TRUE(ParseQuestion(text, question)) << text;
      sheet.questions.push_back(question);
    } else if (StartsWith(block[0], "   Answer:")) {
      EXPECT_TRUE(sheet.key) << "no answer on the student's sheet: " << block[0];
      if (sheet.questions.empty()) continue;
      Question& question = sheet.questions.back();
      question.answer = block;
      question.answer_text = Joined(block).substr(7);
      question.answer_text.erase(0, question.answer_text.find_first_not_of(' '));
    } else if (!sheet.questions.empty() && StartsWith(block[0], "   ") &&
               sheet.questions.back().kind == Kind::kCommand) {
      ParseLeftOutPart(block, sheet.questions.back());
    } else {
      EXPECT_EQ(b, blocks.size() - 1) << "not a part of a question: " << block[0];
      EXPECT_TRUE(StartsWith(block[0], "To check an answer,")) << block[0];
      sheet.tip = block;
    }
  }
  return sheet;
}

// The student's sheet the key is made from: its title without "Answer key: ",
// and in place of each answer room to write one, two empty lines.
inline std::string SheetOfKey(const std::string& key) {
  std::vector<std::string> lines = SplitLines(key);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0 && StartsWith(lines[0], "Answer key: ")) lines[0] = lines[0].substr(12);
    if (StartsWith(lines[i], "   Answer:")) {
      while (i + 1 < lines.size() && !lines[i + 1].empty()) ++i;
      out += "\n";  // the empty line before it stays, and one more
      continue;
    }
    out += lines[i] + "\n";
  }
  return out;
}

}  // namespace tavin::testing_support
