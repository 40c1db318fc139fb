// The line editor: how keyboard bytes become one line of code page 866, with
// the echo that draws it on the screen.
//
// The console feeds it the bytes it reads and copies its echo to the screen;
// the unit tests and the fuzzer feed it directly. Nothing here makes a system
// call. It decodes typed UTF-8 into code page 866 and takes the editing keys:
// Backspace, Delete and Ctrl-S erase the last character, Esc and Ctrl-A all of
// them, Ctrl-D and Ctrl-F bring back the line before; Enter ends the line.
#pragma once

#include "console/screen.h"
#include "text/text.h"

namespace tavin {

// The most characters one keyboard line holds.
inline constexpr int kMaxLineInput = 126;

// Room for the echo of one input byte: erasing a whole line of characters that
// each stand at a row's end is the most (kMaxLineInput erase sequences).
inline constexpr int kEchoCapacity = 4096;
// The most echo one EditorFeedText puts: two bytes a character, and a line end.
inline constexpr int kMaxTextEcho = 2 * kMaxLineInput + 2;

enum class EscapeState {
  kNone,
  kEscape,    // an Esc came: a key's sequence or a lone Esc
  kSequence,  // inside ESC [ ... or ESC O ..., until its final byte
};

struct LineEditor {
  LineText line;          // the characters held, at most kMaxLineInput
  LineText previous;      // the line returned before, for Ctrl-D and Ctrl-F (from EditorBegin on)
  bool done = false;      // Enter or end of input has ended `line`
  bool after_cr = false;  // the last Enter was a CR: an LF right after it is part of it
  EscapeState escape = EscapeState::kNone;
  unsigned char held[4] = {};  // the first bytes of a UTF-8 character
  int held_count = 0;
  unsigned char echo[kEchoCapacity] = {};  // bytes for the screen, not yet taken
  int echo_length = 0;
};

// Starts a new, empty line; the line ended before becomes `previous`.
void EditorBegin(LineEditor& editor);

// Takes one byte from the keyboard. Sets `done` when it ends the line.
void EditorFeed(LineEditor& editor, Screen& screen, unsigned char byte);

// Takes the characters that start `bytes` -- printable ASCII, and characters
// of two UTF-8 bytes, as Cyrillic letters are -- exactly as EditorFeed would
// take them byte by byte, when the editor stands between keys (no escape
// sequence, UTF-8 character or CR LF under way), and a line feed that follows
// them, which ends the line as EditorFeed would. Stops before the first other
// byte, or after the line feed; returns how many bytes it took, 0 when it took
// none. Its echo is at most kMaxTextEcho bytes.
int EditorFeedText(LineEditor& editor, Screen& screen, const unsigned char* bytes, int count);

// No byte came for a while: an Esc waiting for its sequence was a lone Esc.
void EditorPause(LineEditor& editor, Screen& screen);

// The input has ended: what is held forms the line, as if Enter were pressed.
void EditorEnd(LineEditor& editor, Screen& screen);

}  // namespace tavin
