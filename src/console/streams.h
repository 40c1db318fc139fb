// The console's streams, private to the console: the one record of the run's
// console state and the steps its files share. Both are defined in
// console.cpp; input.cpp (keys in), colour.cpp (colour, output only, notes)
// and in_memory.cpp use them.
#pragma once

#include <unistd.h>

#include "console/background.h"
#include "console/console.h"
#include "console/line_editor.h"
#include "console/resize.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "text/text.h"

namespace tavin {

inline constexpr int kBufferSize = 64 * 1024;

struct Console {
  bool started = false;
  ColourChoice colour_choice = ColourChoice::kAuto;
  bool green_to_end = false;      // the green set without raw mode: ended by EndGreen
  int output_fd = STDOUT_FILENO;  // standard error while ConsoleToStandardError is on
  bool stopping = false;          // on the way out: a failed write no longer ends the program
  Screen screen;
  LineEditor editor;
  // On a terminal: the characters written since the last line end (the
  // prompt), drawn again with the line after a resize.
  LineText since_line_end;
  RowsOnResize rows_on_resize = RowsOnResize::kNotSeen;
  unsigned char output[kBufferSize];
  int output_used = 0;
  unsigned char input[kBufferSize];
  int input_next = 0;
  int input_end = 0;
  bool output_terminal = false;  // standard output is a terminal, hung up or not
  int output_error = 0;          // why writing standard output failed; 0 while it works
  bool output_error_reported = false;
  bool at_exit = false;  // ConsoleStop runs from atexit, where exit() may not be called
  // ConsoleStartInMemory: keys from memory, output kept in `written`.
  bool in_memory = false;
  unsigned char written[kBufferSize];
  int written_used = 0;
  bool input_ended = false;  // a read found the end of the input
  bool dumb = false;         // TERM=dumb: on a terminal, still no escape sequence at all
  // The session's green, chosen for the background (ChooseGreen, colour.cpp).
  Green green = Green::kLight;
  bool light_background = false;  // known light: the dark green, and notes never dim
  // The background was asked for and no answer has come yet: one that comes
  // late is taken out of the input as it arrives (input.cpp).
  bool background_asked = false;
};

extern Console console;

// ---- Output (console.cpp) ------------------------------------------------------

// Writes out what is buffered: to standard output (or standard error), or in
// memory into `written`. A failure is handled by the exit rules (console.h).
void FlushOutput();

// Puts `count` characters into the output buffer as the screen shows them.
void PutText(const unsigned char* chars, int count);

// Puts a line end as the screen takes it.
void ShowLineEnd();

// Puts an escape sequence as it is: PutText would show ESC as its glyph.
void PutSequence(const char* sequence);

// Ends the program after a Ctrl-C that came since the last check, unless on the
// way out already.
void CheckInterrupt();

// ---- Colour (colour.cpp) ---------------------------------------------------------

// Chooses the session's green: the dark one where the background is known
// light, by the terminal's answer (asked when `ask`) or else by COLORFGBG.
void ChooseGreen(bool ask);

// Takes the green for `background` from here on: light green unless it is
// light (console.green, console.light_background, and the green a continue
// sets again).
void UseGreenFor(Background background);

// ---- The terminal's answers (input.cpp) -------------------------------------------

// What the terminal is asked.
enum class Question {
  kCursor,      // where its cursor is (ESC[6n)
  kBackground,  // its background colour, and its attributes (kAskBackground)
};

// What it answered, when it did: `column` from 1 for kCursor, the background
// for kBackground (kUnknown where the attributes came without it).
struct Answer {
  bool answered = false;
  int column = 0;
  Background background = Background::kUnknown;
};

// Asks the terminal `question` and waits for the answer, at most `limit_ms`;
// a stop (SIGTSTP) that comes meanwhile is taken once the wait is over. Bytes
// typed before or after the answer stay in the input, in their order, for the
// line editor.
Answer AskTerminal(Question question, int limit_ms);

}  // namespace tavin
