// The console's core, with no terminal attached: how a code page 866 byte is
// shown, and how keyboard bytes become one line with its echo.
//
// The console feeds it the bytes it reads and copies its echo to the screen;
// the unit tests feed it directly. Nothing here makes a system call.
#pragma once

#include "console/console.h"
#include "text/text.h"

namespace tavin {

// ---- The screen ---------------------------------------------------------------

// What the console knows of the screen it writes to.
struct Screen {
  bool terminal = false;  // escape sequences may be written; a line end is CR LF
  int width = 0;          // columns of a row; 0 when columns are not tracked
  // 0 to width. At width the last column was just written and the cursor waits
  // there: the next character starts a new row.
  int column = 0;
};

// The most bytes ShowChar puts out for one character.
inline constexpr int kMaxShownBytes = 3;

// Puts the bytes that show `c` at `out` (UTF-8, or the byte itself for bell,
// backspace, line feed and carriage return) and moves the column; returns how
// many bytes it put.
int ShowChar(Screen& screen, unsigned char c, unsigned char* out);

// Puts a line end at `out` (at most 2 bytes); returns how many bytes it put.
int ShowNewLine(Screen& screen, unsigned char* out);

// Most bytes are printable ASCII, 32 to 126: each is shown as itself in one
// column, and the line editor takes it as a character. Such a run is handled
// whole, with the same effect as one byte at a time.

// How many of the `count` bytes at `chars` are printable ASCII before the
// first that is not.
int PlainRunLength(const unsigned char* chars, int count);

// The same, copying that run to `out`, which has room for `count` bytes.
int CopyPlainRun(const unsigned char* chars, int count, unsigned char* out);

// Moves the column as showing `count` printable ASCII characters does.
void AdvanceColumns(Screen& screen, int count);

// ---- The line editor ------------------------------------------------------------

// Room for the echo of one input byte: erasing a whole line of characters that
// each stand at a row's end is the most (kMaxLineInput erase sequences).
inline constexpr int kEchoCapacity = 4096;

enum class EscapeState {
  kNone,
  kEscape,    // an Esc came: a key's sequence or a lone Esc
  kSequence,  // inside ESC [ ... or ESC O ..., until its final byte
};

struct LineEditor {
  LineText line;          // the characters held, at most kMaxLineInput
  LineText previous;      // the line returned before, for Ctrl-D and Ctrl-F
  bool done = false;      // Enter or end of input has ended `line`
  bool after_cr = false;  // the last Enter was a CR: an LF right after it is part of it
  EscapeState escape = EscapeState::kNone;
  unsigned char held[4] = {};  // the first bytes of a UTF-8 character
  int held_count = 0;
  unsigned char echo[kEchoCapacity] = {};  // bytes for the screen, not yet taken
  int echo_length = 0;
};

// Starts a new, empty line.
void EditorBegin(LineEditor& editor);

// Takes one byte from the keyboard. Sets `done` when it ends the line.
void EditorFeed(LineEditor& editor, Screen& screen, unsigned char byte);

// Takes the characters that start `bytes` -- printable ASCII, and characters
// of two UTF-8 bytes, as Cyrillic letters are -- exactly as EditorFeed would
// take them byte by byte, when the editor stands between keys (no escape
// sequence, UTF-8 character or CR LF under way). Stops before the first other
// byte; returns how many bytes it took, 0 when it took none. Its echo is at
// most 2 * kMaxLineInput bytes.
int EditorFeedText(LineEditor& editor, Screen& screen, const unsigned char* bytes, int count);

// No byte came for a while: an Esc waiting for its sequence was a lone Esc.
void EditorPause(LineEditor& editor, Screen& screen);

// The input has ended: what is held forms the line, as if Enter were pressed.
void EditorEnd(LineEditor& editor, Screen& screen);

}  // namespace tavin
