// The console's screen without a terminal: how each byte is shown, the
// column it leaves, fixed messages, and the console's writes on a pipe.
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "support/capture.h"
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
