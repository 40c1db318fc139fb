// The session's green for the terminal's background: light green where the
// background is dark or not known, a dark green where it is known light, by
// the terminal's answer to OSC 11 or else by COLORFGBG. Tavin runs on a fresh
// pseudo-terminal that takes colour; the test plays the terminal, answering
// the questions (or not) with keys typed around the answer, which must all
// reach the line editor. On a light background the trace is never dim.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/terminal.h"

namespace {

using tavin::testing_support::Clock;
using tavin::testing_support::LiveRun;
using tavin::testing_support::Result;
using tavin::testing_support::RunTavin;
using tavin::testing_support::TempFolder;
using tavin::testing_support::Variable;

const std::string kAskBackground = "\x1b]11;?\x1b\\\x1b[c";
const std::string kLightGreen = "\x1b[25;92m";
const std::string kDarkGreen = "\x1b[25;32m";
const std::string kDarkGreen256 = "\x1b[25;38;5;22m";
const std::string kReset = "\x1b[0m";
const std::string kNoDisk = "File \"DISK.TXT\" not found";
const std::string kBlankDisk = "\r\nTavin starts on a blank disk";
const std::string kVersion = "Version - 27.08.04";
// Answers as terminals give them: xterm's white (ESC \ ends it), a light grey
// as four hex digits a field, urxvt's rgba: (BEL ends it), and black.
const std::string kWhite = "\x1b]11;rgb:ffff/ffff/ffff\x1b\\";
const std::string kLightGrey = "\x1b]11;rgb:d3d3/d7d7/cfcf\x07";
const std::string kRgbaWhite = "\x1b]11;rgba:ffff/ffff/ffff/ffff\x07";
const std::string kBlack = "\x1b]11;rgb:0000/0000/0000\x1b\\";
const std::string kAttributes = "\x1b[?62;22c";

struct BackgroundCase {
  const char* name;
  std::vector<Variable> changes;
  std::string answer;  // typed once the question is asked, between "ve" and "r"
  std::string green;
};

void PrintTo(const BackgroundCase& c, std::ostream* out) {
  *out << c.name;
}

class Background : public LiveRun, public ::testing::WithParamInterface<BackgroundCase> {};

// The question comes first, the green after it; the keys typed before and
// after the answer make the line they spell.
TEST_P(Background, GivesTheGreenThatReadsOnIt) {
  const BackgroundCase& c = GetParam();
  StartOnTerminal(80, false, c.changes);
  ASSERT_TRUE(ReadUntil(kAskBackground));
  Type("ve" + c.answer + "r\r");
  ASSERT_TRUE(ReadUntil(kVersion + "\r\n\r\nTAVIN>"));
  Type("\r");
  EXPECT_TRUE(WIFEXITED(Finish()));
  EXPECT_EQ(output_, kAskBackground + c.green + kNoDisk + kBlankDisk +
                         "\r\nTAVIN>ver\r\nTAVIN - a model of a tiny text disk\r\n" + kVersion +
                         "\r\n\r\nTAVIN>\r\n\r\n" + kReset);
  ExpectSettingsAsBefore();
}

const BackgroundCase kCases[] = {
    {"WhiteAnswered", {}, kWhite + kAttributes, kDarkGreen},
    {"LightGreyOn256Colours",
     {{"TERM", "xterm-256color"}},
     kLightGrey + kAttributes,
     kDarkGreen256},
    {"RgbaWhite", {}, kRgbaWhite + kAttributes, kDarkGreen},
    {"BlackAnswered", {}, kBlack + kAttributes, kLightGreen},
    {"NotToldButAttributes", {}, kAttributes, kLightGreen},
    {"NotToldButAttributesAndColorFgBgLight", {{"COLORFGBG", "0;15"}}, kAttributes, kDarkGreen},
    {"NoAnswerAndColorFgBgLight", {{"COLORFGBG", "0;default;15"}}, "", kDarkGreen},
    {"NoAnswerAndColorFgBgWhiteOn7", {{"COLORFGBG", "0;7"}}, "", kDarkGreen},
    {"NoAnswerAndColorFgBgDark", {{"COLORFGBG", "15;0"}}, "", kLightGreen},
    {"NoAnswerAndColorFgBgDefault", {{"COLORFGBG", "15;default"}}, "", kLightGreen},
    {"NoAnswerAtAll", {}, "", kLightGreen},
    // The terminal's own answer is the background of now: COLORFGBG may be
    // an old terminal's, passed on.
    {"BlackAnsweredOverColorFgBgLight", {{"COLORFGBG", "0;15"}}, kBlack + kAttributes, kLightGreen},
};

INSTANTIATE_TEST_SUITE_P(Terminals, Background, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class BackgroundAnswer : public LiveRun {};

// A terminal that answers the attributes at once costs no wait; one that
// answers nothing costs a fifth of a second, once.
TEST_F(BackgroundAnswer, IsWaitedForOnlyUntilTheAttributesCome) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answers" : "does not answer");
    StartOnTerminal();
    ASSERT_TRUE(ReadUntil(kAskBackground));
    auto asked = Clock::now();
    if (answers) Type(kAttributes);
    ASSERT_TRUE(ReadUntil("TAVIN>"));
    auto waited = Clock::now() - asked;
    if (answers) {
      EXPECT_LT(waited, std::chrono::milliseconds(150));
    } else {
      EXPECT_GE(waited, std::chrono::milliseconds(190));
    }
    Stop();
  }
}

// An answer that comes after the wait is taken out of the keys it comes with,
// never typed, and its green is taken from them on.
TEST_F(BackgroundAnswer, ThatComesLateIsTakenOutOfTheKeys) {
  StartOnTerminal();
  ASSERT_TRUE(ReadUntil(kAskBackground + kLightGreen + kNoDisk + kBlankDisk + "\r\nTAVIN>"));
  size_t prompt_end = found_;
  Type("v" + kWhite + kAttributes + "er\r");
  ASSERT_TRUE(ReadUntil(kVersion + "\r\n\r\nTAVIN>"));
  EXPECT_EQ(
      output_.substr(prompt_end, found_ - prompt_end),
      kDarkGreen + "ver\r\nTAVIN - a model of a tiny text disk\r\n" + kVersion + "\r\n\r\nTAVIN>");
  Type("\r");
  EXPECT_TRUE(WIFEXITED(Finish()));
}

// The trace's lines are dim on a dark background and plain on a light one.
TEST_F(BackgroundAnswer, TheTraceIsNeverDimOnALightBackground) {
  for (const std::string& answer : {kBlack, kWhite}) {
    bool light = answer == kWhite;
    SCOPED_TRACE(light ? "light" : "dark");
    arguments_ = {"--trace"};
    StartOnTerminal();
    ASSERT_TRUE(ReadUntil(kAskBackground));
    Type(answer + kAttributes + "del nothing\rcreate m\rx\r");
    ASSERT_TRUE(ReadUntil("» table: cluster 0 now used"));
    std::string line = "» @@@@@@@@@@@@@@@@ -> M       0100----  slot 0, line 1: created";
    EXPECT_NE(output_.find(light ? "\r\n" + line + "\r\n" : "\x1b[2m" + line + "\x1b[22m\r\n"),
              std::string::npos)
        << ::testing::PrintToString(output_);
    EXPECT_EQ(output_.find("\x1b[2m") == std::string::npos, light);
    Stop();
  }
}

// On a pipe nothing is asked: --color=always takes COLORFGBG's word alone.
TEST(BackgroundOnAPipe, IsCOLORFGBGs) {
  for (const char* colour_fg_bg : {"0;15", "15;0"}) {
    SCOPED_TRACE(colour_fg_bg);
    TempFolder folder;
    Result run = RunTavin(folder.path, "ver\n",
                          [colour_fg_bg] { return setenv("COLORFGBG", colour_fg_bg, 1) == 0; },
                          {"--color=always"});
    EXPECT_TRUE(run.exited(0));
    std::string green = std::string(colour_fg_bg) == "0;15" ? kDarkGreen : kLightGreen;
    EXPECT_EQ(run.output.substr(0, green.size() + kNoDisk.size()), green + kNoDisk);
  }
}

}  // namespace
