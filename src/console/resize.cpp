// The screen after the terminal's width changed: the prompt's row found from
// the reported cursor column, and prompt and line drawn again. No system
// calls; the console asks the terminal and writes (input.cpp).
//
// Written here, after a resize only:
//   ESC[{n}A    cursor up n rows, to the prompt's row
//   ESC[J       clear from the cursor to the end of the screen
// (ESC[6n, the question, is kAskCursor in resize.h; the console writes it.)
#include "console/resize.h"

#include "console/line_editor.h"
#include "console/screen.h"
#include "text/text.h"

namespace tavin {

namespace {

constexpr unsigned char kEsc = 27;

int Min(int a, int b) {
  return a < b ? a : b;
}

// Where `columns` shown from a row's start leave the cursor at `width`: the
// rows below that first row, and the column as Screen counts it (1 to width;
// at width it waits in the last column).
int RowsBelow(int columns, int width) {
  return columns == 0 ? 0 : (columns - 1) / width;
}
int ColumnAt(int columns, int width) {
  return columns == 0 ? 0 : (columns - 1) % width + 1;
}

// Whether a terminal reports the cursor at Screen column `column` of `width`
// as `reported`: the column after it, or when it waits in the last column,
// that one or (tmux) the one past it.
bool Reports(int column, int width, int reported) {
  if (column < width) return reported == column + 1;
  return reported == width || reported == width + 1;
}

}  // namespace

int ColumnsOf(const unsigned char* chars, int count) {
  Screen wide{.terminal = true, .width = 1 << 20, .column = 0};
  unsigned char shown[kMaxGlyphBytes];
  for (int i = 0; i < count; ++i) PutChar(wide, chars[i], shown);
  return wide.column;
}

bool ResizeMovesRows(const Screen& screen, int columns, int width) {
  return columns >= screen.width || columns >= width;
}

int PromptRowsUp(RowsOnResize& seen, int old_width, int columns, int width, int reported_column) {
  // Re-wrapped: laid out afresh at the new width. A terminal may leave the
  // cursor at the start of the next row rather than waiting after a full one.
  int rewrapped_up = RowsBelow(columns, width);
  bool rewrapped = Reports(ColumnAt(columns, width), width, reported_column);
  if (!rewrapped && columns > 0 && columns % width == 0 && reported_column == 1) {
    rewrapped = true;
    rewrapped_up = columns / width;
  }
  // Kept: the rows as the old width made them, the cursor in its column or
  // in the new last one.
  int kept_up = RowsBelow(columns, old_width);
  int old_column = ColumnAt(columns, old_width);
  bool kept = reported_column == Min(old_column + 1, width) ||
              (old_column == old_width && reported_column == Min(old_width, width));
  if (rewrapped && kept) {
    if (rewrapped_up == kept_up) return kept_up;
    return seen == RowsOnResize::kKept ? kept_up : rewrapped_up;
  }
  if (rewrapped) {
    seen = RowsOnResize::kRewrapped;
    return rewrapped_up;
  }
  if (kept) {
    seen = RowsOnResize::kKept;
    return kept_up;
  }
  return -1;
}

int RedrawAfterResize(Screen& screen, RowsOnResize& seen, const unsigned char* prompt,
                      int prompt_count, const LineText& line, int width, int reported_column,
                      unsigned char* out) {
  int columns = ColumnsOf(prompt, prompt_count) + line.length;
  if (!ResizeMovesRows(screen, columns, width)) {
    screen.width = width;
    return 0;
  }
  int up =
      reported_column > 0 ? PromptRowsUp(seen, screen.width, columns, width, reported_column) : -1;
  int count = 0;
  if (up < 0) {
    out[count++] = kCarriageReturn;
    out[count++] = kLineFeed;
  } else {
    out[count++] = kCarriageReturn;
    if (up > 0) {
      out[count++] = kEsc;
      out[count++] = '[';
      count += PutNumber(up, 0, out + count, 8);
      out[count++] = 'A';
    }
    out[count++] = kEsc;
    out[count++] = '[';
    out[count++] = 'J';
  }
  screen.width = width;
  screen.column = 0;
  for (int i = 0; i < prompt_count; ++i) count += PutChar(screen, prompt[i], out + count);
  for (int i = 0; i < line.length; ++i) count += PutChar(screen, line.chars[i], out + count);
  return count;
}

bool FindCursorReport(const unsigned char* bytes, int count, int* start, int* length, int* column) {
  for (int at = 0; at < count; ++at) {
    if (bytes[at] != kEsc) continue;
    // ESC [ digits ; digits R
    int i = at + 1;
    if (i >= count || bytes[i++] != '[') continue;
    int numbers[2] = {0, 0};
    bool whole = true;
    for (int n = 0; n < 2 && whole; ++n) {
      int digits = 0;
      for (; i < count && bytes[i] >= '0' && bytes[i] <= '9' && digits < 6; ++i, ++digits)
        numbers[n] = numbers[n] * 10 + (bytes[i] - '0');
      unsigned char after = n == 0 ? ';' : 'R';
      whole = digits > 0 && i < count && bytes[i++] == after;
    }
    if (!whole) continue;
    *start = at;
    *length = i - at;
    *column = numbers[1];
    return true;
  }
  return false;
}

}  // namespace tavin
