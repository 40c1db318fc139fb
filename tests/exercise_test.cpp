// Exercises against the built tavin. For each of 1,000 seeds the exercise
// `tavin --exercise SEED --answers` prints is read back as a reader would
// read it, and each of its answers is checked by typing into tavin, in an
// empty folder, the setup, the history up to the question's step and the
// question's command:
//
//   XDIR after step k      XDIR typed after step k prints the answer
//   TYPE after step k      TYPE of the file named prints the answer's text
//   the refusals           each step prints exactly the messages listed for it
//   the step left out      the answer's command, typed as that step, leaves
//                          XDIR before it and after it as the question shows
//   free after step k      files of one character created after step k (each
//                          hidden at once by a REN to "@...", which keeps the
//                          table as it is) take exactly the clusters listed,
//                          lowest first, and then there is no room
//
// One tavin run a seed checks all but the free clusters, whose files change
// the disk: they get one run each. Besides: the exercise without --answers is
// the same text without the answer blocks, every line fits 80 columns, and
// nothing is written to the folder. The seeds are split into shards, so that
// CTest runs them side by side.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/run.h"
#include "support/terminal.h"
#include "support/text_lines.h"

namespace {

using namespace tavin::testing_support;

constexpr int kSeeds = 1000;
constexpr int kShards = 10;
constexpr int kSeedsPerShard = kSeeds / kShards;
constexpr int kWidth = 80;

// The i-th seed: spread over the whole range, 0 among them.
std::uint32_t SeedNumber(int i) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) * 2654435761u);
}

std::vector<std::string> SplitLines(const std::string& text) {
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

// The first `columns` characters of UTF-8 text and the rest.
std::pair<std::string, std::string> SplitAtColumn(const std::string& line, int columns) {
  size_t at = 0;
  for (int seen = 0; at < line.size(); ++at) {
    if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
    if (seen++ == columns) break;
  }
  return {line.substr(0, at), line.substr(at)};
}

std::string WithoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// `line` without its first `indent` characters, which must be blanks.
std::string Dedent(const std::string& line, size_t indent) {
  EXPECT_EQ(line.substr(0, indent), std::string(indent, ' ')) << line;
  return line.size() >= indent ? line.substr(indent) : std::string();
}

std::vector<std::string> Dedent(const std::vector<std::string>& lines, size_t indent) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(Dedent(line, indent));
  return out;
}

// The number `text` begins with at `*at`, its digits passed; -1 when it has
// none.
long long NumberAt(const std::string& text, size_t* at) {
  size_t start = *at;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && *at - start < 12) ++*at;
  return *at == start ? -1 : std::stoll(text.substr(start, *at - start));
}

// Whether `text` is `before`, a number, and `after`; the number in *number.
bool NumberBetween(const std::string& text, const std::string& before, const std::string& after,
                   long long* number) {
  if (text.rfind(before, 0) != 0) return false;
  size_t at = before.size();
  *number = NumberAt(text, &at);
  return *number >= 0 && text.substr(at) == after;
}

bool NumberBetween(const std::string& text, const std::string& before, const std::string& after,
                   int* number) {
  long long value = -1;
  bool found = NumberBetween(text, before, after, &value) && value <= 1000000;
  *number = static_cast<int>(value);
  return found;
}

// A numbered line: "12. rest", after blanks when `blanks`; -1 when it is not one.
int Numbered(const std::string& line, bool blanks, std::string* rest) {
  size_t at = blanks ? line.find_first_not_of(' ') : 0;
  if (at == std::string::npos) return -1;
  int number = static_cast<int>(NumberAt(line, &at));
  if (number < 0 || line.compare(at, 2, ". ") != 0) return -1;
  *rest = line.substr(at + 2);
  return number;
}

// What follows `mark` in `text` up to `end`; false when either is missing.
bool Between(const std::string& text, const std::string& mark, const std::string& end,
             std::string* found) {
  size_t start = text.find(mark);
  if (start == std::string::npos) return false;
  start += mark.size();
  size_t stop = text.find(end, start);
  if (stop == std::string::npos) return false;
  *found = text.substr(start, stop - start);
  return true;
}

// ---- The exercise as a reader reads it ---------------------------------------------

enum class Kind { kListing, kFree, kType, kMessages, kCommand };

struct Question {
  Kind kind;
  int step = 0;
  std::string name;                        // kType: the file
  std::vector<std::string> before, after;  // kCommand: the two listings shown
  std::vector<std::string> answer;         // the answer block, "Answer:" line first
  std::string answer_text;                 // what follows "Answer:", its lines joined
};

struct Step {
  std::string command;  // empty for the step left out
  std::vector<std::string> text;
};

struct Exercise {
  std::vector<std::string> setup;  // the lines typed
  std::vector<std::string> listing;
  std::vector<Step> steps;  // steps[0] unused
  std::vector<Question> questions;
};

// The blocks of the text between empty lines.
std::vector<std::vector<std::string>> Blocks(const std::string& text) {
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

std::string Joined(const std::vector<std::string>& lines, size_t from) {
  std::string joined;
  for (size_t i = from; i < lines.size(); ++i) {
    std::string part = lines[i];
    part.erase(0, part.find_first_not_of(' '));
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return joined;
}

bool ParseQuestion(const std::string& text, Question& question) {
  question = Question{};
  const std::string type = "What does TYPE ";
  const std::string type_end = "? All of the file's own text, part of it, or another file's?";
  if (NumberBetween(text, "What does XDIR show after step ", "?", &question.step)) {
    question.kind = Kind::kListing;
  } else if (NumberBetween(text, "Which clusters does the cluster-use table hold free after step ",
                           "?", &question.step)) {
    question.kind = Kind::kFree;
  } else if (text == "Which steps were refused with a message, and what did each print?") {
    question.kind = Kind::kMessages;
  } else if (NumberBetween(
                 text, "Step ",
                 " is left out of the history. XDIR before it and after it:", &question.step)) {
    question.kind = Kind::kCommand;
  } else if (text.rfind(type, 0) == 0 && text.find(" show after step ") != std::string::npos) {
    size_t name_end = text.find(" show after step ");
    question.kind = Kind::kType;
    question.name = text.substr(type.size(), name_end - type.size());
    return NumberBetween(text.substr(name_end), " show after step ", type_end, &question.step);
  } else {
    return false;
  }
  return true;
}

// Reads the exercise back; a failure says where it broke.
Exercise Parse(const std::string& output, std::uint32_t seed, bool answers) {
  Exercise exercise;
  auto blocks = Blocks(output);
  EXPECT_GE(blocks.size(), 9u);
  if (blocks.size() < 9) return exercise;
  std::string number = std::to_string(seed);
  EXPECT_EQ(blocks[0],
            (std::vector<std::string>{"Tavin exercise " + number,
                                      "Its answers: tavin --exercise " + number + " --answers"}));
  EXPECT_EQ(blocks[1][0], "Setup");
  exercise.setup = Dedent(blocks[2], 4);
  EXPECT_EQ(blocks[3], std::vector<std::string>{"XDIR then shows:"});
  exercise.listing = Dedent(blocks[4], 4);
  EXPECT_EQ(blocks[5][0], "History");
  exercise.steps.emplace_back();
  for (const std::string& line : blocks[6]) {
    std::string command;
    if (line.substr(0, 6) == "      ") {
      EXPECT_GT(exercise.steps.size(), 1u);
      exercise.steps.back().text.push_back(line.substr(6));
    } else if (int number = Numbered(line, true, &command); number >= 0) {
      EXPECT_EQ(number, static_cast<int>(exercise.steps.size())) << line;
      exercise.steps.push_back({command.substr(0, 1) == "?" ? std::string() : command, {}});
    } else {
      ADD_FAILURE() << "not a step: " << line;
    }
  }
  // The questions: from the block under the heading to the closing note.
  size_t b = 7;
  EXPECT_EQ(blocks[b][0], "Questions");
  blocks[b].erase(blocks[b].begin(), blocks[b].begin() + 2);
  for (; b < blocks.size(); ++b) {
    const auto& block = blocks[b];
    std::string text;
    if (int number = Numbered(block[0], false, &text); number >= 0) {
      EXPECT_EQ(number, static_cast<int>(exercise.questions.size()) + 1);
      Question question;
      if (block.size() > 1) text += " " + Joined(block, 1);
      EXPECT_TRUE(ParseQuestion(text, question)) << text;
      exercise.questions.push_back(question);
    } else if (block[0].rfind("   Answer:", 0) == 0) {
      EXPECT_TRUE(answers) << block[0];
      if (exercise.questions.empty()) continue;
      Question& question = exercise.questions.back();
      question.answer = block;
      question.answer_text = block[0].substr(10);
      question.answer_text.erase(0, question.answer_text.find_first_not_of(' '));
      std::string rest = Joined(block, 1);
      if (question.kind == Kind::kFree && !rest.empty()) question.answer_text += " " + rest;
    } else if (block[0].rfind("     Before", 0) == 0) {
      Question& question = exercise.questions.back();
      EXPECT_EQ(question.kind, Kind::kCommand);
      for (size_t i = 1; i < block.size(); ++i) {
        auto [left, right] = SplitAtColumn(Dedent(block[i], 5), 26);
        left = WithoutTrailingBlanks(left);
        if (!left.empty()) question.before.push_back(left);
        if (!right.empty()) question.after.push_back(right);
      }
    } else if (block[0].rfind("   Which command was step ", 0) == 0) {
      EXPECT_EQ(block[0], "   Which command was step " +
                              std::to_string(exercise.questions.back().step) + "?");
    } else {
      EXPECT_EQ(b, blocks.size() - 1) << "not a part of a question: " << block[0];
      EXPECT_EQ(block[0].rfind("To check an answer,", 0), 0u) << block[0];
    }
  }
  return exercise;
}

// ---- Typing it into tavin ------------------------------------------------------------

// A session typed into tavin: its input, and for each command line (not a
// text typed for one) what it is there for.
struct Session {
  std::string input;
  std::vector<std::string> purposes;
};

void Type(Session& session, const std::string& line, const std::string& purpose) {
  session.input += line + "\n";
  session.purposes.push_back(purpose);
}

void TypeText(Session& session, const std::string& text) {
  session.input += text + "\n";
}

void TypeSetup(Session& session, const Exercise& exercise) {
  for (size_t i = 0; i < exercise.setup.size(); ++i) {
    const std::string& line = exercise.setup[i];
    Type(session, line, "setup");
    bool asks_text = line.rfind("CREATE ", 0) == 0 || line.rfind("CHANGE ", 0) == 0;
    if (asks_text && i + 1 < exercise.setup.size()) TypeText(session, exercise.setup[++i]);
  }
}

void TypeStep(Session& session, const Step& step, int k) {
  Type(session, step.command, "step " + std::to_string(k));
  for (const std::string& text : step.text) TypeText(session, text);
}

// The output of each command line typed, by its purpose: the screen cut at
// each prompt, the echo of the line and the empty line after each command
// taken off.
std::multimap<std::string, std::vector<std::string>> Outputs(const Session& session,
                                                             const std::string& screen) {
  std::vector<std::string> chunks;
  for (size_t at = screen.find("TAVIN>"); at != std::string::npos;) {
    size_t next = screen.find("TAVIN>", at + 6);
    chunks.push_back(screen.substr(at + 6, next == std::string::npos ? next : next - at - 6));
    at = next;
  }
  std::multimap<std::string, std::vector<std::string>> outputs;
  EXPECT_EQ(chunks.size(), session.purposes.size() + 1) << "every line and the last, empty one";
  for (size_t i = 0; i < session.purposes.size() && i < chunks.size(); ++i) {
    std::string chunk = chunks[i];
    chunk.erase(0, chunk.find('\n') + 1);
    EXPECT_TRUE(!chunk.empty() && chunk.back() == '\n') << chunk;
    if (!chunk.empty()) chunk.pop_back();
    outputs.emplace(session.purposes[i], SplitLines(chunk));
  }
  return outputs;
}

const std::vector<std::string>& OutputFor(
    const std::multimap<std::string, std::vector<std::string>>& outputs,
    const std::string& purpose) {
  static const std::vector<std::string> none;
  auto found = outputs.find(purpose);
  EXPECT_NE(found, outputs.end()) << purpose;
  return found == outputs.end() ? none : found->second;
}

Result RunIn(const TempFolder& folder, const std::string& input,
             const std::vector<std::string>& arguments = {}) {
  Result run = RunTavin(folder.path, input, nullptr, arguments);
  EXPECT_TRUE(run.exited(0)) << run.status;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Listing(folder.path), std::vector<std::string>{}) << "nothing is written";
  return run;
}

const std::vector<std::string> kMessageMarks = {
    "не найден", "уже существует", "Нет места на диске!", "Too many files!", "Оставлены первые"};

bool IsMessage(const std::string& line) {
  for (const std::string& mark : kMessageMarks)
    if (line.find(mark) != std::string::npos) return true;
  return false;
}

// "2, 3 and 9 to 47 (41 clusters)." as the clusters it names.
std::vector<int> ListedClusters(const std::string& answer) {
  std::vector<int> clusters;
  if (answer.rfind("none", 0) == 0) return clusters;
  std::string list = answer.substr(0, answer.find(" ("));
  for (size_t at = 0; at < list.size();) {
    int from = static_cast<int>(NumberAt(list, &at));
    int to = from;
    if (list.compare(at, 4, " to ") == 0) {
      at += 4;
      to = static_cast<int>(NumberAt(list, &at));
    }
    EXPECT_GE(from, 0) << list;
    if (from < 0) break;
    for (int c = from; c <= to; ++c) clusters.push_back(c);
    if (list.compare(at, 2, ", ") == 0) at += 2;
    if (list.compare(at, 5, " and ") == 0) at += 5;
  }
  int count = -1;
  std::string tail = answer.substr(answer.find(" (") == std::string::npos ? 0 : answer.find(" ("));
  EXPECT_TRUE(
      NumberBetween(tail, " (", clusters.size() == 1 ? " cluster)." : " clusters).", &count))
      << answer;
  EXPECT_EQ(count, static_cast<int>(clusters.size())) << answer;
  return clusters;
}

// The clusters that files of one character take, one after another, after
// the setup and the steps up to k; each is renamed to "@..." at once, which
// frees its slot and leaves the table as it is.
std::vector<int> ProbeFreeClusters(const TempFolder& folder, const Exercise& exercise, int k,
                                   const std::vector<std::string>& listing, bool* ran_out) {
  Session session;
  TypeSetup(session, exercise);
  for (int j = 1; j <= k; ++j) TypeStep(session, exercise.steps[j], j);
  if (listing.size() == 17) {  // a full directory: a slot is freed the same way
    std::string name = listing[1].substr(0, listing[1].find(' '));
    Type(session, "ren " + name + " @0", "hide");
  }
  for (int n = 1; n <= 48; ++n) {
    std::string name = "p" + std::to_string(n);
    Type(session, "create " + name, "create " + std::to_string(n));
    TypeText(session, "x");
    Type(session, "xdir", "xdir " + std::to_string(n));
    Type(session, "ren " + name + " @" + std::to_string(n), "hide " + std::to_string(n));
  }
  Result run = RunIn(folder, session.input);
  auto outputs = Outputs(session, run.output);
  std::vector<int> clusters;
  *ran_out = false;
  for (int n = 1; n <= 48; ++n) {
    const auto& created = OutputFor(outputs, "create " + std::to_string(n));
    bool refused = false;
    for (const std::string& line : created) {
      EXPECT_EQ(line.find("Too many files!"), std::string::npos) << "a slot is always free";
      refused = refused || line == "Нет места на диске!";
    }
    if (refused) {
      *ran_out = true;
      break;
    }
    std::string row_start = "P" + std::to_string(n) + " ";
    bool found = false;
    for (const std::string& row : OutputFor(outputs, "xdir " + std::to_string(n)))
      if (row.rfind(row_start, 0) == 0) {
        std::istringstream fields(row.substr(8));
        int length = 0, cluster = -1;
        fields >> length >> cluster;
        clusters.push_back(cluster);
        found = true;
      }
    EXPECT_TRUE(found) << "probe " << n;
  }
  return clusters;
}

// The answers version with its answer blocks (and the empty line before each)
// taken out.
std::string WithoutAnswers(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("   Answer:", 0) == 0) {
      out.pop_back();  // the empty line before it
      while (i + 1 < lines.size() && !lines[i + 1].empty()) ++i;
      continue;
    }
    out += lines[i] + "\n";
  }
  return out;
}

// How much of its own text the file a TYPE question names shows: its text
// when it was deleted (TYPE typed just before the DEL or ERA of the name it
// had, the first letter aside) compared cluster by cluster with what TYPE
// shows now.
std::string Verdict(const Exercise& exercise,
                    const std::multimap<std::string, std::vector<std::string>>& outputs,
                    const Question& question, const std::string& shown) {
  std::string own;
  for (int j = 1; j < question.step; ++j) {
    const std::string& command = exercise.steps[j].command;
    std::string word = command.substr(0, 4);
    if ((word != "DEL " && word != "ERA ") || command.substr(5) != question.name.substr(1))
      continue;
    const auto& text = OutputFor(outputs, "before deletion " + std::to_string(j));
    if (text.size() == 1 && !IsMessage(text[0])) own = text[0];
  }
  EXPECT_EQ(own.size(), shown.size()) << "UNERASE brings back the length";
  size_t pieces = 0, kept = 0;
  for (size_t at = 0; at < own.size(); at += 32, ++pieces)
    if (own.substr(at, 32) == shown.substr(at, 32)) ++kept;
  if (kept == pieces) return "all of its own text:";
  if (kept == 0) return "none of its own text; all of it is another file's:";
  return "part of its own text; the rest is another file's:";
}

struct Seen {
  std::set<std::string> messages;  // the kinds of refusal
  std::set<std::string> verdicts;  // how much of its own text TYPE showed
  std::set<Kind> kinds;
  int other_words = 0;  // answers that give a command's other word too
};

// An answer to the step left out may give the command's other word beside
// it, "DEL MEMO (or ERA MEMO)": the other word of DEL and ERA, the same
// names, and typed as that step it leaves the XDIR the question shows.
void CheckOtherWord(const TempFolder& folder, const Exercise& exercise, const Question& question,
                    Seen& seen) {
  std::string other;
  if (!Between(question.answer_text, " (or ", ")", &other)) return;
  ++seen.other_words;
  const std::string& command = exercise.steps[question.step].command;
  std::string word = command.substr(0, 4);
  EXPECT_TRUE(word == "DEL " || word == "ERA ") << question.answer_text;
  EXPECT_EQ(other, (word == "DEL " ? "ERA " : "DEL ") + command.substr(4)) << question.answer_text;
  Session session;
  TypeSetup(session, exercise);
  for (int j = 1; j < question.step; ++j) TypeStep(session, exercise.steps[j], j);
  Type(session, other, "other word");
  Type(session, "xdir", "after");
  auto outputs = Outputs(session, RunIn(folder, session.input).output);
  EXPECT_EQ(OutputFor(outputs, "other word"), std::vector<std::string>{}) << other;
  EXPECT_EQ(OutputFor(outputs, "after"), question.after) << other;
}

void CheckSeed(const TempFolder& folder, std::uint32_t seed, Seen& seen) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::string number = std::to_string(seed);
  Result with = RunIn(folder, "", {"--exercise", number, "--answers"});
  Result without = RunIn(folder, "", {"--exercise", number});
  EXPECT_EQ(without.output, WithoutAnswers(with.output));
  for (const std::string& line : SplitLines(with.output)) EXPECT_LE(Columns(line), kWidth) << line;
  Exercise exercise = Parse(with.output, seed, true);
  int steps = static_cast<int>(exercise.steps.size()) - 1;
  EXPECT_GE(steps, 4);
  EXPECT_LE(steps, 12);
  EXPECT_GE(exercise.questions.size(), 4u);
  EXPECT_LE(exercise.questions.size(), 6u);
  std::set<Kind> kinds;
  for (const Question& question : exercise.questions) kinds.insert(question.kind);
  EXPECT_EQ(kinds.size(), 5u) << "every kind of question";
  seen.kinds.insert(kinds.begin(), kinds.end());
  for (int k = 1; k <= steps; ++k) {
    std::string word = exercise.steps[k].command.substr(0, exercise.steps[k].command.find(' '));
    if (exercise.steps[k].command.empty()) continue;
    EXPECT_TRUE(std::set<std::string>({"CREATE", "COPY", "REN", "CHANGE", "DEL", "ERA", "UNERASE"})
                    .count(word))
        << exercise.steps[k].command;
  }

  // The step left out gets its command from the answer.
  for (const Question& question : exercise.questions)
    if (question.kind == Kind::kCommand && question.step >= 1 && question.step <= steps) {
      Step& left_out = exercise.steps[question.step];
      EXPECT_EQ(left_out.command, "") << "step " << question.step << " is shown as ?";
      left_out.command = question.answer_text.substr(0, question.answer_text.find(" ("));
    }
  for (int k = 1; k <= steps; ++k) EXPECT_NE(exercise.steps[k].command, "") << "step " << k;

  // One run for all but the free clusters.
  Session session;
  TypeSetup(session, exercise);
  Type(session, "xdir", "setup xdir");
  for (int k = 1; k <= steps; ++k) {
    std::string at = std::to_string(k);
    for (const Question& question : exercise.questions)
      if (question.kind == Kind::kCommand && question.step == k)
        Type(session, "xdir", "before " + at);
    std::string word = exercise.steps[k].command.substr(0, 4);
    if (word == "DEL " || word == "ERA ")  // the text it has, for what TYPE shows after an UNERASE
      Type(session, "type " + exercise.steps[k].command.substr(4), "before deletion " + at);
    TypeStep(session, exercise.steps[k], k);
    for (const Question& question : exercise.questions) {
      if (question.step != k) continue;
      if (question.kind == Kind::kCommand) Type(session, "xdir", "after " + at);
      if (question.kind == Kind::kListing || question.kind == Kind::kFree)
        Type(session, "xdir", "xdir " + at);
      if (question.kind == Kind::kType) Type(session, "type " + question.name, "type " + at);
    }
  }
  Result run = RunIn(folder, session.input);
  EXPECT_EQ(run.output.rfind("File \"DISK.TXT\" not found\n", 0), 0u) << "a blank disk";
  auto outputs = Outputs(session, run.output);
  EXPECT_EQ(OutputFor(outputs, "setup xdir"), exercise.listing);

  for (const Question& question : exercise.questions) {
    SCOPED_TRACE(question.answer.empty() ? std::string("no answer") : question.answer[0]);
    ASSERT_FALSE(question.answer.empty());
    std::string at = std::to_string(question.step);
    switch (question.kind) {
      case Kind::kListing:
        EXPECT_EQ(question.answer[0], "   Answer:");
        EXPECT_EQ(
            OutputFor(outputs, "xdir " + at),
            Dedent(std::vector<std::string>(question.answer.begin() + 1, question.answer.end()),
                   5));
        break;
      case Kind::kType: {
        EXPECT_EQ(question.answer.size(), 2u);
        seen.verdicts.insert(question.answer_text);
        EXPECT_TRUE(std::set<std::string>({"all of its own text:",
                                           "part of its own text; the rest is another file's:",
                                           "none of its own text; all of it is another file's:"})
                        .count(question.answer_text))
            << question.answer_text;
        if (question.answer.size() != 2) break;
        std::string shown = Dedent(question.answer[1], 5);
        EXPECT_EQ(OutputFor(outputs, "type " + at), std::vector<std::string>{shown});
        EXPECT_EQ(question.answer_text, Verdict(exercise, outputs, question, shown));
        break;
      }
      case Kind::kMessages: {
        std::map<int, std::vector<std::string>> listed;
        for (size_t i = 1; i < question.answer.size(); ++i) {
          const std::string& line = question.answer[i];
          size_t at = 10;
          int k = line.rfind("     step ", 0) == 0 ? static_cast<int>(NumberAt(line, &at)) : -1;
          EXPECT_TRUE(k >= 0 && line.compare(at, 2, ": ") == 0) << line;
          if (k >= 0) listed[k].push_back(line.substr(at + 2));
        }
        EXPECT_FALSE(listed.empty()) << "a step at least is refused";
        for (int k = 1; k <= steps; ++k) {
          std::vector<std::string> printed;
          for (const std::string& output_line : OutputFor(outputs, "step " + std::to_string(k)))
            if (IsMessage(output_line)) printed.push_back(output_line);
          EXPECT_EQ(printed, listed[k]) << "step " << k;
          for (const std::string& message : printed)
            for (const std::string& mark : kMessageMarks)
              if (message.find(mark) != std::string::npos) seen.messages.insert(mark);
        }
        break;
      }
      case Kind::kCommand:
        EXPECT_EQ(OutputFor(outputs, "before " + at), question.before);
        EXPECT_EQ(OutputFor(outputs, "after " + at), question.after);
        EXPECT_NE(question.before, question.after) << "the step shows in XDIR";
        CheckOtherWord(folder, exercise, question, seen);
        break;
      case Kind::kFree: {
        std::vector<int> listed = ListedClusters(question.answer_text);
        bool ran_out = false;
        std::vector<int> taken = ProbeFreeClusters(folder, exercise, question.step,
                                                   OutputFor(outputs, "xdir " + at), &ran_out);
        EXPECT_EQ(taken, listed);
        EXPECT_TRUE(ran_out || taken.size() == 48u) << "no cluster is free past those listed";
        break;
      }
    }
  }
}

class Exercises : public testing::TestWithParam<int> {};

TEST_P(Exercises, AnswersAreWhatTavinPrints) {
  TempFolder folder;
  Seen seen;
  for (int i = GetParam() * kSeedsPerShard; i < (GetParam() + 1) * kSeedsPerShard; ++i)
    CheckSeed(folder, SeedNumber(i), seen);
  // A hundred exercises show every kind of refusal and of undeleted text.
  for (const char* mark : {"не найден", "уже существует", "Нет места на диске!", "Too many files!"})
    EXPECT_TRUE(seen.messages.count(mark)) << mark;
  EXPECT_EQ(seen.verdicts.size(), 3u);
  EXPECT_EQ(seen.kinds.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Exercises, testing::Range(0, kShards),
                         [](const testing::TestParamInfo<int>& info) {
                           return "seeds_" + std::to_string(info.param * kSeedsPerShard) + "_to_" +
                                  std::to_string((info.param + 1) * kSeedsPerShard - 1);
                         });

// Where the step left out is a DEL or an ERA, either word is the answer, and
// the answer gives the other. Few seeds leave one out (these were found by
// trying seeds in turn), so the seeds above may have none.
TEST(Exercise, LeftOutDeletionGivesTheOtherWord) {
  TempFolder folder;
  Seen seen;
  for (std::uint32_t seed : {5322u, 7487u}) CheckSeed(folder, seed, seen);
  EXPECT_EQ(seen.other_words, 2);
}

// The same seed, the same exercise, run after run; another seed, another one.
TEST(Exercise, SameSeedSameExercise) {
  TempFolder folder;
  Result first = RunIn(folder, "", {"--exercise", "12345", "--answers"});
  Result again = RunIn(folder, "", {"--exercise", "12345", "--answers"});
  Result other = RunIn(folder, "", {"--exercise", "12346", "--answers"});
  EXPECT_EQ(first.output, again.output);
  EXPECT_NE(first.output, other.output);
}

// Without a seed one is drawn, and the heading says which: that seed gives
// the same exercise again.
TEST(Exercise, DrawnSeedIsPrinted) {
  TempFolder folder;
  Result drawn = RunIn(folder, "", {"--exercise"});
  std::vector<std::string> lines = SplitLines(drawn.output);
  ASSERT_GE(lines.size(), 2u);
  long long seed = -1, named = -2;
  EXPECT_TRUE(NumberBetween(lines[0], "Tavin exercise ", "", &seed)) << lines[0];
  EXPECT_TRUE(NumberBetween(lines[1], "Its answers: tavin --exercise ", " --answers", &named))
      << lines[1];
  EXPECT_EQ(seed, named);
  EXPECT_LE(seed, 4294967295LL);
  std::string number = std::to_string(seed);
  Result again = RunIn(folder, "", {"--exercise", number});
  EXPECT_EQ(again.output, drawn.output);
}

// On a terminal that takes colour the handout is the same plain text as on a
// pipe, byte for byte, and the terminal is left as it was.
TEST(Exercise, OnATerminalTheSamePlainText) {
  TempFolder folder;
  Result piped = RunIn(folder, "", {"--exercise", "63", "--answers"});
  TerminalResult shown = RunTavinOnTerminal(
      folder.path, [] { return setenv("TERM", "xterm", 1) == 0 && unsetenv("NO_COLOR") == 0; },
      {"--exercise", "63", "--answers"});
  EXPECT_TRUE(shown.exited(0)) << shown.status;
  EXPECT_EQ(shown.errors, "");
  EXPECT_EQ(shown.output, piped.output);
  ExpectSameSettings(shown.after, shown.before);
}

// The words of a command line, split at blanks.
std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The README's exercise is one tavin prints.
TEST(Exercise, ReadmeExampleIsReal) {
  std::string readme = ReadHostFile(TAVIN_README);
  std::string command, shown;
  ASSERT_TRUE(Between(readme, "<!-- exercise: tavin ", " -->\n```\n", &command))
      << "no exercise marked in the README";
  ASSERT_TRUE(Between(readme, "<!-- exercise: tavin " + command + " -->\n```\n", "```", &shown));
  std::vector<std::string> arguments = Words(command);
  EXPECT_EQ(arguments.size(), 3u) << "--exercise SEED --answers";
  TempFolder folder;
  EXPECT_EQ(RunIn(folder, "", arguments).output, shown);
}

// The manual's exercise too, its roff escapes for "-" and "\\" taken off.
TEST(Exercise, ManualExampleIsReal) {
  std::string manual = ReadHostFile(TAVIN_MANUAL);
  std::string command, text, shown;
  const std::string mark = ".\\\" exercise: tavin ";
  ASSERT_TRUE(Between(manual, mark, "\n", &command)) << "no exercise marked in the manual";
  ASSERT_TRUE(Between(manual, mark + command + "\n.in 0\n.EX\n", ".EE\n", &text));
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char escaped = text[++i];
      if (escaped == '-') shown += '-';
      if (escaped == 'e') shown += '\\';
      continue;  // "\\&" shows nothing
    }
    shown += text[i];
  }
  std::vector<std::string> arguments = Words(command);
  EXPECT_EQ(arguments.size(), 3u) << "--exercise SEED --answers";
  TempFolder folder;
  EXPECT_EQ(RunIn(folder, "", arguments).output, shown);
}

}  // namespace
