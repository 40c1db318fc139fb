// The console as a user's terminal and as a driving program see it: the built
// tavin runs on a fresh pseudo-terminal (or on pipes) in an empty temporary
// folder, so it first reports that DISK.TXT is missing.
//
// On a terminal: the colour at the start and its reset at every way out, and
// none where NO_COLOR or TERM say no; the keys as a terminal sends them in raw
// mode, Ctrl-C and other signals, the question a resize asks, and the
// terminal's settings left exactly as they were found. On pipes: the prompt
// reaches the driver before tavin waits, and the ways out without a terminal.
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using tavin::testing_support::Clock;
using tavin::testing_support::LiveRun;
using tavin::testing_support::Variable;

const std::string kGreen = "\x1b[25;92m";
// Where colour is wanted tavin first asks the terminal its background (OSC 11,
// then the device attributes); these terminals do not answer.
const std::string kAskBackground = "\x1b]11;?\x1b\\\x1b[c";
const std::string kReset = "\x1b[0m";
const std::string kErase = "\b \b";
const std::string kNoDisk = "File \"DISK.TXT\" not found";
// On a terminal a line after it says what Tavin starts on.
const std::string kBlankDisk = "\r\nTavin starts on a blank disk";
const std::string kCredit = "TAVIN - a model of a tiny text disk";
const std::string kVersion = "Version - 27.08.04";

std::string Repeat(int n, const std::string& s) {
  std::string all;
  for (int i = 0; i < n; ++i) all += s;
  return all;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool ExitedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// ---- On a terminal --------------------------------------------------------------

class TerminalConsole : public LiveRun {
 protected:
  // Tavin on a terminal of 80 columns that takes colour, and then `changes`.
  void Start(const std::vector<Variable>& changes = {}) { StartOnTerminal(80, false, changes); }

  // Tavin started, `line` typed after the prompt and the window narrowed to
  // `columns`, until tavin asks where the cursor is.
  void TypeAndResizeUntilAsked(const std::string& line, int columns) {
    Start();
    ASSERT_TRUE(ReadUntil("TAVIN>"));
    Type(line);
    ASSERT_TRUE(ReadUntil(line));
    Resize(columns);
    ASSERT_TRUE(ReadUntil("\x1b[6n"));
  }
};

TEST_F(TerminalConsole, GreenFromTheStartAndResetAtTheEnd) {
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type("\r");
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(output_,
            kAskBackground + kGreen + kNoDisk + kBlankDisk + "\r\nTAVIN>\r\n\r\n" + kReset);
  ExpectSettingsAsBefore();
}

TEST_F(TerminalConsole, EditingKeysAsATerminalSendsThem) {
  const struct {
    std::string typed;
    std::string echo;
  } cases[] = {
      {"vex\x7fr\r", "vex" + kErase + "r"},  // Backspace sends DEL
      {"vex\x13r\r", "vex" + kErase + "r"},  // Ctrl-S arrives: no flow control
      {"junk\x01ver\r", "junk" + Repeat(4, kErase) + "ver"},
      {"жё\x01ver\r", "жё" + Repeat(2, kErase) + "ver"},  // one column each
      {"ve\x1ar\x1c\r", "ver"},                           // Ctrl-Z, Ctrl-\ stop nothing
      {"ver\x1b[D\x1b[1;5C\x1bOP\r", "ver"},              // arrows and F1 do nothing
  };
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    Type(c.typed);
    ASSERT_TRUE(ReadUntil(c.echo + "\r\n" + kCredit + "\r\n" + kVersion + "\r\n\r\nTAVIN>"));
  }
  Type("\r");
  EXPECT_TRUE(ExitedWith(Finish(), 0));
}

// A lone Esc is known only when nothing follows it: the line must clear
// without waiting for the next key.
TEST_F(TerminalConsole, LoneEscClearsTheLineAfterAPause) {
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type("xyz\x1b");
  ASSERT_TRUE(ReadUntil("xyz" + Repeat(3, kErase)));
  Type("ver\r");
  ASSERT_TRUE(ReadUntil("ver\r\n" + kCredit));
  Type("\r");
  EXPECT_TRUE(ExitedWith(Finish(), 0));
}

TEST_F(TerminalConsole, CtrlCShowsCaretCAndEndsWith255) {
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type("ab");
  ASSERT_TRUE(ReadUntil("ab"));
  Type("\x03");  // the terminal turns it into SIGINT
  EXPECT_TRUE(ExitedWith(Finish(), 255));
  EXPECT_TRUE(EndsWith(output_, "TAVIN>ab^C\r\n" + kReset)) << ::testing::PrintToString(output_);
  ExpectSettingsAsBefore();
}

class TerminalConsoleSignal : public TerminalConsole, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalConsoleSignal, RestoresModeAndColourAndDiesOfIt) {
  int signal_number = GetParam();
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  ASSERT_EQ(Settings().c_lflag & ICANON, 0u) << "tavin should have the terminal in raw mode";
  Type("ab");
  ASSERT_TRUE(ReadUntil("ab"));
  kill(pid_, signal_number);
  int status = Finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
  EXPECT_TRUE(EndsWith(output_, kReset)) << ::testing::PrintToString(output_);
  // Ended from outside, it leaves the cursor at the start of a row of its
  // own, for the shell's "Terminated" or "Hangup".
  if (signal_number != SIGABRT) {
    EXPECT_EQ(output_.substr(found_), "\r\n" + kReset) << ::testing::PrintToString(output_);
  }
  ExpectSettingsAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalConsoleSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGABRT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ---- Colour only where it is wanted ------------------------------------------------

struct ColourCase {
  const char* name;
  std::vector<Variable> changes;
  bool colour;
};

void PrintTo(const ColourCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalColour : public TerminalConsole, public ::testing::WithParamInterface<ColourCase> {};

// Without colour nothing else changes: raw mode, the keys, CR LF, the echo.
TEST_P(TerminalColour, OnlyWhereWantedAndAllElseTheSame) {
  const ColourCase& c = GetParam();
  Start(c.changes);
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  EXPECT_EQ(Settings().c_lflag & ICANON, 0u) << "tavin should have the terminal in raw mode";
  Type("vex\x7fr\r");  // Backspace sends DEL, Enter CR
  ASSERT_TRUE(ReadUntil(kVersion + "\r\n\r\nTAVIN>"));
  Type("junk\x01\r");  // Ctrl-A, then Enter on the empty line ends tavin
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  const std::string screen = kNoDisk + kBlankDisk + "\r\nTAVIN>vex" + kErase + "r\r\n" + kCredit +
                             "\r\n" + kVersion + "\r\n\r\nTAVIN>junk" + Repeat(4, kErase) +
                             "\r\n\r\n";
  EXPECT_EQ(output_, c.colour ? kAskBackground + kGreen + screen + kReset : screen);
  ExpectSettingsAsBefore();
}

const ColourCase kColourCases[] = {
    {"NoColorSet", {{"NO_COLOR", "1"}}, false},        {"TermDumb", {{"TERM", "dumb"}}, false},
    {"TermUnset", {{"TERM", nullptr}}, false},         {"NoColorEmpty", {{"NO_COLOR", ""}}, true},
    {"TermOfAnyOtherName", {{"TERM", "linux"}}, true},
};

INSTANTIATE_TEST_SUITE_P(Environment, TerminalColour, ::testing::ValuesIn(kColourCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --color=WHEN decides over the environment: never on a terminal that takes
// colour, always on one whose TERM says no. The rest is as ever.
struct ChoiceCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<Variable> changes;
  bool colour;
  bool asks;  // the background, before the colour: not of a dumb terminal
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalColourChoice : public TerminalConsole,
                             public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(TerminalColourChoice, OverTheEnvironment) {
  const ChoiceCase& c = GetParam();
  arguments_ = c.arguments;
  Start(c.changes);
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  EXPECT_EQ(Settings().c_lflag & ICANON, 0u) << "tavin should have the terminal in raw mode";
  Type("ver\r");
  ASSERT_TRUE(ReadUntil(kVersion + "\r\n\r\nTAVIN>"));
  Type("\r");
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  const std::string screen = kNoDisk + kBlankDisk + "\r\nTAVIN>ver\r\n" + kCredit + "\r\n" +
                             kVersion + "\r\n\r\nTAVIN>\r\n\r\n";
  EXPECT_EQ(output_, c.colour ? (c.asks ? kAskBackground : "") + kGreen + screen + kReset : screen);
  ExpectSettingsAsBefore();
}

const ChoiceCase kChoiceCases[] = {
    {"NeverWhereWanted", {"--color=never"}, {}, false, false},
    {"AlwaysOverTermDumb", {"--color=always"}, {{"TERM", "dumb"}}, true, false},
    {"AlwaysOverNoColor", {"--colour=always"}, {{"NO_COLOR", "1"}}, true, true},
    {"AutoAsWithout", {"--color=auto"}, {{"NO_COLOR", "1"}}, false, false},
};

INSTANTIATE_TEST_SUITE_P(Choice, TerminalColourChoice, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalConsole, WithoutColourASignalStillEndsTheRow) {
  Start({{"NO_COLOR", "1"}});
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type("ab");
  ASSERT_TRUE(ReadUntil("ab"));
  kill(pid_, SIGTERM);
  int status = Finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(output_, kNoDisk + kBlankDisk + "\r\nTAVIN>ab\r\n");
  ExpectSettingsAsBefore();
}

// ---- A resize ---------------------------------------------------------------------

// "TAVIN>" and this line are 86 columns: two rows of 80, three of 40.
const std::string kWrappedVer = "ver " + std::string(76, 'x');

// A resize that moves the rows of prompt and line makes tavin ask where the
// cursor is. The answer is taken out of the input; keys typed before and
// after it are kept, and come after prompt and line are drawn again.
TEST_F(TerminalConsole, AResizeAsksWhereTheCursorIsAndKeepsTheKeysAroundTheAnswer) {
  ASSERT_NO_FATAL_FAILURE(TypeAndResizeUntilAsked(kWrappedVer, 40));
  // Re-wrapped at 40, the cursor is after column 6 of the third row.
  Type("ab\x1b[3;7Rcd\r");
  ASSERT_TRUE(
      ReadUntil("\r\x1b[2A\x1b[J"
                "TAVIN>" +
                kWrappedVer + "abcd\r\n" + kCredit));
  Resize(100);  // nothing moves: "TAVIN>" fits at both widths, and no question is asked
  Type("\r");
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(output_.substr(found_), "\r\n" + kVersion + "\r\n\r\nTAVIN>\r\n\r\n" + kReset);
  ExpectSettingsAsBefore();
}

// A terminal that never answers costs the wait and no key: prompt and line
// are drawn again on a fresh row, the keys typed meanwhile follow, and an
// answer that comes too late is read and dropped like any key's sequence.
TEST_F(TerminalConsole, ATerminalThatDoesNotAnswerCostsTheWaitAndNoKey) {
  ASSERT_NO_FATAL_FAILURE(TypeAndResizeUntilAsked(kWrappedVer, 40));
  auto asked = Clock::now();
  size_t asked_at = found_;
  Type("yz");
  ASSERT_TRUE(ReadUntil("yz"));
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(3));
  EXPECT_EQ(output_.substr(asked_at, found_ - asked_at), "\r\nTAVIN>" + kWrappedVer + "yz");
  size_t after_keys = found_;
  Type("\x1b[3;9R\r");
  ASSERT_TRUE(ReadUntil(kCredit));
  EXPECT_EQ(output_.substr(after_keys, found_ - after_keys), "\r\n" + kCredit);
  Type("\r");
  EXPECT_TRUE(ExitedWith(Finish(), 0));
}
// ---- On pipes -------------------------------------------------------------------

class PipedConsole : public LiveRun {
 protected:
  void Start(bool with_input = true, bool with_reader = true) {
    StartOnPipes(with_input, with_reader);
  }
};

TEST_F(PipedConsole, PromptReachesTheDriverBeforeTavinWaits) {
  Start();
  ASSERT_TRUE(ReadUntil(kNoDisk + "\nTAVIN>"));
  Type("ver\n");
  ASSERT_TRUE(ReadUntil("ver\n" + kCredit + "\n" + kVersion + "\n\nTAVIN>"));
  EndInput();
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(output_, kNoDisk + "\nTAVIN>ver\n" + kCredit + "\n" + kVersion + "\n\nTAVIN>\n\n");
}

TEST_F(PipedConsole, ClosedInputIsEndOfInput) {
  Start(false);
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(output_, kNoDisk + "\nTAVIN>\n\n");
}

TEST_F(PipedConsole, ClosedOutputEndsQuietly) {
  Start(true, false);
  // Nothing is typed: tavin meets the closed pipe when it shows the prompt.
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(errors_, "");
}

TEST_F(PipedConsole, InterruptShowsCaretCAndEndsWith255) {
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type(
      "\x03"
      "ab");  // on a pipe byte 3 is only an ignored control byte
  ASSERT_TRUE(ReadUntil("ab"));
  kill(pid_, SIGINT);
  EXPECT_TRUE(ExitedWith(Finish(), 255));
  EXPECT_TRUE(EndsWith(output_, "TAVIN>ab^C\n")) << ::testing::PrintToString(output_);
}

// On pipes --color=always sets the green too, and the way out ends it: at
// Ctrl-C as at the end of the input.
TEST_F(PipedConsole, ColourAlwaysIsEndedAtCtrlCToo) {
  arguments_ = {"--color=always"};
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type("ab");
  ASSERT_TRUE(ReadUntil("ab"));
  kill(pid_, SIGINT);
  EXPECT_TRUE(ExitedWith(Finish(), 255));
  EXPECT_EQ(output_, kGreen + kNoDisk + "\nTAVIN>ab^C\n" + kReset);
}

}  // namespace
