// An empty line on a terminal when the disk has changes not saved: the first
// one only warns, a second one right after ends Tavin. Tavin runs on a fresh
// pseudo-terminal that takes colour, in a folder with the sample image as
// DISK.TXT. Pipes, the end of the input and Ctrl-C end at once, as ever (the
// piped sessions under tests/sessions end at the first empty line with
// changes made).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/terminal.h"

namespace {

using tavin::testing_support::LiveRun;
using tavin::testing_support::SampleImage;
using tavin::testing_support::WriteHostFile;

const std::string kReset = "\x1b[0m";
const std::string kWarning = "Changes not saved: an empty line again ends Tavin; SAVE keeps them";

bool ExitedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

struct UnsavedCase {
  const char* name;
  std::vector<std::string> lines;  // typed, each with Enter, before the empty line
  bool warns;
};

void PrintTo(const UnsavedCase& c, std::ostream* out) {
  *out << c.name;
}

class UnsavedChanges : public LiveRun, public ::testing::WithParamInterface<UnsavedCase> {
 protected:
  // Tavin on the sample image, `lines` typed, each run to its next prompt;
  // with `hangup_ignored` as nohup starts it.
  void StartAndType(const std::vector<std::string>& lines, bool hangup_ignored = false) {
    WriteHostFile(folder_ / "DISK.TXT", SampleImage());
    StartOnTerminal(80, hangup_ignored);
    ASSERT_TRUE(ReadUntil("TAVIN>"));
    for (const std::string& line : lines) {
      Type(line + "\r");
      ASSERT_TRUE(ReadUntil("\r\n\r\nTAVIN>")) << line;
    }
  }

  // An empty line that warns: exactly the warning and the prompt again, and
  // Tavin still running.
  void EmptyLineWarns() {
    size_t prompt_end = found_;
    Type("\r");
    ASSERT_TRUE(ReadUntil("\r\n" + kWarning + "\r\n\r\nTAVIN>"));
    EXPECT_EQ(output_.substr(prompt_end), "\r\n" + kWarning + "\r\n\r\nTAVIN>");
  }

  // An empty line that ends Tavin at once, as it always did.
  void EmptyLineEnds() {
    size_t prompt_end = found_;
    Type("\r");
    EXPECT_TRUE(ExitedWith(Finish(), 0));
    EXPECT_EQ(output_.substr(prompt_end), "\r\n\r\n" + kReset);
    ExpectSettingsAsBefore();
  }
};

TEST_P(UnsavedChanges, AFirstEmptyLineWarnsOnlyWhenTheDiskHasChangesNotSaved) {
  const UnsavedCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAndType(c.lines));
  if (c.warns) {
    ASSERT_NO_FATAL_FAILURE(EmptyLineWarns());
  }
  EmptyLineEnds();
}

const UnsavedCase kCases[] = {
    {"NoChange", {"dir", "type a"}, false},
    {"ANewFile", {"create memo\rmilk"}, true},
    {"ADeletion", {"del a"}, true},
    {"SavedSince", {"del a", "save disk.txt"}, false},
    {"SavedElsewhereSince", {"del a", "save other.txt"}, false},
    {"AFailedSave", {"del a", "save no/such/folder/x.txt"}, true},
    {"LoadedSince", {"del a", "load disk.txt"}, false},
    {"AFailedLoad", {"del a", "load nosuch.txt"}, true},
    {"TheSameBytesWrittenBack", {"ren a z", "ren z a"}, false},
    {"UndeletedWithItsOwnLetter", {"del a", "unerase a"}, false},
    {"ChangedAfterASave", {"save disk.txt", "del a"}, true},
};

INSTANTIATE_TEST_SUITE_P(Sessions, UnsavedChanges, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A second empty line ends Tavin only right after the first: a command in
// between makes the next empty line warn again.
TEST_F(UnsavedChanges, ACommandBetweenTwoEmptyLinesWarnsAgain) {
  ASSERT_NO_FATAL_FAILURE(StartAndType({"del a"}));
  ASSERT_NO_FATAL_FAILURE(EmptyLineWarns());
  Type("dir\r");
  ASSERT_TRUE(ReadUntil("\r\n\r\nTAVIN>"));
  ASSERT_NO_FATAL_FAILURE(EmptyLineWarns());
  EmptyLineEnds();
}

// The ways out that never asked: the end of the input and Ctrl-C. A hang-up
// is the end of the input where SIGHUP is ignored (otherwise it kills).
TEST_F(UnsavedChanges, TheEndOfTheInputEndsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartAndType({"del a"}, true));
  EndInput();  // the terminal hangs up
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(output_.find(kWarning), std::string::npos);
}

// With the keys on a terminal of their own, what Tavin writes once they end
// is seen: the line ended, and no warning.
TEST_F(UnsavedChanges, TheEndOfTheInputEndsWithoutAWarning) {
  WriteHostFile(folder_ / "DISK.TXT", SampleImage());
  StartOnTwoTerminals();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type("del a\r");
  ASSERT_TRUE(ReadUntil("\r\n\r\nTAVIN>"));
  size_t prompt_end = found_;
  EndInput();  // the keys' terminal hangs up
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(output_.substr(prompt_end), "\r\n\r\n" + kReset);
}

TEST_F(UnsavedChanges, CtrlCEndsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartAndType({"del a"}));
  Type("\x03");
  EXPECT_TRUE(ExitedWith(Finish(), 255));
  EXPECT_EQ(output_.find(kWarning), std::string::npos);
  ExpectSettingsAsBefore();
}

}  // namespace
