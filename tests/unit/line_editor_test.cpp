// The line editor without a terminal: which lines a run of keyboard bytes
// gives and what the screen is sent meanwhile, on a pipe and on a terminal,
// and the same lines whether the bytes come one at a time or a read at once.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/typing.h"

namespace tavin {
namespace {

using namespace std::string_literals;
using testing_support::kErase;
using testing_support::Shown;
using testing_support::Times;
using testing_support::Type;
using testing_support::TypeAtOnce;
using testing_support::Typed;

// ---- Keys, on a pipe ----------------------------------------------------------

struct KeyCase {
  const char* name;
  std::string typed;
  std::vector<std::string> lines;
  std::string echo;
  bool ends = false;  // the input ends after `typed`
};

// A case is named by its name, not dumped as bytes, in test listings.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

const KeyCase kKeyCases[] = {
    {"CarriageReturnIsEnter", "abc\r", {"abc"}, "abc\n"},
    {"LineFeedIsEnter", "abc\n", {"abc"}, "abc\n"},
    {"CrLfIsOneEnter", "a\r\nb\r\n", {"a", "b"}, "a\nb\n"},
    {"TwoCrsAreTwoEnters", "a\r\r", {"a", ""}, "a\n\n"},
    {"LfCrAreTwoEnters", "a\n\r", {"a", ""}, "a\n\n"},
    {"Backspace", "ab\bc\r", {"ac"}, "ab" + kErase + "c\n"},
    {"Delete", "ab\x7fz\r", {"az"}, "ab" + kErase + "z\n"},
    {"CtrlSErases", "ab\x13z\r", {"az"}, "ab" + kErase + "z\n"},
    {"EraseOnEmptyLineShowsNothing", "\b\x7f\x13x\r", {"x"}, "x\n"},
    {"CtrlAClears", "abc\x01z\r", {"z"}, "abc" + Times(3, kErase) + "z\n"},
    {"LoneEscClearsBeforeTheNextByte", "ab\x1bx\r", {"x"}, "ab" + Times(2, kErase) + "x\n"},
    {"EscBeforeASequence", "ab\x1b\x1b[Ac\r", {"c"}, "ab" + Times(2, kErase) + "c\n"},
    {"EscAtEndOfInput", "ab\x1b", {""}, "ab" + Times(2, kErase) + "\n", true},
    {"ArrowConsumed", "a\x1b[Db\r", {"ab"}, "ab\n"},
    {"ModifiedArrowConsumed", "a\x1b[1;5Cb\r", {"ab"}, "ab\n"},
    {"FunctionKeyConsumed", "a\x1bOPb\x1b[15~\r", {"ab"}, "ab\n"},
    {"SequenceBrokenByEnter", "ab\x1b[1\r", {"ab"}, "ab\n"},
    {"SequenceCutByEndOfInput", "ab\x1b[1", {"ab"}, "ab\n", true},
    {"CtrlDRecallsOneCharacter", "hello\rJ\x04\x04\r", {"hello", "Jel"}, "hello\nJel\n"},
    {"CtrlDPastThePreviousEnd", "ab\rabc\x04\r", {"ab", "abc"}, "ab\nabc\n"},
    {"CtrlFRecallsTheRest", "hello\rJ\x06\r", {"hello", "Jello"}, "hello\nJello\n"},
    {"CtrlFWithNothingBefore", "\x06x\x04\r", {"x"}, "x\n"},
    {"PreviousIsTheLastLineEvenEmpty", "abc\r\r\x06\r", {"abc", "", ""}, "abc\n\n\n"},
    // Lines of 32 characters and longer are kept whole, past a short one.
    {"CtrlFRecallsLongLines",
     "ab\r" + Times(32, "x") + "\r\x06\r" + Times(40, "y") + "\r\x06\r",
     {"ab", Times(32, "x"), Times(32, "x"), Times(40, "y"), Times(40, "y")},
     "ab\n" + Times(2, Times(32, "x") + "\n") + Times(2, Times(40, "y") + "\n")},
    {"At126FurtherCharactersDropped",
     std::string(130, 'x') + "\r",
     {std::string(126, 'x')},
     std::string(126, 'x') + "\n"},
    {"RoomAgainAfterErase",
     std::string(126, 'x') + "yy\bz\r",
     {std::string(125, 'x') + "z"},
     std::string(126, 'x') + kErase + "z\n"},
    {"CyrillicBecomesCodePage866", "при\r", {"\xAF\xE0\xA8"}, "при\n"},
    {"CharacterTheCodePageLacksDropped", "a€☺😀b\r", {"ab"}, "ab\n"},
    {"InvalidByteTakenAsItself", "\xff\r", {"\xff"}, "\u00a0\n"},
    {"LeadByteBrokenOff", "\xd0x\r", {"\xd0x"}, "╨x\n"},
    {"LoneContinuationByte", "\x80\r", {"\x80"}, "А\n"},
    {"OverlongForm", "\xc0\xaf\r", {"\xc0\xaf"}, "└п\n"},
    {"OverlongThreeByteForm", "\xe0\x80\x80\r", {"\xe0\x80\x80"}, "рАА\n"},
    {"EncodedSurrogate", "\xed\xa0\x80\r", {"\xed\xa0\x80"}, "эаА\n"},
    {"CharacterCutByEndOfInput", "a\xd0", {"a\xd0"}, "a╨\n", true},
    {"OtherControlBytesIgnored", "a\x03\x1a\t\x1c\x00\x02z\r"s, {"az"}, "az\n"},
    {"EndOfInputEndsTheLine", "abc", {"abc"}, "abc\n", true},
    {"ReadAtEndOfInputIsEmpty", "abc\r", {"abc", ""}, "abc\n\n", true},
};

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, GiveLinesAndEcho) {
  const KeyCase& c = GetParam();
  Typed typed = Type(Screen{}, {c.typed}, c.ends);
  EXPECT_EQ(typed.lines, c.lines);
  EXPECT_EQ(typed.echo, c.echo);
}

INSTANTIATE_TEST_SUITE_P(LineEditor, Keys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Keys, on a terminal --------------------------------------------------------

struct TerminalCase {
  const char* name;
  std::string prompt;  // shown before the line, to place the cursor
  int width;
  std::vector<std::string> chunks;  // a pause between chunks
  std::vector<std::string> lines;
  std::string echo;
};

void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kUp = "\x1b[A";
const std::string kEraseInLastColumn = "\x1b[4G \x1b[4G";  // for a width of 4

const TerminalCase kTerminalCases[] = {
    {"EnterEchoesCrLf", "", 80, {"ab\r"}, {"ab"}, "ab\r\n"},
    {"LoneEscIsToldByThePause",
     "",
     80,
     {"ab\x1b", "c\r"},
     {"c"},
     "ab" + Times(2, kErase) + "c\r\n"},
    {"PauseInsideASequenceKeepsIt", "", 80, {"ab\x1b[", "Dc\r"}, {"abc"}, "abc\r\n"},
    // The prompt takes columns 0 and 1 of a 4-column row; "ab" fills the row,
    // "cd" wraps. Erasing goes back up to the row's last column.
    {"EraseAcrossAWrappedRow",
     "T>",
     4,
     {"abcd\b\b\b\r"},
     {"a"},
     "abcd" + Times(2, kErase) + kUp + kEraseInLastColumn + "\r\n"},
    {"EraseWhileTheCursorWaitsInTheLastColumn",
     "T>",
     4,
     {"ab\bc\r"},
     {"ac"},
     "ab" + kEraseInLastColumn + "c\r\n"},
    {"TypingGoesOnAfterErasingUp",
     "T>",
     4,
     {"abc\b\bxy\r"},
     {"axy"},
     "abc" + kErase + kUp + kEraseInLastColumn + "xy\r\n"},
    {"CtrlAClearsAcrossAWrappedRow",
     "T>",
     4,
     {"abcd\x01\r"},
     {""},
     "abcd" + Times(2, kErase) + kUp + kEraseInLastColumn + kErase + "\r\n"},
    // Erasing stops at the line's start: the prompt, wrapped itself, stays.
    {"PromptThatWrapsItself",
     "TAVIN>",
     4,
     {"ab\b\b\b\r"},
     {""},
     "ab" + kEraseInLastColumn + kErase + "\r\n"},
};

class TerminalKeys : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalKeys, GiveLinesAndEcho) {
  const TerminalCase& c = GetParam();
  Screen screen{.terminal = true, .width = c.width, .column = 0};
  Shown(screen, c.prompt);
  Typed typed = Type(screen, c.chunks, false);
  EXPECT_EQ(typed.lines, c.lines);
  EXPECT_EQ(typed.echo, c.echo);
}

INSTANTIATE_TEST_SUITE_P(LineEditor, TerminalKeys, ::testing::ValuesIn(kTerminalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Piped lines arrive many in one read, each run of characters taken with the
// line feed that ends it: the lines, the echo and the line kept for Ctrl-D
// and Ctrl-F are those of one byte at a time.
TEST(LineEditor, LinesEndedInOneReadAreTheLinesOfOneByteAtATime) {
  const struct {
    std::string input;
    std::vector<std::string> lines;  // code page 866
  } cases[] = {
      {"dir\nver\n", {"dir", "ver"}},
      {"ab\n\ncd\n", {"ab", "", "cd"}},
      // Ctrl-D twice brings back the first two letters of "При".
      {"\xd0\x9f\xd1\x80\xd0\xb8\n\x04\x04\n", {"\x8f\xe0\xa8", "\x8f\xe0"}},
      {"abc\n\x06x\n", {"abc", "abcx"}},  // Ctrl-F brings back all of it
      {"ab\r\ncd\r\n", {"ab", "cd"}},     // CR LF: one line end each
      {std::string(130, 'z') + "\nq\n", {std::string(126, 'z'), "q"}},
  };
  for (const auto& c : cases) {
    for (int width : {0, 10}) {
      Screen screen;
      screen.terminal = width > 0;
      screen.width = width;
      Typed whole = TypeAtOnce(screen, c.input);
      Typed one_by_one = Type(screen, {c.input}, false);
      EXPECT_EQ(whole.lines, c.lines) << c.input << " width " << width;
      EXPECT_EQ(whole.echo, one_by_one.echo) << c.input << " width " << width;
    }
  }
}

}  // namespace
}  // namespace tavin
