// The console: the only layer that knows about the terminal.
//
// Everything above it speaks code page 866 text. On output each byte is shown
// as its character in UTF-8 (control bytes other than bell, backspace, line
// feed and carriage return as their classic screen glyphs, so an image can
// never inject an escape sequence); on input UTF-8 is decoded back into code
// page 866 (both with the text module's UTF-8, text/utf8.h). On a terminal the
// console runs in raw mode, in light green unless colour is unwanted
// (ConsoleColourWanted) or the background is known light (a dark green then),
// draws prompt and line again when a resize of the window moved them, and
// restores the terminal on every way out. On a pipe it
// writes no escape sequences (but the colours, when --color=always asks for
// them) and the output is the screen a user would see. A fixed message is
// shown by the same rules, once, at compile time (OnScreen), so writing it
// costs a copy.
//
// The escape sequences it writes, all on a terminal only, and none where TERM
// is "dumb" (but the colours, also on a pipe, under --color=always):
//   ESC]11;?ESC\, ESC[c  asking the background colour and the attributes, at the
//                        start, where colour is wanted; the answers are taken
//                        out of the input, typed bytes around them kept
//   ESC[25;92m, ESC[0m   light green at the start, the terminal's colours at the end
//   ESC[25;32m, ESC[25;38;5;22m   the dark green, on a background known light
//   ESC[A, ESC[{n}G      erasing a character across a wrapped row
//   ESC[6n, ESC[{n}A, ESC[J   asking where the cursor is, and drawing prompt and
//                        line again, after a resize
//   ESC[{30-37}m, ESC[{90-97}m, ESC[38;5;{16-255}m, ESC[1;..m, ESC[4;..m
//                        the colours of tavin --map (output only), made by
//                        PutColour (screen.h)
//   ESC[2m, ESC[22m      dim and normal again, around a note line (tavin --trace)
//
// Its parts. The faces: this header, and screen.h (how a byte is shown).
// Private to the console: line_editor.h (keys to a line), resize.h (the
// screen after a resize), background.h (the background, light or dark),
// terminal.h (raw mode and signals, terminal.cpp) and streams.h (the
// console's record). This header's functions are defined in
// console.cpp (start, output, the ways out), input.cpp (ConsoleReadLine and
// the terminal's answers), colour.cpp (colour, notes, output only) and
// in_memory.cpp (the shell on keys in memory).
#pragma once

#include <cstddef>

#include "console/screen.h"
#include "text/text.h"

namespace tavin {

// ---- Colour ------------------------------------------------------------------

// When colour is written, as the command line's --color=WHEN asks.
enum class ColourChoice {
  kAuto,    // where it is wanted: ConsoleColourWanted
  kAlways,  // on a pipe too, whatever NO_COLOR and TERM say
  kNever,   // nowhere
};

// The choice for the whole run, kAuto until set; call before ConsoleStart or
// ConsoleStartOutput.
void ConsoleChooseColour(ColourChoice choice);

// Whether colour escapes may be written. Under kAuto: standard output is a
// terminal, NO_COLOR is unset or empty, and TERM is set and not "dumb" (and
// the session's light green also needs raw mode, so a terminal on both
// streams). The console's light green follows it, and so should anything
// else that writes colour.
bool ConsoleColourWanted();

// How many colours the terminal shows: 256 when TERM ends in "256color" or
// COLORTERM is "truecolor" or "24bit", otherwise 16 (of which an 8-colour
// terminal shows the first 8 alike).
int ConsoleColourCount();

// The columns of the terminal that standard output is; 80 when it is none
// (a pipe, a file) or does not tell.
int ConsoleColumns();

// The rows of the terminal that standard output is; 0 when it is none or does
// not tell (tavin --map fits its picture to them).
int ConsoleRows();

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

// Writes characters and a line end, as ConsoleWrite and ConsoleNewLine do.
void ConsoleWriteLine(const unsigned char* chars, int count);
template <int C>
void ConsoleWriteLine(const Text<C>& text) {
  ConsoleWriteLine(text.chars, text.length);
}

// ---- Fixed messages --------------------------------------------------------
//
// A message that is always the same is turned into what the screen shows at
// compile time: its UTF-8 bytes and the columns they take. Writing it is a
// copy; a message around a name is written in pieces.

template <int Capacity>
struct ScreenText {
  unsigned char bytes[Capacity] = {};
  int length = 0;                      // bytes
  unsigned char chars[Capacity] = {};  // the code page 866 text they show
  int columns = 0;                     // its characters, one column each
};

// Not constexpr on purpose: reaching it in OnScreen() stops the compilation.
void ControlCharacterInMessage();

// The screen form of the code page 866 text Cp866 makes of a UTF-8 literal,
// exactly as ConsoleWrite of that text shows it. A character code page 866
// lacks, or a control character (one that acts on the screen or shows as a
// glyph), is a compile error. Each character is then shown as the UTF-8 that
// spelled it, so the literal's size is room enough.
template <std::size_t N>
consteval ScreenText<N> OnScreen(const char (&utf8)[N]) {
  LineText text = Cp866FromLiteral(utf8);
  ScreenText<N> screen;
  for (int i = 0; i < text.length; ++i) {
    unsigned char c = text.chars[i];
    if (c < 32 || c == kDelete) ControlCharacterInMessage();
    const Glyph& shown = kGlyphs.of[c];
    for (int k = 0; k < shown.count; ++k) screen.bytes[screen.length++] = shown.bytes[k];
    screen.chars[i] = c;
  }
  screen.columns = text.length;
  return screen;
}

// Writes bytes already in their screen form: they show the `columns`
// characters at `chars`, one column each.
void ConsoleWriteShown(const unsigned char* bytes, int length, const unsigned char* chars,
                       int columns);

// Writes a fixed message.
template <int N>
void ConsoleWrite(const ScreenText<N>& message) {
  ConsoleWriteShown(message.bytes, message.length, message.chars, message.columns);
}

template <int N>
void ConsoleWriteLine(const ScreenText<N>& message) {
  ConsoleWrite(message);
  ConsoleNewLine();
}

// On a terminal only, writes `text` and a line end as ConsoleWriteLine does,
// broken at blanks into rows a column short of the screen (ConsoleColumns)
// where it is wider: a hint for a user at the keyboard, which a pipe never
// shows.
void ConsoleWriteHint(const LineText& text);

// Writes a host file name, bytes as the host has them (a path from the command
// line, say), however long: as AppendHostName (text.h) shows it, a character
// code page 866 lacks as "?".
void ConsoleWriteHostName(const char* name);

// Reads one keyboard line with the editing keys, echoing as it goes: at most
// kMaxLineInput (126, in line_editor.h) characters, each of code 32 to 255.
// End of input ends the line as Enter would; a read at end of input gives an
// empty line. The line stays the console's: it holds until the next read.
const LineText& ConsoleReadLine();

// Whether the console runs on a terminal: standard input and output both
// terminals, in raw mode.
bool ConsoleOnTerminal();

// Whether the input has ended: a ConsoleReadLine from now on gives an empty
// line at once, as no Enter typed does.
bool ConsoleInputEnded();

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

// ---- Notes among the session's lines (tavin --trace) -------------------------

// Writes one line already in its screen form, UTF-8 `bytes` that show
// `columns` characters of one column each, and a line end: a note beside the
// session, which may hold characters code page 866 lacks. With `dim` (the
// caller's choice, by ConsoleColourWanted) it is written dim, but never on a
// background known light, where dim is barely seen.
void ConsoleWriteNoteLine(const unsigned char* bytes, int length, int columns, bool dim);

// ---- Output only, for what is written at once (tavin --map, --help, --version)

// Prepares the console for output only, instead of ConsoleStart: no raw mode,
// no input, the terminal's settings untouched, LF line ends. A picture in
// colour (tavin --map) comes with its colour sequences made (screen.h,
// PutColour) and is written as it is.
void ConsoleStartOutput();

// What is written from now on goes to standard error when `on`, to standard
// output otherwise; what was written before is flushed first.
void ConsoleToStandardError(bool on);

// ---- end of output only

// ---- In memory, for an exercise: the shell run on keys held in memory -------
//
// For `tavin --exercise`, after ConsoleStartOutput: the shell runs on keys from
// memory and what it writes is kept, so that no terminal, file or pipe is
// touched. While in memory, ConsoleReadLine reads the keys given here, with
// the keys and echo of a pipe, and finds the end of input when they run out;
// everything written is kept, in the bytes a pipe would show, instead of going
// to standard output.

// Goes (or goes again) into memory: `input` (`count` bytes, UTF-8 as typed,
// at most 64 KiB) is copied as the keys to read, and what was kept before is
// dropped.
void ConsoleStartInMemory(const unsigned char* input, int count);

// How many of the keys given to ConsoleStartInMemory are still unread.
int ConsoleInputLeft();

// What has been written since ConsoleStartInMemory: `*length` bytes, at most
// 64 KiB (what comes past that is dropped), valid until the next console call.
const unsigned char* ConsoleWritten(int* length);

// Leaves memory: what is written from now on goes to standard output again.
void ConsoleEndInMemory();

// ---- end of in memory

}  // namespace tavin
