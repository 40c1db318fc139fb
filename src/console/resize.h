// The screen after the terminal's width changed: which row the prompt went
// to, and the bytes that draw the prompt and the line again from there.
//
// Terminals do one of two things with the rows they show when their width
// changes. Some (tmux, VTE) re-wrap them: the rows of one wrapped line join
// and wrap again at the new width, and the cursor stays after the line's last
// character. Others (xterm) keep every row as it was, cut at the new width,
// and the cursor in its row and column, in the last column at most. Either
// way the old column count is stale, so the console asks the terminal where
// its cursor is and picks the kind that the reported column agrees with.
//
// Pure computation, no terminal attached, like screen.h: the console asks and
// writes (input.cpp), the unit tests look at it directly.
#pragma once

#include "console/line_editor.h"
#include "console/screen.h"
#include "text/text.h"

namespace tavin {

// What a resize of this terminal has shown so far of its kind.
enum class RowsOnResize {
  kNotSeen,    // no resize told them apart yet
  kRewrapped,  // the rows wrap again at the new width
  kKept,       // the rows stay as they were
};

// The columns taken by `count` characters shown from a row's start, at a width
// they never reach: one each, carriage return back to none, backspace one back.
int ColumnsOf(const unsigned char* chars, int count);

// Whether the width changing from `screen.width` to `width` moves anything of
// `columns` shown since the last line end. Nothing moves while they fit in one
// row at both widths; then no redraw is needed and no question asked.
bool ResizeMovesRows(const Screen& screen, int columns, int width);

// How many rows above the cursor's the row is where the `columns` shown since
// the last line end begin, after the width changed from `old_width` to
// `width` and the terminal reported its cursor in `reported_column` (from 1);
// -1 when that column agrees with neither kind. A column that only one kind
// explains is recorded in `seen`; where both explain it but put the row
// differently, `seen` decides, and re-wrapping is taken while it has not told:
// most terminals do it.
int PromptRowsUp(RowsOnResize& seen, int old_width, int columns, int width, int reported_column);

// The most bytes RedrawAfterResize puts out.
inline constexpr int kMaxRedrawBytes = 16 + (kMaxText + kMaxLineInput) * kMaxGlyphBytes;

// After the width changed from `screen.width` to `width`, with the cursor
// where `prompt` (the characters shown since the last line end) and `line`
// left it, reported in `reported_column` (from 1; 0 when the terminal did not
// tell): puts at `out` the bytes that go to the prompt's row, clear from it to
// the end of the screen and show prompt and line again, and brings the screen
// to the new width; returns how many bytes it put. When the row is not known,
// prompt and line are shown again on a fresh row under the old ones. When
// nothing moved (ResizeMovesRows) it puts nothing.
int RedrawAfterResize(Screen& screen, RowsOnResize& seen, const unsigned char* prompt,
                      int prompt_count, const LineText& line, int width, int reported_column,
                      unsigned char* out);

// The question that makes a terminal report its cursor: ESC[6n, answered by
// ESC[{row};{column}R on the input.
inline constexpr char kAskCursor[] = "\x1b[6n";

// Finds the first whole cursor report among the `count` bytes at `bytes`,
// whatever comes before or after it; on finding one, sets where it starts, its
// length and the column it reports.
bool FindCursorReport(const unsigned char* bytes, int count, int* start, int* length, int* column);

}  // namespace tavin
