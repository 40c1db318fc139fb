// The console: the only layer that knows about the terminal.
//
// Everything above it speaks code page 866 text. On output each byte is shown
// as its character in UTF-8 (control bytes other than bell, backspace, line
// feed and carriage return as their classic screen glyphs, so an image can
// never inject an escape sequence); on input UTF-8 is decoded back into code
// page 866 (both with the text module's UTF-8, text/utf8.h). On a terminal the
// console runs in raw mode, in light green, and restores the terminal on every
// way out. On a pipe it writes no escape sequences and the output is the
// screen a user would see.
//
// Its parts: screen.h (how a byte is shown), line_editor.h (keys to a line),
// terminal.h (raw mode and signals) and console.cpp (the streams).
#pragma once

#include "text/text.h"

namespace tavin {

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
// kMaxLineInput (126, in line_editor.h) characters, each of code 32 to 255.
// End of input ends the line as Enter would; a read at end of input gives an
// empty line.
LineText ConsoleReadLine();

// Acts on a Ctrl-C that came since the last console call, as a read or a write
// would: for work that may run long without either, such as reading an image.
void ConsoleCheckInterrupt();

// Flushes output and restores the terminal. Safe to call more than once.
void ConsoleStop();

}  // namespace tavin
