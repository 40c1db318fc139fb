// The trace's lines: their pieces in screen form, and their writing, broken
// at the places marked where the screen is narrower than the line.
#include "trace/lines.h"

#include <cstring>

#include "console/console.h"

namespace tavin {

namespace {

// After the last character of a sector shorter than 16.
constexpr char32_t kSectorEnd = U'¬';
// In place of the start of a host name too long for the line.
constexpr char32_t kCut = U'…';

struct TraceScreen {
  bool dim = false;
  int room = kTraceColumns;
};
TraceScreen screen;

void WritePart(const unsigned char* bytes, int length, int columns) {
  ConsoleWriteNoteLine(bytes, length, columns, screen.dim);
}

// The last place to break `line` after column `from` at which the part from
// there fits in `room` columns; else the first after `from` (the part is then
// wider than the screen, but no sector is cut); -1 when none is left.
int BreakFor(const TraceLine& line, int from, int room) {
  int chosen = -1;
  for (int k = 0; k < line.breaks; ++k) {
    if (line.break_columns[k] <= from) continue;
    if (line.break_columns[k] - from > room) return chosen == -1 ? k : chosen;
    chosen = k;
  }
  return chosen;
}

}  // namespace

TraceLine MarkedLine(bool further) {
  TraceLine line;
  AppendCharacter(line, kTraceMark);
  AppendCharacter(line, ' ');
  for (int k = 0; further && k < kFurtherIndent; ++k) AppendCharacter(line, ' ');
  return line;
}

void AppendCharacter(TraceLine& line, char32_t c) {
  if (line.columns >= kTraceColumns) return;
  line.length += PutUtf8(c, line.bytes + line.length);
  ++line.columns;
}

void AppendAscii(TraceLine& line, const char* ascii) {
  LineText text = FromAscii(ascii);
  for (int i = 0; i < text.length; ++i) AppendCharacter(line, text.chars[i]);
}

void AppendWords(TraceLine& line, const char* ascii) {
  for (; *ascii != '\0'; ++ascii) {
    if (*ascii == ' ')
      AppendBreak(line);
    else
      AppendCharacter(line, static_cast<unsigned char>(*ascii));
  }
}

void AppendBreak(TraceLine& line) {
  if (line.columns >= kTraceColumns) return;
  line.break_bytes[line.breaks] = line.length;
  line.break_columns[line.breaks] = line.columns;
  ++line.breaks;
  AppendCharacter(line, ' ');
}

void AppendNumberField(TraceLine& line, long long value, int width) {
  Text<16> digits;
  AppendNumber(digits, value, width);
  for (int i = 0; i < digits.length; ++i) AppendCharacter(line, digits.chars[i]);
}

void AppendShown(TraceLine& line, unsigned char c) {
  c = ShownInItsColumn(c);
  if (line.columns >= kTraceColumns) return;
  const Glyph& shown = kGlyphs.of[c];
  for (int k = 0; k < shown.count; ++k) line.bytes[line.length++] = shown.bytes[k];
  ++line.columns;
}

void AppendSector(TraceLine& line, const SectorText& sector) {
  AppendShown(line, sector, sector.length);
  if (sector.length == kSectorLength) return;
  AppendCharacter(line, kSectorEnd);
  for (int i = sector.length + 1; i < kSectorLength; ++i) AppendCharacter(line, ' ');
}

void AppendName(TraceLine& line, const SectorText& entry) {
  NameText typed = WithoutTrailingBlanks(Fit<kNameLength>(entry));
  AppendShown(line, typed, typed.length);
}

void AppendNames(TraceLine& line, const SectorText& entry) {
  AppendName(line, entry);
  AppendAscii(line, "'s");
}

void AppendImageName(TraceLine& line, const LineText& name, int columns) {
  if (name.length <= columns) {
    AppendShown(line, name, name.length);
    return;
  }
  AppendCharacter(line, kCut);
  int skip = name.length - (columns - 1);
  for (int i = skip; i < name.length; ++i) AppendShown(line, name.chars[i]);
}

void MeasureTraceScreen(bool dim) {
  screen.dim = dim;
  int columns = ConsoleColumns();
  screen.room = columns >= kTraceColumns ? kTraceColumns : columns - 1;
}

int TraceRoom() {
  return screen.room;
}

void WriteTraceLine(const TraceLine& line) {
  int room = screen.room;
  int from = 0, from_byte = 0;  // where the part to write starts
  int indent = 0;               // the columns before it on its screen line
  for (;;) {
    int k = line.columns - from + indent > room ? BreakFor(line, from, room - indent) : -1;
    int end = k == -1 ? line.columns : line.break_columns[k];
    int end_byte = k == -1 ? line.length : line.break_bytes[k];
    if (indent == 0) {
      WritePart(line.bytes, end_byte, end);
    } else {
      TraceLine further = MarkedLine(true);
      int count = end_byte - from_byte;
      if (count > static_cast<int>(sizeof further.bytes) - further.length)
        count = static_cast<int>(sizeof further.bytes) - further.length;
      memcpy(further.bytes + further.length, line.bytes + from_byte, count);
      WritePart(further.bytes, further.length + count, further.columns + end - from);
    }
    if (k == -1) return;
    // The further part starts after the blanks at the break.
    from = end, from_byte = end_byte;
    while (from_byte < line.length && line.bytes[from_byte] == ' ') ++from, ++from_byte;
    indent = 2 + kFurtherIndent;
  }
}

}  // namespace tavin
