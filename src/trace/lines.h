// The trace's lines, private to the trace: each made a piece at a time in its
// screen form (UTF-8, since the mark and the end of a short sector are
// characters code page 866 lacks), one column a character, and written in one
// console call a screen line. Every line begins with the mark "»" and a blank.
//
// A line is made for 80 columns. Where the screen is narrower, it is broken
// at the blanks its maker marked as places to break, never within a sector, a
// name or a number and its word, and each further part goes on a line of its
// own, two columns further in:
//
//   » MEMO    0800---- -> @EMO    0800----
//   »   slot 0, line 1: deleted, text kept
//
// Definitions in lines.cpp.
#pragma once

#include "fs/fs.h"
#include "text/text.h"

namespace tavin {

// The first character of every trace line. Code page 866 lacks it, and the
// console shows every byte as a character of that code page or as the glyph
// of a control byte, so no line of the session itself can begin with it.
inline constexpr char32_t kTraceMark = U'»';

// The widest a line is made.
inline constexpr int kTraceColumns = 80;

// The blanks, after the mark and its blank, that start a further part of a
// broken line.
inline constexpr int kFurtherIndent = 2;

struct TraceLine {
  unsigned char bytes[kTraceColumns * kMaxUtf8Bytes];
  int length = 0;  // bytes
  int columns = 0;
  // The places it may be broken: the byte and the column of a blank so marked.
  int break_bytes[kTraceColumns];
  int break_columns[kTraceColumns];
  int breaks = 0;
};

// A new line, its mark and a blank written; a further one (`further`) has the
// two blanks more of a broken line's further part.
TraceLine MarkedLine(bool further = false);

// Pieces: nothing is added past 80 columns.
void AppendCharacter(TraceLine& line, char32_t c);
void AppendAscii(TraceLine& line, const char* ascii);  // its blanks no place to break
void AppendWords(TraceLine& line, const char* ascii);  // a place to break at each blank
void AppendBreak(TraceLine& line);                     // a blank, a place to break
void AppendNumberField(TraceLine& line, long long value, int width = 0);
// A code page 866 character, and the first `count` of a text, as the screen
// shows them: a byte that acts on the screen as the stand-in.
void AppendShown(TraceLine& line, unsigned char c);
template <int C>
void AppendShown(TraceLine& line, const Text<C>& text, int count) {
  for (int i = 0; i < count && i < text.length; ++i) AppendShown(line, text.chars[i]);
}
// A sector in 16 columns: its characters, and after a short one's last the
// end mark "¬" and blanks.
void AppendSector(TraceLine& line, const SectorText& sector);
// The name of an entry (its first 8 characters) without the blanks that pad
// it, and with "'s" after it.
void AppendName(TraceLine& line, const SectorText& entry);
void AppendNames(TraceLine& line, const SectorText& entry);
// An image's host name in at most `columns` columns: a longer one keeps its
// end, the file's own name, after "…".
void AppendImageName(TraceLine& line, const LineText& name, int columns);

// ---- The screen

// Reads the screen's width again (for each command: the window may have been
// resized since) and whether the lines are dim, as the trace wants them.
void MeasureTraceScreen(bool dim);

// The columns a line may fill on the screen: 80, or a column short of a
// narrower terminal (40 columns give 39), as the map's lines.
int TraceRoom();

// Writes the line, broken where the screen is too narrow for it whole.
void WriteTraceLine(const TraceLine& line);

}  // namespace tavin
