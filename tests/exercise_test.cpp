// Exercises against the built tavin. For each of 1,000 seeds at each level,
// the key `tavin --exercise SEED --level N --answers` prints is read back as
// a reader would read it, and each answer is checked by typing into tavin,
// in an empty folder, the setup and the history as the sheet prints them
// (which checks that each line typed is printed as it is typed):
//
//   XDIR after step k      XDIR typed after step k prints the answer
//   TYPE after step k      TYPE prints the answer's text, and the verdict is
//                          the one the file's own text gives: what TYPE
//                          showed of it after the CREATE, COPY or CHANGE
//                          that last wrote it, followed through its renames,
//                          deletions and undeletions
//   the refusals           each step prints exactly the messages listed for
//                          it, with the name unpadded and the meaning beside
//   the step left out      the answer typed as that step leaves XDIR before
//                          and after it, and what else the question shows, as
//                          the question shows them; and no other command a
//                          student could type there does (every command word
//                          with the sheet's names, their "@" forms and its
//                          texts)
//   free after step k      the trace's table lines say so (as the sheet's
//                          closing tip tells a student), and files of one
//                          character created after step k take exactly the
//                          clusters listed, lowest first, and then no room is
//                          left
//
// Besides, no question is answered by the sheet itself (an XDIR it prints, or
// the clusters such a listing leaves free), the student's sheet is the key
// without its answers, with room to write them, every line fits 80 columns,
// the setup's disk (--disk) is byte for byte the image SAVE writes after the
// setup, and the levels keep their lengths and lessons. With the left-out
// step decided, every other answer follows from the history the sheet
// prints, so each question has one answer. The seeds are split into shards,
// so that CTest runs them side by side.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "exercise/decided.h"
#include "exercise/sheet.h"
#include "exercise/typed_exercise.h"
#include "exercise/typing.h"
#include "exercise/written.h"
#include "support/host_files.h"
#include "support/run.h"
#include "support/terminal.h"
#include "support/text_lines.h"

namespace {

using namespace tavin::testing_support;

constexpr int kSeeds = 1000;
constexpr int kShards = 10;
constexpr int kSeedsPerShard = kSeeds / kShards;
// Under the sanitizers, which make each start of tavin some ten times slower,
// every tenth seed of a shard: the same code runs, and the plain build checks
// every seed.
#if defined(TAVIN_SANITIZED)
constexpr int kSeedStride = 10;
#else
constexpr int kSeedStride = 1;
#endif
constexpr int kWidth = 80;

// The i-th seed: spread over the whole range, 0 among them.
std::uint32_t SeedNumber(int i) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) * 2654435761u);
}

std::vector<std::string> ExerciseArguments(std::uint32_t seed, int level, bool answers) {
  std::vector<std::string> arguments = {"--exercise", std::to_string(seed), "--level",
                                        std::to_string(level)};
  if (answers) arguments.push_back("--answers");
  return arguments;
}

struct Seen {
  std::set<std::string> messages;  // the kinds of refusal
  std::set<std::string> verdicts;  // how much of its own text TYPE showed
  std::set<Kind> kinds;
  std::set<std::string> evidence;  // what the left-out questions showed besides XDIR
  int other_words = 0;             // left-out answers that give DEL's other word
  int written_out = 0;             // TYPE answers written out for paper
};

// The levels: steps, questions, and the lessons each keeps.
void CheckLevel(const Sheet& sheet, const std::string& verdict) {
  int steps = static_cast<int>(sheet.steps.size()) - 1;
  std::set<Kind> kinds;
  for (const Question& question : sheet.questions) kinds.insert(question.kind);
  bool hidden = false;
  for (const Step& step : sheet.steps)
    hidden = hidden ||
             (StartsWith(step.command, "REN ") && step.command.find(" @") != std::string::npos);
  switch (sheet.level) {
    case 1:
      EXPECT_GE(steps, 4);
      EXPECT_LE(steps, 6);
      EXPECT_EQ(sheet.questions.size(), 3u);
      EXPECT_TRUE(kinds.count(Kind::kCommand) && kinds.count(Kind::kType));
      EXPECT_FALSE(hidden) << "no file hidden at level 1";
      EXPECT_NE(verdict, "part of its own text; the rest is another file's:");
      break;
    case 2:
      EXPECT_GE(steps, 4);
      EXPECT_LE(steps, 12);
      EXPECT_GE(sheet.questions.size(), 5u);
      EXPECT_LE(sheet.questions.size(), 6u);
      EXPECT_EQ(kinds.size(), 5u) << "every kind of question";
      break;
    default:
      EXPECT_GE(steps, 11);
      EXPECT_LE(steps, 12);
      EXPECT_EQ(sheet.questions.size(), 6u);
      EXPECT_EQ(kinds.size(), 5u) << "every kind of question";
      EXPECT_TRUE(hidden) << "a file hidden at level 3";
      EXPECT_EQ(verdict, "part of its own text; the rest is another file's:");
  }
}

// ---- Each question ----------------------------------------------------------------

void CheckMessages(const Question& question, const Sheet& sheet, const Typing& typing, Seen& seen) {
  std::map<int, std::vector<std::string>> listed;
  int k = -1;
  for (size_t i = 1; i < question.answer.size(); ++i) {
    const std::string& line = question.answer[i];
    size_t at = 10;
    if (StartsWith(line, "     step ")) {
      k = static_cast<int>(NumberAt(line, &at));
      EXPECT_EQ(line.compare(at, 2, ": "), 0) << line;
      listed[k].push_back(line.substr(at + 2));
    } else {
      EXPECT_TRUE(StartsWith(line, "       ") && k >= 0) << line;  // a message broken at a blank
      if (k >= 0) listed[k].back() += " " + line.substr(7);
    }
  }
  EXPECT_FALSE(listed.empty()) << "a step at least is refused";
  for (size_t j = 1; j < sheet.steps.size(); ++j) {
    std::vector<std::string> printed;
    for (const std::string& line : OutputFor(typing.outputs, "command " + std::to_string(j)))
      if (IsMessage(line)) printed.push_back(AsAnswered(line));
    EXPECT_EQ(printed, listed[static_cast<int>(j)]) << "step " << j;
    for (const std::string& message : printed)
      for (const std::string& mark : kMessageMarks)
        if (message.find(mark) != std::string::npos) seen.messages.insert(mark);
  }
}

void CheckFree(const TempFolder& folder, const Question& question, const Sheet& sheet,
               const Typing& typing) {
  std::set<int> listed = ListedClusters(question.answer_text);
  // As the closing tip tells: the trace's table lines, from the start.
  EXPECT_EQ(AllBut(typing.used.at(question.step)), listed) << "as the trace tells it";
  EXPECT_TRUE(std::string(Joined(sheet.tip)).find("tavin --trace") != std::string::npos)
      << "the tip says how to see the table";
  bool ran_out = false;
  std::vector<int> taken =
      ProbeFreeClusters(folder, sheet, question.step, typing.listing.at(question.step), &ran_out);
  EXPECT_EQ(std::set<int>(taken.begin(), taken.end()), listed);
  EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end())) << "the lowest free first";
  EXPECT_TRUE(ran_out || taken.size() == 48u) << "no cluster is free past those listed";
}

// The listings the sheet prints, which no answer may be.
std::vector<std::vector<std::string>> PrintedListings(const Sheet& sheet) {
  std::vector<std::vector<std::string>> printed = {sheet.listing};
  for (const Question& question : sheet.questions)
    if (question.kind == Kind::kCommand) {
      printed.push_back(question.before);
      printed.push_back(question.after);
    }
  return printed;
}

// No answer that the sheet gives away: an XDIR it prints, the clusters that
// such a listing (or the question on the step left out) shows free, or what
// TYPE showed of a file on that question.
void CheckNotGivenAway(const Question& question, const Sheet& sheet) {
  std::vector<std::vector<std::string>> printed = PrintedListings(sheet);
  if (question.kind == Kind::kListing) {
    std::vector<std::string> answer(question.answer.begin() + 1, question.answer.end());
    for (const auto& listing : printed)
      EXPECT_NE(Dedent(answer, 5), listing) << "an XDIR the sheet prints";
  }
  if (question.kind == Kind::kType)
    for (const Question& other : sheet.questions) {
      if (other.type_shown.empty() || question.answer.size() < 2) continue;
      EXPECT_NE(Dedent(other.type_shown[0], 5), Dedent(question.answer[1], 5))
          << "what TYPE showed on the question of the step left out";
    }
  if (question.kind != Kind::kFree) return;
  std::set<int> answer = ListedClusters(question.answer_text);
  for (const auto& listing : printed)
    EXPECT_NE(AllBut(NamedClusters(listing)), answer) << "free in a listing the sheet prints";
  for (const Question& other : sheet.questions) {
    if (other.free_shown.empty()) continue;
    EXPECT_NE(ListedClusters(other.free_shown), answer) << "shown free by a question";
  }
}

// The step left out: the answer leaves what the question shows, and no other
// command does.
void CheckLeftOut(const Question& question, const Sheet& sheet, const Typing& typing, Seen& seen,
                  const std::string& work) {
  std::string at = std::to_string(question.step);
  EXPECT_EQ(typing.listing.at(question.step - 1), question.before);
  EXPECT_EQ(typing.listing.at(question.step), question.after);
  EXPECT_NE(question.before, question.after) << "the step shows in XDIR";
  EXPECT_EQ(OutputFor(typing.outputs, "command " + at), std::vector<std::string>{})
      << "it printed nothing";
  Shown shown{question.after, {}, AllBut(typing.used.at(question.step))};
  if (!question.type_name.empty()) {
    seen.evidence.insert("type");
    shown.type_shown = OutputFor(typing.outputs, "evidence " + at);
    ASSERT_EQ(shown.type_shown.size(), 1u);
    int written = 0;
    CheckTypeShown(question.type_shown, shown.type_shown[0], written);
  }
  if (!question.free_shown.empty()) {
    seen.evidence.insert("table");
    EXPECT_EQ(ListedClusters(question.free_shown), shown.free);
  }
  std::string answer = question.answer_text.substr(0, question.answer_text.find(" ("));
  std::string other;
  if (Between(question.answer_text, " (or ", ")", &other)) {
    // DEL and ERA are one command: the answer gives the other word too.
    ++seen.other_words;
    EXPECT_TRUE(StartsWith(answer, "DEL ") || StartsWith(answer, "ERA ")) << question.answer_text;
    EXPECT_EQ(other, (StartsWith(answer, "DEL ") ? "ERA " : "DEL ") + answer.substr(4));
  }
  Reset reset;
  reset.step = question.step;
  reset.from_before = typing.used.at(question.step - 1) == NamedClusters(question.before);
  reset.used = reset.from_before ? typing.used.at(question.step - 1) : NamedClusters(sheet.listing);
  std::vector<std::string> fits = OtherFits(work, sheet, question, reset, shown, answer);
  EXPECT_EQ(fits, std::vector<std::string>{}) << "other commands that fit step " << at;
}

void CheckQuestion(const TempFolder& folder, const Question& question, const Sheet& sheet,
                   const Typing& typing, Seen& seen, const std::string& work) {
  SCOPED_TRACE(question.answer.empty() ? std::string("no answer") : question.answer[0]);
  ASSERT_FALSE(question.answer.empty());
  CheckNotGivenAway(question, sheet);
  switch (question.kind) {
    case Kind::kListing:
      EXPECT_EQ(question.answer[0], "   Answer:");
      EXPECT_EQ(
          typing.listing.at(question.step),
          Dedent(std::vector<std::string>(question.answer.begin() + 1, question.answer.end()), 5));
      break;
    case Kind::kType: {
      ASSERT_GE(question.answer.size(), 2u);
      std::vector<std::string> shown =
          OutputFor(typing.outputs, "type " + std::to_string(question.step));
      ASSERT_EQ(shown.size(), 1u);
      seen.verdicts.insert(question.answer_text.substr(0, question.answer_text.find(':') + 1));
      EXPECT_EQ(question.answer[0],
                "   Answer: " + Verdict(typing.own_text.at(question.step), shown[0]));
      CheckTypeShown(std::vector<std::string>(question.answer.begin() + 1, question.answer.end()),
                     shown[0], seen.written_out);
      break;
    }
    case Kind::kMessages:
      CheckMessages(question, sheet, typing, seen);
      break;
    case Kind::kCommand:
      CheckLeftOut(question, sheet, typing, seen, work);
      break;
    case Kind::kFree:
      CheckFree(folder, question, sheet, typing);
      break;
  }
}

// The setup's disk, as --disk writes it, is byte for byte what SAVE writes
// after the setup is typed; and the disk before the step left out, for the
// search of other commands that fit it (into `work`).
void WriteDisks(const Sheet& sheet, int left_out, const TempFolder& work, std::uint32_t seed) {
  Session session;
  TypeSetup(session, sheet);
  Type(session, "save SETUP.TXT", "save");
  for (int j = 1; j < left_out; ++j) TypeStep(session, sheet.steps[j], "step");
  Type(session, "save BEFORE.TXT", "save");
  Result saved = RunTavin(work.path, session.input);
  EXPECT_TRUE(saved.exited(0));
  std::vector<std::string> arguments = ExerciseArguments(seed, sheet.level, false);
  arguments.insert(arguments.end(), {"--disk", "disk.txt"});
  Result written = RunTavin(work.path, "", nullptr, arguments);
  EXPECT_TRUE(written.exited(0)) << written.errors;
  EXPECT_EQ(ReadHostFile(work / "disk.txt"), ReadHostFile(work / "SETUP.TXT"))
      << "--disk writes what SAVE writes";
  std::remove((work / "disk.txt").c_str());
}

void CheckSeed(const TempFolder& folder, std::uint32_t seed, int level, Seen& seen) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level));
  Result key = RunIn(folder, "", ExerciseArguments(seed, level, true));
  Result sheet_run = RunIn(folder, "", ExerciseArguments(seed, level, false));
  EXPECT_EQ(sheet_run.output, SheetOfKey(key.output)) << "the sheet is the key without answers";
  for (const std::string& line : SplitLines(key.output)) EXPECT_LE(Columns(line), kWidth) << line;
  Sheet student = ParseSheet(sheet_run.output);
  EXPECT_FALSE(student.key);
  Sheet sheet = ParseSheet(key.output);
  EXPECT_TRUE(sheet.key);
  EXPECT_EQ(sheet.seed, seed);
  EXPECT_EQ(sheet.level, level);
  std::string disk = "tavin --exercise " + std::to_string(seed) +
                     (level == 2 ? "" : " --level " + std::to_string(level)) + " --disk FILE";
  EXPECT_EQ(sheet.disk_command, disk);
  for (const Question& question : sheet.questions) seen.kinds.insert(question.kind);
  int left_out = 0;
  for (const Question& question : sheet.questions)
    if (question.kind == Kind::kCommand && question.step >= 1 &&
        question.step < static_cast<int>(sheet.steps.size())) {
      Step& step = sheet.steps[question.step];
      EXPECT_TRUE(step.left_out) << "step " << question.step << " is shown as left out";
      step.command = question.answer_text.substr(0, question.answer_text.find(" ("));
      left_out = question.step;
    }
  for (size_t k = 1; k < sheet.steps.size(); ++k) EXPECT_NE(sheet.steps[k].command, "") << k;
  Typing typing = TypeExercise(folder, sheet);
  EXPECT_EQ(typing.listing[0], sheet.listing);
  TempFolder work;
  if (left_out > 0) WriteDisks(sheet, left_out, work, seed);
  std::string verdict;
  for (const Question& question : sheet.questions) {
    CheckQuestion(folder, question, sheet, typing, seen, work.path);
    if (question.kind == Kind::kType)
      verdict = question.answer_text.substr(0, question.answer_text.find(':') + 1);
  }
  CheckLevel(sheet, verdict);
}

// ---- The tests ------------------------------------------------------------------------

struct Shard {
  int level;
  int first;  // the first of the shard's seeds, by SeedNumber
};

void PrintTo(const Shard& shard, std::ostream* out) {
  *out << "level " << shard.level << ", seeds from the " << shard.first << "th";
}

class Exercises : public testing::TestWithParam<Shard> {};

TEST_P(Exercises, AnswersAreWhatTavinPrintsAndTheSheetDecidesThem) {
  TempFolder folder;
  Seen seen;
  for (int i = GetParam().first; i < GetParam().first + kSeedsPerShard; i += kSeedStride)
    CheckSeed(folder, SeedNumber(i), GetParam().level, seen);
  if (kSeedStride > 1) return;
  // A hundred exercises show every kind of question, of refusal and of
  // undeleted text their level has: level 1 asks no refusals.
  EXPECT_EQ(seen.kinds.size(), GetParam().level == 1 ? 4u : 5u);
  if (GetParam().level == 1) {
    EXPECT_EQ(seen.verdicts.size(), 2u) << "all of its own text or none";
    return;
  }
  for (const char* mark : {"не найден", "уже существует"})
    EXPECT_TRUE(seen.messages.count(mark)) << mark;
  EXPECT_GT(seen.written_out, 0);
  EXPECT_EQ(seen.verdicts.size(), GetParam().level == 2 ? 3u : 1u);
}

std::vector<Shard> AllShards() {
  std::vector<Shard> shards;
  for (int level = 1; level <= 3; ++level)
    for (int shard = 0; shard < kShards; ++shard) shards.push_back({level, shard * kSeedsPerShard});
  return shards;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Exercises, testing::ValuesIn(AllShards()),
                         [](const testing::TestParamInfo<Shard>& info) {
                           return "level_" + std::to_string(info.param.level) + "_seeds_" +
                                  std::to_string(info.param.first) + "_to_" +
                                  std::to_string(info.param.first + kSeedsPerShard - 1);
                         });

// The TYPE question's verdict comes from what the disk holds at that step.
// In these seeds the file is brought back, hidden or deleted again, and
// brought back again, by then with another file's text in its first
// cluster: a verdict taken from an earlier deletion said "all of its own".
TEST(Exercise, VerdictIsWhatTheDiskHoldsAtThatStep) {
  TempFolder folder;
  Seen seen;
  for (std::uint32_t seed : {668u, 716u, 163141182u}) CheckSeed(folder, seed, 2, seen);
  EXPECT_EQ(seen.verdicts.count("all of its own text:"), 0u);
}

// Where the step left out is a DEL or an ERA, either word is the answer, and
// the answer gives the other. A search of the seeds in turn finds one of each.
TEST(Exercise, LeftOutDeletionGivesTheOtherWord) {
  TempFolder folder;
  Seen seen;
  bool del = false, era = false;
  for (std::uint32_t seed = 0; seed < 3000 && !(del && era); ++seed) {
    std::string key = RunIn(folder, "", ExerciseArguments(seed, 2, true)).output;
    bool is_del = key.find(" (or ERA ") != std::string::npos;
    bool is_era = key.find(" (or DEL ") != std::string::npos;
    if ((is_del && !del) || (is_era && !era)) CheckSeed(folder, seed, 2, seen);
    del = del || is_del;
    era = era || is_era;
  }
  EXPECT_TRUE(del && era);
  EXPECT_EQ(seen.other_words, 2);
}

}  // namespace
