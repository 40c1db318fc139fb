// Texts: the cut-on-store, part, remove, equality and number rules every
// layer relies on.
#include "text/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/capture.h"

namespace tavin {
namespace {

using testing_support::S;
using testing_support::T;

TEST(Text, StoringALongerValueKeepsItsFirstCharacters) {
  EXPECT_EQ(S(Fit<16>(T("ABCDEFGHIJKLMNOPQRST"))), "ABCDEFGHIJKLMNOP");
  NameText name = Fit<8>(T("AB"));
  Append(name, T("CDEFGHIJ"));
  EXPECT_EQ(S(name), "ABCDEFGH");
}

TEST(Text, JoiningKeepsAtMost255Characters) {
  LineText a = PadOrCut(LineText{}, 200, 'a');
  LineText joined = Join(a, a);
  EXPECT_EQ(joined.length, 255);
  EXPECT_EQ(joined.chars[254], 'a');
}

TEST(Text, PartFollowsStartAndCountRules) {
  struct Case {
    int start, count;
    const char* want;
  } cases[] = {
      {1, 3, "ABC"}, {0, 2, "AB"}, {-4, 2, "AB"}, {4, 10, "DE"},
      {6, 1, ""},    {99, 1, ""},  {2, 0, ""},    {2, -1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(Part(Fit<16>(T("ABCDE")), c.start, c.count)), c.want)
        << "start " << c.start << " count " << c.count;
}

TEST(Text, RemoveFirstRemovesNothingOrEverythingAtTheEdges) {
  struct Case {
    int n;
    const char* want;
  } cases[] = {{-1, "ABCDE"}, {0, "ABCDE"}, {2, "CDE"}, {5, ""}, {9, ""}};
  for (const Case& c : cases) {
    SectorText t = Fit<16>(T("ABCDE"));
    RemoveFirst(t, c.n);
    EXPECT_EQ(S(t), c.want) << "n " << c.n;
  }
}

TEST(Text, EqualityIsExact) {
  EXPECT_TRUE(Equal(T("MEMO    "), Fit<8>(T("MEMO    "))));
  EXPECT_FALSE(Equal(T("MEMO"), T("MEMO    ")));
  EXPECT_FALSE(Equal(T("memo"), T("MEMO")));
}

TEST(Text, UpperCaseChangesOnlyLatinLetters) {
  LineText mixed = Join(T("dir x{}@z"), Cp866("привет"));
  LineText want = Join(T("DIR X{}@Z"), Cp866("привет"));
  EXPECT_TRUE(Equal(UpperCase(mixed), want));
  // Every byte, at places all over a full line.
  for (int shift = 0; shift < 8; ++shift) {
    LineText all;
    all.length = kMaxText;
    for (int i = 0; i < kMaxText; ++i) all.chars[i] = static_cast<unsigned char>(i * 9 + shift);
    LineText upper = UpperCase(all);
    ASSERT_EQ(upper.length, kMaxText);
    for (int i = 0; i < kMaxText; ++i)
      ASSERT_EQ(upper.chars[i], UpperCaseChar(all.chars[i])) << "byte " << int(all.chars[i]);
  }
}

TEST(Text, PartAtIsPartInItsOwnCapacity) {
  FileText text = Fit<96>(T(std::string(40, 'a') + std::string(30, 'b')));
  EXPECT_EQ(S(PartAt<32>(text, 1)), std::string(32, 'a'));
  EXPECT_EQ(S(PartAt<32>(text, 33)), "aaaaaaaa" + std::string(24, 'b'));
  EXPECT_EQ(S(PartAt<32>(text, 65)), "bbbbbb");  // past the length: cut
  EXPECT_EQ(S(PartAt<32>(text, 71)), "");
  EXPECT_EQ(S(PartAt<32>(text, 0)), std::string(32, 'a'));  // below 1 counts as 1
  // Past the place where the capacity holds 32 more, as Part does.
  FileText full = Fit<96>(T(std::string(90, 'c') + "DEFGHI"));
  EXPECT_EQ(S(PartAt<32>(full, 91)), "DEFGHI");
}

// The field AppendNumber makes of `value` in `width`, alone in a line.
LineText NumberText(long long value, int width = 0) {
  LineText text;
  AppendNumber(text, value, width);
  return text;
}

// A text broken at blanks into lines of `room` columns, each line as
// LineOfWords cuts it, joined by "|".
std::string Broken(const char* words, int room) {
  LineText text = T(words);
  std::string lines;
  for (int at = 0; at < text.length;) {
    int count = LineOfWords(text, at, room);
    if (!lines.empty()) lines += "|";
    lines += S(Part(text, at + 1, count));
    at = AfterBlanks(text, at + count);
  }
  return lines;
}

TEST(Text, LinesBreakAtTheBlanksBeforeTheWordThatWouldPassTheEnd) {
  struct Case {
    const char* words;
    int room;
    const char* want;
  } cases[] = {
      {"one two three", 80, "one two three"},
      {"one two three", 7, "one two|three"},  // a word that just fits stays
      {"one two three", 6, "one|two|three"},
      {"one  two", 5, "one|two"},               // the blanks at a break go
      {"one  two", 8, "one  two"},              // inner blanks stay as typed
      {"abcdefghij xy", 4, "abcd|efgh|ij|xy"},  // a word longer than a line is cut
      {"  indented", 4, "  in|dent|ed"},        // leading blanks are the line's own
      {"ends with blanks   ", 40, "ends with blanks"},
      {"x", 0, "x"},  // no room still takes a character
      {"", 10, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Broken(c.words, c.room), c.want) << '"' << c.words << "\" in " << c.room;
}

TEST(Text, NumbersAreRightAlignedAndNeverCut) {
  EXPECT_EQ(S(NumberText(5, 4)), "   5");
  EXPECT_EQ(S(NumberText(-5, 3)), " -5");
  EXPECT_EQ(S(NumberText(12345, 3)), "12345");
  EXPECT_EQ(S(NumberText(0)), "0");
  EXPECT_EQ(S(NumberText(-2147483648L)), "-2147483648");
  // Every count of digits, odd and even.
  EXPECT_EQ(S(NumberText(10, 3)), " 10");
  EXPECT_EQ(S(NumberText(99)), "99");
  EXPECT_EQ(S(NumberText(100, 4)), " 100");
  EXPECT_EQ(S(NumberText(-1000203)), "-1000203");
  EXPECT_EQ(S(NumberText(LLONG_MIN)), "-9223372036854775808");
  EXPECT_EQ(S(NumberText(LLONG_MAX)), "9223372036854775807");
  // Every seed whole, on a target whose long has 32 bits too: the first one
  // past a 32-bit long, and the highest.
  EXPECT_EQ(S(NumberText(2147483648u)), "2147483648");
  EXPECT_EQ(S(NumberText(4294967295u, 12)), "  4294967295");
  EXPECT_EQ(S(NumberText(7, 12)), "           7");
  // Every small number in every small field, against printf's, with room to
  // spare and with just the room the field takes.
  for (long long value = -12; value <= 120; ++value)
    for (int width = 0; width <= 10; ++width) {
      char want[32];
      int length = std::snprintf(want, sizeof want, "%*lld", width, value);
      EXPECT_EQ(S(NumberText(value, width)), want) << value << " in " << width;
      unsigned char tight[32];
      ASSERT_EQ(PutNumber(value, width, tight, length), length);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(tight), length), want) << value;
    }
  // Too little room keeps the field's first characters.
  SectorText row = Fit<16>(T("XDIR ROW  "));
  AppendNumber(row, 123456789, 8);
  EXPECT_EQ(S(row), "XDIR ROW  123456");
}

TEST(Text, NumberFieldRule) {
  struct Case {
    const char* field;
    bool valid;
    int value;
  } cases[] = {
      {"05", true, 5},  {" 5", true, 5},     {"5 ", false, 0},  {"$A", true, 10}, {"$a", true, 10},
      {"--", false, 0}, {"-5", true, -5},    {"+7", true, 7},   {"-1", true, -1}, {"", false, 0},
      {"  ", false, 0}, {"$", false, 0},     {"-", false, 0},   {"$G", false, 0}, {"@@", false, 0},
      {"1$", false, 0}, {" -$F", true, -15}, {"+-1", false, 0},
  };
  for (const Case& c : cases) {
    int value = 12345;
    SectorText field = Fit<16>(T(c.field));
    EXPECT_EQ(ReadNumberField(field, &value), c.valid) << '"' << c.field << '"';
    if (c.valid) {
      EXPECT_EQ(value, c.value) << '"' << c.field << '"';
    }
  }
}

TEST(Text, HugeNumberFieldsSaturateInsteadOfOverflowing) {
  int value = 0;
  ASSERT_TRUE(ReadNumberField(T("99999999999999999999"), &value));
  EXPECT_EQ(value, 2147483647);
  ASSERT_TRUE(ReadNumberField(T("-$FFFFFFFFFFFF"), &value));
  EXPECT_EQ(value, -2147483647);
}

TEST(Text, RussianLiteralsBecomeCodePage866) {
  EXPECT_EQ(S(Cp866("АЯаяпрё№")), "\x80\x9F\xA0\xEF\xAF\xE0\xF1\xFC");
  EXPECT_EQ(S(Cp866("Файл \"")), "\x94\xA0\xA9\xAB \"");
}

// A host file name in a message: every character code page 866 holds is
// shown, and nothing of the name is dropped or acts on the screen.
TEST(Text, HostNamesShowWhatTheCodePageHoldsAndAQuestionMarkForTheRest) {
  const struct {
    const char* what;
    std::string name;
    std::string shown;  // code page 866
  } cases[] = {
      {"ASCII as it is, case kept", "Lesson.txt", "Lesson.txt"},
      {"Cyrillic", "\xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA", "\xA4\xA8\xE1\xAA"},  // диск
      {"a character the code page lacks", "a\xE6\x97\xA5.txt", "a?.txt"},    // a日.txt
      {"four bytes of an emoji are one character", "\xF0\x9F\x98\x80x", "?x"},
      {"a byte that is no UTF-8", "disk\xA0.txt", "disk?.txt"},
      {"a UTF-8 character cut short", "ab\xD0", "ab?"},
      {"bytes that act on a screen", "a\ab\bc\nd\re", "a?b?c?d?e"},
      {"other control bytes are characters, shown as glyphs", "a\x1b[2Jb", "a\x1b[2Jb"},
  };
  for (const auto& c : cases) {
    LineText shown;
    int taken = AppendHostName(shown, reinterpret_cast<const unsigned char*>(c.name.data()),
                               static_cast<int>(c.name.size()));
    EXPECT_EQ(S(shown), c.shown) << c.what;
    EXPECT_EQ(taken, static_cast<int>(c.name.size())) << c.what;
  }
  // A name longer than a text is taken while there is room, whole characters
  // only, and the rest is left for the next piece.
  std::string cyrillic;
  for (int i = 0; i < 200; ++i) cyrillic += "\xD0\xB4";
  LineText piece = T(std::string(100, 'x'));
  int taken = AppendHostName(piece, reinterpret_cast<const unsigned char*>(cyrillic.data()),
                             static_cast<int>(cyrillic.size()));
  EXPECT_EQ(piece.length, 255);
  EXPECT_EQ(taken, 2 * 155);
}

}  // namespace
}  // namespace tavin
