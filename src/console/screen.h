// The screen, as the console sees it: which bytes show a code page 866
// character, and which column the cursor is left in.
//
// Every byte but bell, backspace, line feed and carriage return is shown as a
// character in UTF-8: the code page's own for 128 to 255, the classic screen
// glyphs for the control bytes and for 127. So no text, whatever an image
// holds, can put an escape sequence on the terminal.
//
// Pure computation, no terminal attached: the console copies what it gives to
// standard output, the line editor into its echo, and the unit tests look at
// it directly. All of it is inline: it runs for every byte written or echoed,
// in the innermost loops of console.cpp and line_editor.cpp.
#pragma once

#include "text/text.h"
#include "text/utf8.h"

namespace tavin {

// The bytes that act on the screen instead of showing a glyph, kBell,
// kBackspace, kLineFeed and kCarriageReturn, are named in text.h (ActsOnScreen).
// The last ASCII byte, shown as a glyph like the bytes below 32.
inline constexpr unsigned char kDelete = 127;

// What the console knows of the screen it writes to.
struct Screen {
  bool terminal = false;  // escape sequences may be written; a line end is CR LF
  int width = 0;          // columns of a row; 0 when columns are not tracked
  // 0 to width. At width the last column was just written and the cursor waits
  // there: the next character starts a new row.
  int column = 0;
};

// The most bytes PutChar puts out for one character.
inline constexpr int kMaxGlyphBytes = kMaxUtf8Bytes;

// ---- The glyphs ------------------------------------------------------------

// The classic screen glyphs of the bytes below 32. Bell, backspace, line feed
// and carriage return act instead (0 here); byte 0 is a blank.
inline constexpr char16_t kControlGlyph[32] = {
    u' ', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', 0,    0,    u'○', 0,    u'♂', u'♀', 0,    u'♫', u'☼',
    u'►', u'◄', u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼',
};
inline constexpr char16_t kDeleteGlyph = u'⌂';

// The UTF-8 bytes that show each byte that does not act on the screen as
// bell, backspace, line feed or carriage return.
struct Glyph {
  unsigned char bytes[kMaxGlyphBytes];
  int count;
};
struct GlyphTable {
  Glyph of[256];
};
inline constexpr GlyphTable kGlyphs = [] {
  GlyphTable table = {};
  for (int c = 0; c < 256; ++c) {
    char32_t shown = c < 32 ? kControlGlyph[c] : c == kDelete ? kDeleteGlyph : Cp866Char(c);
    table.of[c].count = PutUtf8(shown, table.of[c].bytes);
  }
  return table;
}();

// ---- Showing characters ----------------------------------------------------

// A character written: at the waiting position the row wraps first.
inline void AdvanceColumn(Screen& screen) {
  if (screen.width <= 0) return;
  screen.column = screen.column >= screen.width ? 1 : screen.column + 1;
}

// PutChar of a byte that does not act on the screen: its character's UTF-8
// bytes, in one column. There are always kMaxGlyphBytes of room at `out`.
inline int PutGlyph(Screen& screen, unsigned char c, unsigned char* out) {
  const Glyph& shown = kGlyphs.of[c];
  AdvanceColumn(screen);
  out[0] = shown.bytes[0];
  out[1] = shown.bytes[1];
  out[2] = shown.bytes[2];
  return shown.count;
}

// Puts the bytes that show `c` at `out` (UTF-8, or the byte itself for bell,
// backspace, line feed and carriage return) and moves the column; returns how
// many bytes it put.
inline int PutChar(Screen& screen, unsigned char c, unsigned char* out) {
  switch (c) {
    case kBell:
      break;
    case kBackspace:
      if (screen.width > 0) {
        // From the waiting position most terminals go to the column before it.
        screen.column = screen.column >= screen.width ? screen.width - 2 : screen.column - 1;
        if (screen.column < 0) screen.column = 0;
      }
      break;
    case kLineFeed:
      break;
    case kCarriageReturn:
      screen.column = 0;
      break;
    default:
      return PutGlyph(screen, c, out);
  }
  out[0] = c;
  return 1;
}

// Puts a line end at `out` (at most 2 bytes); returns how many bytes it put.
inline int PutLineEnd(Screen& screen, unsigned char* out) {
  screen.column = 0;
  if (!screen.terminal) {
    out[0] = kLineFeed;
    return 1;
  }
  out[0] = kCarriageReturn;  // the terminal's output processing is off
  out[1] = kLineFeed;
  return 2;
}

// ---- Runs of printable ASCII -----------------------------------------------
//
// Most bytes are printable ASCII, 32 to 126: each is shown as itself in one
// column, and the line editor takes it as a character. Such a run (its length
// is PrintableAsciiLength, text/bytes.h) is handled whole, with the same
// effect as one byte at a time.

// Moves the column as showing `count` characters of one column each does:
// AdvanceColumn `count` times, in one step.
inline void AdvanceColumns(Screen& screen, int count) {
  if (screen.width <= 0 || count <= 0) return;
  // Counted from the column before the first character, which is the waiting
  // position's too: after a full row the cursor waits in the last column.
  screen.column = (screen.column + count - 1) % screen.width + 1;
}

// ---- Runs of the upper half ------------------------------------------------
//
// Code page 866's upper half, 128 to 255, holds every Cyrillic letter; each of
// its bytes is shown as two or three UTF-8 bytes in one column. Such a run is
// converted whole, through the table, with the same effect as PutChar of one
// byte at a time.

struct UpperHalfRun {
  int taken;  // bytes of code page 866 taken
  int put;    // UTF-8 bytes put for them
};

// Shows the bytes of 128 to 255 that start the `count` bytes at `chars`,
// stopping before the first other byte. There are kMaxGlyphBytes of room at
// `out` for each of the `count`.
inline UpperHalfRun PutUpperHalf(Screen& screen, const unsigned char* chars, int count,
                                 unsigned char* out) {
  UpperHalfRun run = {0, 0};
  for (; run.taken < count && chars[run.taken] >= 128; ++run.taken) {
    const Glyph& shown = kGlyphs.of[chars[run.taken]];
    out[run.put] = shown.bytes[0];
    out[run.put + 1] = shown.bytes[1];
    out[run.put + 2] = shown.bytes[2];
    run.put += shown.count;
  }
  AdvanceColumns(screen, run.taken);
  return run;
}

// ---- Colours -----------------------------------------------------------------
//
// The sequences of the disk map's colours, made here, in the layer that knows
// the terminal, for the map to draw into its picture:
//   ESC[{30-37}m, ESC[{90-97}m   foreground colour 0-7, 8-15 of the text palette
//   ESC[1;..m, ESC[4;..m         the same, bold or underlined
//   ESC[38;5;{16-255}m           a colour of a 256-colour terminal's palette
//   ESC[0m                       the terminal's own colours again

// The most bytes PutColour puts: ESC[38;5;255m.
inline constexpr int kMaxColourBytes = 11;

// The terminal's own colours, for PutColour.
inline constexpr int kOwnColours = -1;

// Added to a colour of the text palette (0 to 15): bold, or underlined.
inline constexpr int kBold = 1 << 8;
inline constexpr int kUnderlined = 1 << 9;

// Puts at `out` the sequence that sets the foreground `colour`: 0 to 15 of the
// 16-colour text palette (1 blue, 2 green, 4 red, 8 dark grey, 10 light
// green, ...), perhaps with kBold or kUnderlined added, 16 to 255 of a
// 256-colour terminal's, or kOwnColours. Returns how many bytes it put. (A
// sequence sets what it names and leaves the rest: after a bold or underlined
// colour, kOwnColours first.)
inline int PutColour(int colour, unsigned char* out) {
  int length = 0;
  out[length++] = 0x1b;
  out[length++] = '[';
  if (colour == kOwnColours) {
    out[length++] = '0';
  } else if (colour >= 16 && colour < 256) {
    for (char c : {'3', '8', ';', '5', ';'}) out[length++] = static_cast<unsigned char>(c);
    length += PutNumber(colour, 0, out + length, 3);
  } else {
    if (colour & kBold) out[length++] = '1', out[length++] = ';';
    if (colour & kUnderlined) out[length++] = '4', out[length++] = ';';
    // The palette counts blue, green, red as bits 0, 1, 2; the sequences
    // count red, green, blue.
    int ansi = ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
    out[length++] = (colour & 8) ? '9' : '3';
    out[length++] = static_cast<unsigned char>('0' + ansi);
  }
  out[length++] = 'm';
  return length;
}

}  // namespace tavin
