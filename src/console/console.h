// The console: the only layer that knows about the terminal.
//
// Everything above it speaks code page 866 text. On output each byte is shown
// as its character in UTF-8 (control bytes other than bell, backspace, line
// feed and carriage return as their classic screen glyphs, so an image can
// never inject an escape sequence); on input UTF-8 is decoded back into code
// page 866. On a terminal the console runs in raw mode, in light green, and
// restores the terminal on every way out. On a pipe it writes no escape
// sequences and the output is the screen a user would see.
#pragma once

#include "text/text.h"

namespace tavin {

// The most characters one keyboard line holds.
inline constexpr int kMaxLineInput = 126;

// Prepares the console; call once before any other console operation.
void ConsoleStart();

// Writes characters as the screen shows them. Output is buffered and flushed
// before the console waits for input and at ConsoleStop.
void ConsoleWrite(const unsigned char* chars, int count);
template <int C>
void ConsoleWrite(const Text<C>& text) {
  ConsoleWrite(text.chars, text.length);
}

// Writes a line end: CR LF on a terminal, LF on a pipe.
void ConsoleNewLine();

template <int C>
void ConsoleWriteLine(const Text<C>& text) {
  ConsoleWrite(text);
  ConsoleNewLine();
}

// Reads one keyboard line with the editing keys, echoing as it goes: at most
// kMaxLineInput characters, each of code 32 to 255. End of input ends the line
// as Enter would; a read at end of input gives an empty line.
LineText ConsoleReadLine();

// Acts on a Ctrl-C that came since the last console call, as a read or a write
// would: for work that may run long without either, such as reading an image.
void ConsoleCheckInterrupt();

// Flushes output and restores the terminal. When writing standard output
// failed during the run (a full disk, say; not a reader that went away), it
// then writes one line such as "tavin: standard output: No space left on
// device" on standard error and ends the program with status 1. Safe to call
// more than once.
void ConsoleStop();

// ---- For SAVE: writing beside the screen, and a temporary file on the way out ----

// Writes out the output buffered so far, so that what is written next to the
// same device or file comes after it.
void ConsoleFlush();

// While held, SIGTERM, SIGHUP and SIGQUIT wait; on release one that came
// meanwhile acts. For steps that must not be split by the end of the program;
// holds do not nest.
void ConsoleHoldTermination(bool hold);

// Names a file (the path is copied) that SIGTERM, SIGHUP or SIGQUIT removes
// before the program dies of it; nullptr forgets it.
void ConsoleRemoveOnTermination(const char* path);

}  // namespace tavin
