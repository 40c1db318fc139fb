// The screen after a resize, without a terminal: for both kinds of terminal
// (one that re-wraps its rows, one that keeps them), the cursor column each
// would report, the row the redraw starts from, the bytes it writes, and what
// the console learns of its terminal; and the cursor report found among typed
// bytes.
#include "console/resize.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tavin {
namespace {

const std::string kPrompt = "TAVIN>";
const std::string kClear = "\x1b[J";

std::string Up(int rows) {
  return "\x1b[" + std::to_string(rows) + "A";
}

LineText Line(const std::string& chars) {
  return FromBytes<kMaxText>(reinterpret_cast<const unsigned char*>(chars.data()),
                             static_cast<int>(chars.size()));
}

struct RedrawCase {
  const char* name;
  std::string prompt;
  std::string line;  // code page 866
  int old_width;
  int width;
  int reported_column;  // 0: the terminal did not answer
  RowsOnResize seen_before;
  std::string moves;  // the bytes before prompt and line are shown again; "-" for no redraw
  RowsOnResize seen_after;
};

const std::string k120(120, 'x');

// "TAVIN>" and 120 characters are 126 columns: at 100 two rows, the cursor
// after column 26; at 60 three rows, after column 6 of the third.
const RedrawCase kRedrawCases[] = {
    {"FitsOneRowAtBothWidths", kPrompt, std::string(20, 'x'), 100, 60, 0, RowsOnResize::kNotSeen,
     "-", RowsOnResize::kNotSeen},
    {"NarrowerRewrapped", kPrompt, k120, 100, 60, 7, RowsOnResize::kNotSeen, "\r" + Up(2) + kClear,
     RowsOnResize::kRewrapped},
    {"NarrowerKept", kPrompt, k120, 100, 60, 27, RowsOnResize::kNotSeen, "\r" + Up(1) + kClear,
     RowsOnResize::kKept},
    {"WiderRewrapped", kPrompt, k120, 60, 100, 27, RowsOnResize::kNotSeen, "\r" + Up(1) + kClear,
     RowsOnResize::kRewrapped},
    {"WiderKept", kPrompt, k120, 60, 100, 7, RowsOnResize::kNotSeen, "\r" + Up(2) + kClear,
     RowsOnResize::kKept},
    // 120 columns fill two rows of 60 exactly: the cursor waits in the last
    // column, reported there or (tmux) one past it, or stands at the next
    // row's start.
    {"RewrappedToFullRowsReportsTheLastColumn", kPrompt, std::string(114, 'x'), 100, 60, 60,
     RowsOnResize::kNotSeen, "\r" + Up(1) + kClear, RowsOnResize::kRewrapped},
    {"RewrappedToFullRowsReportsOnePast", kPrompt, std::string(114, 'x'), 100, 60, 61,
     RowsOnResize::kNotSeen, "\r" + Up(1) + kClear, RowsOnResize::kRewrapped},
    {"RewrappedToFullRowsReportsTheNextRow", kPrompt, std::string(114, 'x'), 100, 60, 1,
     RowsOnResize::kNotSeen, "\r" + Up(2) + kClear, RowsOnResize::kRewrapped},
    // A full row of 100, the cursor waiting in its last column: kept, it is in
    // the last column of 60, still on the prompt's row.
    {"KeptFromAFullRowNarrower", kPrompt, std::string(94, 'x'), 100, 60, 60, RowsOnResize::kNotSeen,
     "\r" + kClear, RowsOnResize::kKept},
    {"KeptFromAFullRowWider", kPrompt, std::string(94, 'x'), 100, 120, 100, RowsOnResize::kNotSeen,
     "\r" + kClear, RowsOnResize::kKept},
    {"RewrappedFromAFullRowWider", kPrompt, std::string(94, 'x'), 100, 120, 101,
     RowsOnResize::kNotSeen, "\r" + kClear, RowsOnResize::kNotSeen},
    // From 100 to 50 both kinds leave the cursor after column 26: re-wrapped
    // the prompt is two rows up, kept one. What the terminal showed before
    // decides; re-wrapping until it has shown anything.
    {"AmbiguousTakenAsRewrapped", kPrompt, k120, 100, 50, 27, RowsOnResize::kNotSeen,
     "\r" + Up(2) + kClear, RowsOnResize::kNotSeen},
    {"AmbiguousAfterRewrapping", kPrompt, k120, 100, 50, 27, RowsOnResize::kRewrapped,
     "\r" + Up(2) + kClear, RowsOnResize::kRewrapped},
    {"AmbiguousAfterKeeping", kPrompt, k120, 100, 50, 27, RowsOnResize::kKept,
     "\r" + Up(1) + kClear, RowsOnResize::kKept},
    // A column neither kind explains, or no answer: a fresh row, the old rows
    // left as they are.
    {"ColumnNeitherExplains", kPrompt, k120, 100, 60, 13, RowsOnResize::kRewrapped, "\r\n",
     RowsOnResize::kRewrapped},
    {"NoAnswer", kPrompt, k120, 100, 60, 0, RowsOnResize::kKept, "\r\n", RowsOnResize::kKept},
    // CREATE's text line has no prompt.
    {"NoPromptRewrapped", "", std::string(70, 'x'), 100, 60, 11, RowsOnResize::kNotSeen,
     "\r" + Up(1) + kClear, RowsOnResize::kRewrapped},
    {"NoPromptKept", "", std::string(70, 'x'), 100, 60, 60, RowsOnResize::kNotSeen, "\r" + kClear,
     RowsOnResize::kKept},
    // Letters of two UTF-8 bytes take one column each.
    {"CyrillicLine", kPrompt, std::string(120, '\xAF'), 100, 60, 7, RowsOnResize::kNotSeen,
     "\r" + Up(2) + kClear, RowsOnResize::kRewrapped},
};

void PrintTo(const RedrawCase& c, std::ostream* out) {
  *out << c.name;
}

class Redraw : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(Redraw, StartsFromThePromptsRowAndShowsPromptAndLineAtTheNewWidth) {
  const RedrawCase& c = GetParam();
  int columns = static_cast<int>(c.prompt.size() + c.line.size());
  // The screen as showing the prompt and the line at the old width left it.
  Screen screen{.terminal = true, .width = c.old_width, .column = 0};
  unsigned char ignored[kMaxGlyphBytes];
  for (char ch : c.prompt + c.line) PutChar(screen, static_cast<unsigned char>(ch), ignored);

  RowsOnResize seen = c.seen_before;
  unsigned char out[kMaxRedrawBytes];
  LineText line = Line(c.line);
  int count =
      RedrawAfterResize(screen, seen, reinterpret_cast<const unsigned char*>(c.prompt.data()),
                        static_cast<int>(c.prompt.size()), line, c.width, c.reported_column, out);
  std::string written(reinterpret_cast<const char*>(out), count);

  EXPECT_EQ(seen, c.seen_after);
  EXPECT_EQ(screen.width, c.width);
  if (c.moves == "-") {
    EXPECT_EQ(written, "");
    EXPECT_FALSE(ResizeMovesRows(Screen{.terminal = true, .width = c.old_width, .column = 0},
                                 columns, c.width));
    EXPECT_EQ(screen.column, columns);
    return;
  }
  // Prompt and line again, as the screen shows them: UTF-8.
  std::string shown;
  for (char ch : c.prompt + c.line) {
    unsigned char bytes[kMaxGlyphBytes];
    Screen any;
    shown.append(reinterpret_cast<const char*>(bytes),
                 PutChar(any, static_cast<unsigned char>(ch), bytes));
  }
  EXPECT_EQ(written, c.moves + shown);
  // The column model is that of the new width, counted from the row's start.
  EXPECT_EQ(screen.column, (columns - 1) % c.width + 1);
}

INSTANTIATE_TEST_SUITE_P(Resize, Redraw, ::testing::ValuesIn(kRedrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A terminal tells its kind the first time a resize can show it, and that
// settles the resizes it cannot show.
TEST(Resize, WhatOneResizeShowsDecidesTheNextAmbiguousOne) {
  for (bool keeps : {false, true}) {
    SCOPED_TRACE(keeps ? "keeps its rows" : "re-wraps");
    RowsOnResize seen = RowsOnResize::kNotSeen;
    // 126 columns from 100 to 60: re-wrapped after column 6, kept after 26.
    EXPECT_EQ(PromptRowsUp(seen, 100, 126, 60, keeps ? 27 : 7), keeps ? 1 : 2);
    EXPECT_EQ(seen, keeps ? RowsOnResize::kKept : RowsOnResize::kRewrapped);
    // 126 columns from 100 to 50: after column 26 either way.
    EXPECT_EQ(PromptRowsUp(seen, 100, 126, 50, 27), keeps ? 1 : 2);
  }
}

TEST(Resize, ColumnsOfThePrompt) {
  const struct {
    std::string chars;
    int columns;
  } cases[] = {
      {"", 0}, {"TAVIN>", 6}, {"\xAF\xE0", 2}, {"ab\rc", 1}, {"ab\b", 1}, {"\b", 0}, {"a\x07", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColumnsOf(reinterpret_cast<const unsigned char*>(c.chars.data()),
                        static_cast<int>(c.chars.size())),
              c.columns)
        << c.chars;
  }
}

TEST(Resize, RowsMoveOnceTheyReachEitherWidth) {
  Screen screen{.terminal = true, .width = 80, .column = 0};
  EXPECT_FALSE(ResizeMovesRows(screen, 39, 40));
  EXPECT_TRUE(ResizeMovesRows(screen, 40, 40));   // fills the new row: the cursor waits
  EXPECT_TRUE(ResizeMovesRows(screen, 80, 120));  // filled the old row
  EXPECT_FALSE(ResizeMovesRows(screen, 79, 120));
}

TEST(Resize, CursorReportFoundAmongTypedBytes) {
  const struct {
    std::string bytes;
    bool found;
    int start, length, column;
  } cases[] = {
      {"\x1b[12;34R", true, 0, 8, 34},
      {"ab\x1b[2;61Rcd", true, 2, 7, 61},
      {"\x1b[A\x1b[3;5R", true, 3, 6, 5},    // an arrow key before it
      {"\x1b\x1b[7;9R", true, 1, 6, 9},      // a lone Esc before it
      {"\x1b[1;2\x1b[3;4R", true, 5, 6, 4},  // a broken one before it
      {"\x1b[12;34", false, 0, 0, 0},        // not whole yet
      {"\x1b[12;", false, 0, 0, 0},          //
      {"\x1b", false, 0, 0, 0},              //
      {"\x1b[;5R", false, 0, 0, 0},          // no row
      {"\x1b[5;R", false, 0, 0, 0},          // no column
      {"\x1b[1;2~", false, 0, 0, 0},         // a key
      {"\x1b[1234567;1R", false, 0, 0, 0},   // no terminal has that many rows
      {"\x1bO12;3R", false, 0, 0, 0},        // not a CSI
      {"plain text", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    int start = 0, length = 0, column = 0;
    bool found = FindCursorReport(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                  static_cast<int>(c.bytes.size()), &start, &length, &column);
    EXPECT_EQ(found, c.found);
    if (!found) continue;
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(column, c.column);
  }
}

}  // namespace
}  // namespace tavin
