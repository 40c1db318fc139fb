// The console's core without a terminal: which lines a run of keyboard bytes
// gives and what the screen is sent meanwhile, and how each byte is shown.
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "support/capture.h"

namespace tavin {
namespace {

using namespace std::string_literals;

struct Typed {
  std::vector<std::string> lines;  // code page 866
  std::string echo;                // the bytes for the screen
};

// Takes the editor's echo, and its line when one has ended, beginning the next.
void Take(LineEditor& editor, Typed& typed) {
  typed.echo.append(reinterpret_cast<const char*>(editor.echo), editor.echo_length);
  editor.echo_length = 0;
  if (!editor.done) return;
  typed.lines.emplace_back(reinterpret_cast<const char*>(editor.line.chars), editor.line.length);
  EditorBegin(editor);
}

// Feeds the chunks to a fresh editor, with a pause (a terminal's timeout)
// between chunks and, when `ends`, the end of input after the last. Every line
// that ends is kept and the next begun, so Ctrl-D and Ctrl-F see it.
Typed Type(Screen screen, const std::vector<std::string>& chunks, bool ends) {
  LineEditor editor;
  Typed typed;
  auto take = [&] { Take(editor, typed); };
  EditorBegin(editor);
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0) {
      EditorPause(editor, screen);
      take();
    }
    for (char byte : chunks[i]) {
      EditorFeed(editor, screen, static_cast<unsigned char>(byte));
      take();
    }
  }
  if (ends) {
    EditorEnd(editor, screen);
    take();
  }
  return typed;
}

// Feeds `bytes` to a fresh editor as the console feeds what one read brings:
// each run of characters through EditorFeedText at once, the byte a run stops
// before through EditorFeed.
Typed TypeAtOnce(Screen screen, const std::string& bytes) {
  LineEditor editor;
  Typed typed;
  EditorBegin(editor);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int count = static_cast<int>(bytes.size());
  for (int at = 0; at < count;) {
    at += EditorFeedText(editor, screen, data + at, count - at);
    Take(editor, typed);
    if (at < count) EditorFeed(editor, screen, data[at++]);
    Take(editor, typed);
  }
  return typed;
}

// What PutChar sends for each byte of `chars`.
std::string Shown(Screen& screen, const std::string& chars) {
  std::string out;
  for (char c : chars) {
    unsigned char bytes[kMaxGlyphBytes];
    int count = PutChar(screen, static_cast<unsigned char>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), count);
  }
  return out;
}

const std::string kErase = "\b \b";
std::string Times(int n, const std::string& s) {
  std::string all;
  for (int i = 0; i < n; ++i) all += s;
  return all;
}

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

// ---- Output --------------------------------------------------------------------

TEST(ScreenOutput, ShowsEachByteAsItsCharacter) {
  const struct {
    unsigned char byte;
    std::string shown;
  } cases[] = {
      {0x00, " "},  {0x01, "☺"}, {0x06, "♠"},  {0x07, "\x07"}, {0x08, "\b"},     {0x09, "○"},
      {0x0A, "\n"}, {0x0B, "♂"}, {0x0D, "\r"}, {0x0E, "♫"},    {0x14, "¶"},      {0x15, "§"},
      {0x1B, "←"},  {0x1F, "▼"}, {0x20, " "},  {0x41, "A"},    {0x7E, "~"},      {0x7F, "⌂"},
      {0x80, "А"},  {0xAF, "п"}, {0xB0, "░"},  {0xDB, "█"},    {0xE0, "р"},      {0xEF, "я"},
      {0xF0, "Ё"},  {0xF9, "∙"}, {0xFC, "№"},  {0xFE, "■"},    {0xFF, "\u00a0"},
  };
  for (const auto& c : cases) {
    Screen screen;
    EXPECT_EQ(Shown(screen, std::string(1, static_cast<char>(c.byte))), c.shown)
        << "byte " << static_cast<int>(c.byte);
  }
}

// Whatever an image holds, the terminal gets no byte it would act on other
// than bell, backspace, line feed and carriage return: no escape sequence.
TEST(ScreenOutput, NoOtherControlByteReachesTheTerminal) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 7 || byte == 8 || byte == 10 || byte == 13) continue;
    Screen screen;
    for (char out : Shown(screen, std::string(1, static_cast<char>(byte)))) {
      unsigned char b = static_cast<unsigned char>(out);
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << byte << " sends " << static_cast<int>(b);
    }
  }
}

// Every character a user can type shows as the UTF-8 that types it again.
TEST(ScreenOutput, ShownCharactersTypeBackTheSameByte) {
  for (int byte = 32; byte < 256; ++byte) {
    if (byte == 127) continue;  // Delete is a key
    Screen screen;
    std::string shown = Shown(screen, std::string(1, static_cast<char>(byte)));
    Typed typed = Type(Screen{}, {shown + "\r"}, false);
    ASSERT_EQ(typed.lines.size(), 1u) << "byte " << byte;
    EXPECT_EQ(typed.lines[0], std::string(1, static_cast<char>(byte))) << "byte " << byte;
  }
}

// The same, with each character arriving together with the Enter after it, as
// typed text reaches the console: the runs of characters take the fast path.
TEST(ScreenOutput, ShownCharactersTypeBackTheSameByteInOneRead) {
  for (int byte = 32; byte < 256; ++byte) {
    if (byte == 127) continue;  // Delete is a key
    Screen screen;
    std::string shown = Shown(screen, std::string(1, static_cast<char>(byte)));
    Typed typed = TypeAtOnce(Screen{}, shown + "\r");
    ASSERT_EQ(typed.lines.size(), 1u) << "byte " << byte;
    EXPECT_EQ(typed.lines[0], std::string(1, static_cast<char>(byte))) << "byte " << byte;
    EXPECT_EQ(typed.echo, shown + "\n") << "byte " << byte;
  }
}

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

TEST(ScreenOutput, ColumnFollowsWhatIsShown) {
  const struct {
    std::string chars;
    int column;
  } cases[] = {
      {"abc", 3},      {"abcd", 4},  // waits in the last column
      {"abcde", 1},    {"ab\rc", 1},
      {"ab\n", 2},                     // a line feed only moves down
      {"ab\b", 1},     {"abcd\b", 2},  // from the waiting position to the column before it
      {"\x07\x07", 0}, {"\xAF\xE0\xA8\x01", 4},  // one column each, whatever the UTF-8 length
  };
  for (const auto& c : cases) {
    Screen screen{.terminal = true, .width = 4, .column = 0};
    Shown(screen, c.chars);
    EXPECT_EQ(screen.column, c.column) << c.chars;
  }
}

TEST(ScreenOutput, LineEnd) {
  unsigned char bytes[2];
  Screen pipe{.terminal = false, .width = 0, .column = 5};
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), PutLineEnd(pipe, bytes)), "\n");
  Screen terminal{.terminal = true, .width = 80, .column = 5};
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), PutLineEnd(terminal, bytes)), "\r\n");
  EXPECT_EQ(terminal.column, 0);
}

// A run of the upper half, converted whole, is what PutChar makes of it one
// byte at a time: the same bytes and the same column, wherever the row stands.
TEST(ScreenOutput, UpperHalfRunIsShownAsEachByteAlone) {
  std::string upper;
  for (int byte = 128; byte < 256; ++byte) upper += static_cast<char>(byte);
  for (int start = 0; start <= 5; ++start) {
    for (int count : {1, 5, 128}) {
      std::string chars = upper.substr(128 - count) + "a\x80";  // stops before the "a"
      Screen whole{.terminal = true, .width = 5, .column = start};
      Screen alone = whole;
      unsigned char out[128 * kMaxGlyphBytes];
      UpperHalfRun run = PutUpperHalf(whole, reinterpret_cast<const unsigned char*>(chars.data()),
                                      static_cast<int>(chars.size()), out);
      EXPECT_EQ(run.taken, count);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), run.put),
                Shown(alone, chars.substr(0, count)))
          << count << " from column " << start;
      EXPECT_EQ(whole.column, alone.column) << count << " from column " << start;
    }
  }
}

TEST(ScreenOutput, ColumnsAdvancedAtOnceAsOneAtATime) {
  for (int width : {0, 1, 4, 80}) {
    for (int start = 0; start <= width; ++start) {
      for (int count = 0; count <= 3 * width + 2; ++count) {
        Screen at_once{.terminal = true, .width = width, .column = start};
        Screen one_by_one = at_once;
        AdvanceColumns(at_once, count);
        for (int i = 0; i < count; ++i) AdvanceColumn(one_by_one);
        EXPECT_EQ(at_once.column, one_by_one.column)
            << count << " from column " << start << " of " << width;
      }
    }
  }
}

// A fixed message made at compile time shows as its code page 866 text does.
TEST(ScreenOutput, FixedMessageIsItsTextAsShown) {
  constexpr auto kHeading = OnScreen("  Имя    Байт Кластеры");
  constexpr auto kSymbols = OnScreen("╔═╗ №5 ё°■");
  constexpr auto kEmpty = OnScreen("");
  const struct {
    const unsigned char* bytes;
    int length, columns;
    LineText text;
  } cases[] = {
      {kHeading.bytes, kHeading.length, kHeading.columns, Cp866("  Имя    Байт Кластеры")},
      {kSymbols.bytes, kSymbols.length, kSymbols.columns, Cp866("╔═╗ №5 ё°■")},
      {kEmpty.bytes, kEmpty.length, kEmpty.columns, Cp866("")},
  };
  for (const auto& c : cases) {
    Screen screen;
    std::string text(reinterpret_cast<const char*>(c.text.chars), c.text.length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.bytes), c.length), Shown(screen, text));
    EXPECT_EQ(c.columns, c.text.length) << Shown(screen, text);
  }
}

// ---- The console's writes, on a pipe -------------------------------------------

using testing_support::CaptureConsole;
using testing_support::T;

// More than the output buffer holds, in texts that mix every kind of byte, so
// runs are cut where the buffer fills.
TEST(ConsoleWrite, ShowsEveryByteWhateverTheBufferHolds) {
  std::string mixed;
  for (int byte = 0; byte < 256; ++byte) mixed += static_cast<char>(byte);
  mixed += "\xAF\xE0\xA8\xA2\xA5\xE2 text \xDB\xDB\xDB";
  std::string want;
  std::string out = CaptureConsole([&] {
    for (int start = 0; start < 700; ++start) {
      for (int count : {1, 7, 255}) {
        std::string piece = mixed.substr(start % mixed.size(), count);
        ConsoleWrite(T(piece));
        Screen alone;
        want += Shown(alone, piece);
      }
    }
  });
  ASSERT_GT(want.size(), 2u * 64 * 1024);
  auto differ = std::mismatch(out.begin(), out.end(), want.begin(), want.end());
  EXPECT_TRUE(differ.first == out.end() && differ.second == want.end())
      << "differs from byte " << differ.first - out.begin() << " of " << out.size();
}

TEST(ConsoleWrite, FixedMessageAroundAName) {
  std::string out = CaptureConsole([] {
    ConsoleWrite(OnScreen("Файл \""));
    ConsoleWrite(T("MEMO\x80   "));
    ConsoleWriteLine(OnScreen("\" не найден"));
  });
  EXPECT_EQ(out, "Файл \"MEMOА   \" не найден\n");
}

}  // namespace
}  // namespace tavin
