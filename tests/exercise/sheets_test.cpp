// Exercises on the command line: the same seed and level give the same
// sheet, a drawn seed is named, a class set is one sheet a seed on pages of
// their own, the setup's disk is written as an image that loads, and the
// README's and the manual's examples are sheets tavin prints.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "exercise/sheet.h"
#include "exercise/typing.h"
#include "support/host_files.h"
#include "support/run.h"
#include "support/terminal.h"

namespace {

using namespace tavin::testing_support;

Result RunExercise(const TempFolder& folder, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"--exercise"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunTavin(folder.path, "", nullptr, all);
}

// The same seed and level, the same exercise, run after run; another seed
// or another level, another one.
TEST(ExerciseSheets, SameSeedAndLevelSameSheet) {
  TempFolder folder;
  for (const char* level : {"1", "2", "3"}) {
    Result first = RunExercise(folder, {"12345", "--level", level, "--answers"});
    Result again = RunExercise(folder, {"--answers", "--level", level, "12345"});
    Result other = RunExercise(folder, {"12346", "--level", level, "--answers"});
    EXPECT_EQ(first.output, again.output);
    EXPECT_NE(first.output, other.output);
  }
  EXPECT_EQ(RunExercise(folder, {"12345"}).output,
            RunExercise(folder, {"12345", "--level=2"}).output)
      << "level 2 unless asked";
  EXPECT_NE(RunExercise(folder, {"12345", "--level", "1"}).output,
            RunExercise(folder, {"12345", "--level", "3"}).output);
}

// Without a seed one is drawn, and the title says which: that seed gives
// the same sheet again. The sheet does not say how to print the key.
TEST(ExerciseSheets, DrawnSeedIsInTheTitle) {
  TempFolder folder;
  Result drawn = RunExercise(folder, {});
  ASSERT_TRUE(drawn.exited(0));
  std::vector<std::string> lines = SplitLines(drawn.output);
  ASSERT_GE(lines.size(), 2u);
  long long seed = -1;
  EXPECT_TRUE(NumberBetween(lines[0], "Tavin exercise ", " (level 2)", &seed)) << lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(drawn.output.find("--answers"), std::string::npos);
  EXPECT_LE(seed, 4294967295LL);
  EXPECT_EQ(RunExercise(folder, {std::to_string(seed)}).output, drawn.output);
  Result key = RunExercise(folder, {std::to_string(seed), "--answers"});
  EXPECT_TRUE(StartsWith(key.output,
                         "Answer key: Tavin exercise " + std::to_string(seed) + " (level 2)\n"));
}

// On a terminal that takes colour the sheet is the same plain text as on a
// pipe, byte for byte, and the terminal is left as it was.
TEST(ExerciseSheets, OnATerminalTheSamePlainText) {
  TempFolder folder;
  Result piped = RunExercise(folder, {"63", "--answers"});
  TerminalResult shown = RunTavinOnTerminal(
      folder.path, [] { return setenv("TERM", "xterm", 1) == 0 && unsetenv("NO_COLOR") == 0; },
      {"--exercise", "63", "--answers"});
  EXPECT_TRUE(shown.exited(0)) << shown.status;
  EXPECT_EQ(shown.errors, "");
  EXPECT_EQ(shown.output, piped.output);
  ExpectSameSettings(shown.after, shown.before);
}

// A class set: each seed's sheet, or key, in turn, a form feed before each
// but the first, so that each prints on a page of its own.
TEST(ExerciseSheets, ClassSetIsEachSeedsSheetOnItsOwnPage) {
  TempFolder folder;
  for (bool answers : {false, true}) {
    std::vector<std::string> range = {"4294967293-4294967295", "--level", "3"};
    if (answers) range.push_back("--answers");
    std::string expected;
    for (const char* seed : {"4294967293", "4294967294", "4294967295"}) {
      std::vector<std::string> one = {seed, "--level", "3"};
      if (answers) one.push_back("--answers");
      if (!expected.empty()) expected += "\f";
      expected += RunExercise(folder, one).output;
    }
    Result set = RunExercise(folder, range);
    EXPECT_TRUE(set.exited(0));
    EXPECT_EQ(set.output, expected);
  }
  Result most = RunExercise(folder, {"1000-1199"});
  EXPECT_TRUE(most.exited(0));
  EXPECT_EQ(Count(most.output, "\f"), 199u) << "200 sheets";
  EXPECT_EQ(Count(most.output, "Tavin exercise "), 200u);
}

// A range of more than 200 seeds, or one that runs backwards, is refused in
// one line, and so is --disk with more than one seed.
TEST(ExerciseSheets, RangesRefused) {
  TempFolder folder;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"0-200"},
                                             {"9-3"},
                                             {"5-"},
                                             {"-5-9"},
                                             {"3-4294967296"},
                                             {"1-2", "--disk", "x.txt"},
                                             {"1", "--level", "4"},
                                             {"1", "--level"},
                                             {"1", "--disk"}}) {
    Result refused = RunExercise(folder, arguments);
    EXPECT_TRUE(refused.exited(2)) << arguments[0];
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(Count(refused.errors, "\n"), 1u) << refused.errors;
    EXPECT_NE(refused.errors.find("try 'tavin --help'"), std::string::npos) << refused.errors;
  }
  EXPECT_EQ(Listing(folder.path), std::vector<std::string>{});
}

// The XDIR the sheet says the setup leaves.
std::vector<std::string> SetupListing(const std::string& sheet) {
  return ParseSheet(sheet).listing;
}

// After the first prompt's XDIR of a session: its lines.
std::vector<std::string> FirstXdir(const std::string& screen) {
  size_t at = screen.find("TAVIN>xdir\n");
  EXPECT_NE(at, std::string::npos) << screen;
  std::string rest = screen.substr(at + 11);
  return SplitLines(rest.substr(0, rest.find("\n\nTAVIN>")));
}

// --disk FILE writes the setup's disk as an image: Tavin started on it, or
// LOADing it, shows the XDIR the sheet says, and the sheet is printed as
// without it. The image is SAVE's, byte for byte (the seeds' test compares
// the two for every seed).
TEST(ExerciseSheets, SetupDiskLoadsAndListsAsTheSheetSays) {
  TempFolder folder;
  for (const char* level : {"1", "2", "3"}) {
    std::string name = std::string("lab") + level + ".txt";
    Result written = RunExercise(folder, {"42", "--level", level, "--disk", name});
    EXPECT_TRUE(written.exited(0)) << written.errors;
    EXPECT_EQ(written.errors, "");
    EXPECT_EQ(written.output, RunExercise(folder, {"42", "--level", level}).output);
    std::vector<std::string> listing = SetupListing(written.output);
    EXPECT_EQ(ReadHostFile(folder / name).size(), 2016u) << "112 sectors of 16, CR LF each";
    Result started = RunTavin(folder.path, "xdir\n", nullptr, {name});
    EXPECT_EQ(FirstXdir(started.output), listing);
    Result loaded = RunTavin(folder.path, "load " + name + "\nxdir\n");
    EXPECT_EQ(FirstXdir(loaded.output), listing);
  }
}

// An existing file, or a link where it would go, is never replaced: one line
// on standard error, status 2, nothing on standard output, the file as it
// was. A folder that is not there: one line and status 1.
TEST(ExerciseSheets, SetupDiskNeverReplacesAFile) {
  TempFolder folder;
  WriteHostFile(folder / "lab.txt", "a student's work\n");
  ASSERT_EQ(symlink("nowhere.txt", (folder / "link.txt").c_str()), 0);
  for (const char* name : {"lab.txt", "link.txt"}) {
    Result refused = RunExercise(folder, {"42", "--disk", name});
    EXPECT_TRUE(refused.exited(2)) << name;
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors,
              std::string("tavin: '") + name + "' exists; --disk writes a new file only\n");
  }
  EXPECT_EQ(ReadHostFile(folder / "lab.txt"), "a student's work\n");
  EXPECT_FALSE(Exists(folder / "nowhere.txt"));
  Result failed = RunExercise(folder, {"42", "--disk", "no/such/folder/lab.txt"});
  EXPECT_TRUE(failed.exited(1));
  EXPECT_EQ(failed.output, "");
  EXPECT_EQ(failed.errors,
            "tavin: cannot write 'no/such/folder/lab.txt': No such file or directory\n");
  EXPECT_EQ(Listing(folder.path), (std::vector<std::string>{"lab.txt", "link.txt"}));
}

// The words of a command line, split at blanks.
std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The README's sheets are ones tavin prints.
TEST(ExerciseSheets, ReadmeExamplesAreReal) {
  std::string readme = ReadHostFile(TAVIN_README);
  TempFolder folder;
  int examples = 0;
  for (size_t at = readme.find("<!-- exercise: tavin "); at != std::string::npos;
       at = readme.find("<!-- exercise: tavin ", at + 1), ++examples) {
    std::string command, shown;
    ASSERT_TRUE(Between(readme.substr(at), "<!-- exercise: tavin ", " -->\n```\n", &command));
    ASSERT_TRUE(Between(readme.substr(at), " -->\n```\n", "```", &shown));
    EXPECT_EQ(RunTavin(folder.path, "", nullptr, Words(command)).output, shown) << command;
  }
  EXPECT_GE(examples, 1) << "a sheet or its key";
}

// The manual's too, its roff escapes for "-" and "\\" taken off.
TEST(ExerciseSheets, ManualExampleIsReal) {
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
  TempFolder folder;
  EXPECT_EQ(RunTavin(folder.path, "", nullptr, Words(command)).output, shown);
}

}  // namespace
