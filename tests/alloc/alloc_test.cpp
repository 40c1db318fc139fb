// Tavin allocates nothing while it runs: the built tavin, with a counter of
// heap allocations preloaded (alloc_count.cpp), makes exactly as many in a
// session of 100,000 commands as in one of 1,000 and in one that ends at once:
// none at all, start-up included.
//
// Under AddressSanitizer the sanitizer owns malloc, so there is nothing to
// count and the test is skipped.
#include <fstream>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/run.h"

namespace tavin {
namespace {

using namespace testing_support;

// A session of `commands` command lines, every command of the table among
// them, files made and deleted, images loaded and saved (to a folder file
// now and then, by rename and in place, to /dev/null often).
[[maybe_unused]] std::string Session(int commands) {
  std::string script;
  for (int i = 0; i < commands; ++i) {
    std::string n = std::to_string(i % 7);
    switch (i % 16) {
      case 0:
        script += "dir\n";
        break;
      case 1:
        script += "xdir\n";
        break;
      case 2:
        script += "create t" + n + "\ntext number " + std::to_string(i) + "\n";
        break;
      case 3:
        script += "type t" + n + "\n";
        break;
      case 4:
        script += "copy t" + n + " u" + n + "\n";
        break;
      case 5:
        script += "ren u" + n + " v" + n + "\n";
        break;
      case 6:
        script += "del v" + n + "\n";
        break;
      case 7:
        script += "unerase v" + n + "\n";
        break;
      case 8:
        script += "era v" + n + "\n";
        break;
      case 9:
        script += "change t" + n + "\n" + std::string(90, 'c') + "\n";
        break;
      case 10:
        script += "del t" + n + "\n";
        break;
      case 11:
        script += "ver\n";
        break;
      case 12:
        script += "nosuch command\n";
        break;
      case 13:
        script += i % 4000 == 13     ? "save disk.txt\n"
                  : i % 4000 == 2013 ? "save linked.txt\n"  // hard-linked: in place
                                     : "save /dev/null\n";
        break;
      case 14:
        script += i % 1000 == 14 ? "load disk.txt\n" : "load nosuch.txt\n";
        break;
      case 15:
        script += "type missing\n";
        break;
    }
  }
  return script;
}

[[maybe_unused]] long AllocationsIn(const std::string& script, std::string* output,
                                    const std::vector<std::string>& arguments = {}) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  WriteHostFile(folder / "LINKED.TXT", SampleImage());
  EXPECT_EQ(link((folder / "LINKED.TXT").c_str(), (folder / "OTHER.TXT").c_str()), 0);
  std::string count_file = folder / "count";
  Result run = RunTavin(
      folder.path, script,
      [&] {
        return setenv("LD_PRELOAD", TAVIN_ALLOC_COUNT, 1) == 0 &&
               setenv("TAVIN_ALLOC_COUNT_FILE", count_file.c_str(), 1) == 0;
      },
      arguments);
  EXPECT_TRUE(run.exited(0)) << run.status << run.errors;
  *output = run.output;
  std::string count = ReadHostFile(count_file);
  EXPECT_FALSE(count.empty()) << "the counter was not loaded";
  return count.empty() ? -1 : std::stol(count);
}

TEST(Allocations, DoNotGrowWithTheSession) {
#if defined(TAVIN_SANITIZED)
  GTEST_SKIP() << "the allocation counter cannot be preloaded under AddressSanitizer; the plain "
                  "build runs this test";
#elif !defined(TAVIN_ALLOC_COUNT)
  GTEST_SKIP() << "the allocation counter is not built";
#else
  // The counter counts: this test program, listing its tests, allocates.
  {
    TempFolder folder;
    std::string count_file = folder / "count";
    std::string command = "LD_PRELOAD=" TAVIN_ALLOC_COUNT " TAVIN_ALLOC_COUNT_FILE=" + count_file +
                          " /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_list_tests >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_GT(std::stol("0" + ReadHostFile(count_file)), 100);
  }
  std::string output;
  long at_start = AllocationsIn("", &output);
  long thousand = AllocationsIn(Session(1000), &output);
  long hundred_thousand = AllocationsIn(Session(100000), &output);
  // The session really ran to its end. (A text that CREATE or CHANGE did not
  // ask for is read as a command of its own, so there may be more prompts.)
  EXPECT_GE(Count(output, "TAVIN>"), 100001u);
  EXPECT_TRUE(output.size() > 8 && output.compare(output.size() - 8, 8, "TAVIN>\n\n") == 0);
  EXPECT_GT(Count(output, "Version - 27.08.04"), 6000u);
  EXPECT_EQ(thousand, at_start);
  EXPECT_EQ(hundred_thousand, at_start);
  RecordProperty("allocations_at_start", at_start);
  RecordProperty("allocations_1000_commands", thousand);
  RecordProperty("allocations_100000_commands", hundred_thousand);
  std::printf("heap allocations: %ld at start, %ld after 1,000 commands, %ld after 100,000\n",
              at_start, thousand, hundred_thousand);
#endif
}

// With the trace on, every command of the session writes its lines, and
// still nothing is allocated: no more than a session without it.
TEST(Allocations, NoneForTheTraceEither) {
#if defined(TAVIN_SANITIZED)
  GTEST_SKIP() << "the allocation counter cannot be preloaded under AddressSanitizer; the plain "
                  "build runs this test";
#elif !defined(TAVIN_ALLOC_COUNT)
  GTEST_SKIP() << "the allocation counter is not built";
#else
  std::string output;
  long untraced = AllocationsIn("", &output);
  long at_start = AllocationsIn("", &output, {"--trace"});
  long hundred_thousand = AllocationsIn(Session(100000), &output, {"--trace"});
  // The trace really ran: lines for the sectors changed, for each of the 50
  // LOADs of the image and for the SAVEs to /dev/null.
  EXPECT_GT(Count(output, ", line "), 20000u);
  EXPECT_EQ(Count(output, "\n» LOAD DISK.TXT: "), 50u);
  EXPECT_GT(Count(output, "\n» SAVE /DEV/NULL: 2016 bytes, to a device\n"), 6000u);
  EXPECT_EQ(at_start, untraced);
  EXPECT_EQ(hundred_thousand, untraced);
  std::printf("heap allocations traced: %ld at start, %ld after 100,000 commands\n", at_start,
              hundred_thousand);
#endif
}

// An exercise runs the shell on a disk in memory, many commands over, and
// allocates no more than a session that ends at once: with and without its
// answers, on a small disk and on a nearly full one, and with a seed drawn.
TEST(Allocations, NoneInAnExercise) {
#if defined(TAVIN_SANITIZED)
  GTEST_SKIP() << "the allocation counter cannot be preloaded under AddressSanitizer; the plain "
                  "build runs this test";
#elif !defined(TAVIN_ALLOC_COUNT)
  GTEST_SKIP() << "the allocation counter is not built";
#else
  std::string output;
  long at_start = AllocationsIn("", &output);
  const std::vector<std::vector<std::string> > runs = {
      {"--exercise", "42"},
      {"--exercise", "42", "--answers"},
      {"--exercise", "3668339987", "--answers"},  // a nearly full disk: "Нет места на диске!"
      {"--exercise"},
      {"--exercise", "7", "--level", "1", "--answers"},
      {"--exercise", "40-45", "--level", "3"},  // a class set
  };
  for (const auto& arguments : runs) {
    long exercise = AllocationsIn("", &output, arguments);
    EXPECT_EQ(exercise, at_start) << arguments.size() << " arguments";
    EXPECT_NE(output.find("Questions\n---------\n"), std::string::npos) << output;
  }
  EXPECT_NE(output.find("Tavin exercise "), std::string::npos);
#endif
}

}  // namespace
}  // namespace tavin
