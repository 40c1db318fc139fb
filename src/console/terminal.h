// The terminal's mode and the signals, defined in terminal.cpp: private to the
// console, which alone puts the terminal in raw mode (console.cpp) and acts on
// Ctrl-C, resizes and continues (input.cpp). The flags below are the
// terminal's signals as its handlers set them, hence their prefix.
#pragma once

#include <signal.h>

namespace tavin {

// Set by the Ctrl-C (SIGINT) handler; the console acts on it at its next read
// or write, and lets the signal through only while it waits for input.
extern volatile sig_atomic_t terminal_interrupted;

// Set by the SIGWINCH handler: the window's size changed. The console clears
// it when it takes the new width, between keys or while it waits for them.
extern volatile sig_atomic_t terminal_resized;

// Set by the SIGCONT handler once it has taken raw mode again after a stop:
// the shell had the terminal meanwhile. The console clears it when it has
// drawn prompt and line again, between keys or while it waits for them.
extern volatile sig_atomic_t terminal_continued;

// Kept by the console after each write to the terminal: what it wrote last was
// a line end, so the cursor stands at the start of an empty row.
extern volatile sig_atomic_t terminal_at_line_start;

// The colour of the whole run, blinking off, background kept: light green
// where the background is dark or not known, where it is known light a dark
// green (of the 256-colour palette where the terminal shows 256).
// RestoreTerminal gives the terminal its own colours back.
enum class Green { kLight, kDark, kDark256 };
inline constexpr const char* kGreens[] = {"\x1b[25;92m", "\x1b[25;32m", "\x1b[25;38;5;22m"};
inline constexpr char kColourReset[] = "\x1b[0m";

// The green a continue after a stop sets again (kLight until set).
void TakeGreenAfterStops(Green green);

// Catches Ctrl-C into `terminal_interrupted`; lets a closed standard output show as
// EPIPE and a file past the size limit as EFBIG instead of killing the
// program; and catches SIGTERM, SIGHUP and SIGQUIT, which restore the terminal
// and remove SAVE's temporary file before the program dies of them. Call once,
// first.
void CatchSignals();

// While `hold`, SIGTERM, SIGHUP and SIGQUIT wait; on release one that came
// meanwhile acts.
void HoldTermination(bool hold);

// The file the termination signals remove (the path is copied); nullptr for
// none.
void RemoveOnTermination(const char* path);

// While `hold`, a stop (SIGTSTP) waits; on release one that came meanwhile
// stops the program, and the release returns once it is continued. For a wait
// for the terminal's answer, which must not reach the shell instead.
void HoldStop(bool hold);

// When standard input and standard output are both a terminal: puts it in raw
// mode and catches the signals that end the program, so that mode (and the
// colour, when `colour`: the console sets it) are restored on every way out,
// catches resizes into `terminal_resized`, and a stop and a continue: mode and colour
// given back before the stop, taken again after it (`terminal_continued`). False, with
// nothing changed, on anything else.
bool EnterRawMode(bool colour);

// The terminal's columns, or 80 when it does not tell.
int TerminalWidth();

// The terminal's rows, or 0 when it does not tell.
int TerminalHeight();

// Drops the keys typed and not read yet.
void DiscardTypedKeys();

// The terminal's own mode and colours again; nothing unless in raw mode, and
// only once. Async-signal-safe.
void RestoreTerminal();

}  // namespace tavin
