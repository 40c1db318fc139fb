// The console: standard input and output as the rest of the system sees them.
//
// This file holds the run's console record (streams.h), the output: buffered
// in blocks and put there by the screen's rules (screen.h), and the start and
// the ways out. The keys are read in input.cpp, the colours chosen in
// colour.cpp, the shell run on keys in memory in in_memory.cpp, and the
// terminal's mode and the signals are in terminal.cpp.
//
// A terminal is standard input and standard output both being terminals.
// Anything else is a pipe: the same keys and echo, LF line ends and no escape
// sequences at all, so a piped session's output is the screen a user would see.
// A terminal whose TERM is "dumb" is in raw mode with CR LF line ends, and
// otherwise kept as a pipe: no escape sequence reaches it. Written here:
//   ESC[25;92m  light green, at the start, when colour is wanted (ESC[25;32m
//               or ESC[25;38;5;22m, a dark green, on a light background)
//   ESC[0m      its end, on the way out, when no raw mode restores it
//               (--color=always on a pipe)
#include "console/console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/screen.h"
#include "console/streams.h"
#include "console/terminal.h"
#include "text/bytes.h"

namespace tavin {

Console console;

namespace {

// Whether TERM names a terminal that takes no escape sequence at all.
bool TerminalIsDumb() {
  const char* term = getenv("TERM");
  return term != nullptr && strcmp(term, "dumb") == 0;
}

// ConsoleStop on the way out through exit().
void StopAtExit() {
  console.at_exit = true;
  ConsoleStop();
}

[[noreturn]] void EndByInterrupt();
[[noreturn]] void EndQuietly();

void WaitForOutput() {
  pollfd out = {console.output_fd, POLLOUT, 0};
  poll(&out, 1, -1);
}

// A reader that went away is an end like any other; every other failure is
// worth a word at the end.
bool OutputGone(int error) {
  return error == EPIPE || error == EBADF || (error == EIO && console.output_terminal);
}

// In memory, output is kept instead of written, as much as there is room for.
void KeepOutput() {
  int room = kBufferSize - console.written_used;
  int kept = console.output_used < room ? console.output_used : room;
  memcpy(console.written + console.written_used, console.output, kept);
  console.written_used += kept;
  console.output_used = 0;
}

// On a terminal, what was written since the last line end (the prompt), for
// a redraw after a resize.
void RememberSinceLineEnd(const unsigned char* chars, int count) {
  if (!console.screen.terminal) return;
  LineText& row = console.since_line_end;
  int room = kMaxText - row.length;
  int kept = count < room ? count : room;
  memcpy(row.chars + row.length, chars, kept);
  row.length += kept;
}

// The light green's end on the way out, where no raw mode ends it (RestoreTerminal
// does that): once.
void EndGreen() {
  if (!console.green_to_end) return;
  console.green_to_end = false;
  PutSequence(kColourReset);
}

[[noreturn]] void EndByInterrupt() {
  console.stopping = true;
  if (console.screen.terminal) DiscardTypedKeys();
  console.input_next = console.input_end = 0;  // the keystrokes pending are discarded
  const unsigned char caret_c[] = {'^', 'C'};
  PutText(caret_c, 2);
  ShowLineEnd();
  EndGreen();
  FlushOutput();
  RestoreTerminal();
  _exit(255);
}

[[noreturn]] void EndQuietly() {
  console.stopping = true;
  RestoreTerminal();
  _exit(0);
}

}  // namespace

// ==== The steps the console's files share (streams.h) ===============================

void CheckInterrupt() {
  if (terminal_interrupted && !console.stopping) EndByInterrupt();
}

void FlushOutput() {
  if (console.output_used == 0) return;
  if (console.in_memory) {
    KeepOutput();
    return;
  }
  if (console.output_error != 0) {  // output failed: the session goes on unseen
    console.output_used = 0;
    return;
  }
  // Set for what the screen shows once this is written: a signal that comes
  // as soon as it is shown must find it so.
  terminal_at_line_start =
      console.screen.column == 0 && console.output[console.output_used - 1] == kLineFeed;
  int written = 0;
  while (written < console.output_used) {
    ssize_t count =
        write(console.output_fd, console.output + written, console.output_used - written);
    if (count > 0) {
      written += static_cast<int>(count);
      continue;
    }
    if (count < 0 && errno == EINTR && !terminal_interrupted) continue;
    if (count < 0 && errno == EAGAIN) {
      WaitForOutput();
      continue;
    }
    if (count < 0 && errno == EINTR && !console.stopping) {
      // Ctrl-C while the screen would not take more: what was not written
      // stays ahead of the "^C".
      console.output_used -= written;
      memmove(console.output, console.output + written, console.output_used);
      EndByInterrupt();
    }
    // Ctrl-C came on the way out, or standard output is gone: drop the rest.
    // Any other failure is remembered, and the session goes on.
    console.output_used = 0;
    int error = count < 0 ? errno : EIO;
    if (error == EINTR) return;
    if (!OutputGone(error)) {
      console.output_error = error;
      return;
    }
    if (!console.stopping) EndQuietly();
    return;
  }
  console.output_used = 0;
}

// Puts `count` characters into the output buffer as the screen shows them, a
// run at a time: printable ASCII copied as it is, the upper half through the
// glyph table, and any other byte alone.
void PutText(const unsigned char* chars, int count) {
  for (int i = 0; i < count;) {
    if (console.output_used > kBufferSize - kMaxGlyphBytes) FlushOutput();
    int room = kBufferSize - console.output_used;
    unsigned char* out = console.output + console.output_used;
    int left = count - i;
    if (chars[i] >= 128) {
      UpperHalfRun run =
          PutUpperHalf(console.screen, chars + i,
                       left < room / kMaxGlyphBytes ? left : room / kMaxGlyphBytes, out);
      console.output_used += run.put;
      i += run.taken;
    } else if (chars[i] >= 32 && chars[i] < kDelete) {
      int run = CopyPrintableAscii(chars + i, left < room ? left : room, out);
      AdvanceColumns(console.screen, run);
      console.output_used += run;
      i += run;
    } else {
      console.output_used += PutChar(console.screen, chars[i], out);
      ++i;
    }
  }
}

void ShowLineEnd() {
  if (console.output_used > kBufferSize - 2) FlushOutput();
  console.output_used += PutLineEnd(console.screen, console.output + console.output_used);
}

// Escape sequences bypass PutChar, which would show ESC as its glyph.
void PutSequence(const char* sequence) {
  int length = static_cast<int>(strlen(sequence));
  if (console.output_used + length > kBufferSize) FlushOutput();
  memcpy(console.output + console.output_used, sequence, length);
  console.output_used += length;
}

// ==== Start, output and the ways out =================================================

void ConsoleStart() {
  if (console.started) return;
  console.started = true;
  CatchSignals();
  console.output_terminal = isatty(STDOUT_FILENO);
  bool colour = ConsoleColourWanted();
  if (console.output_terminal && EnterRawMode(colour)) {
    console.screen.terminal = true;
    // A dumb terminal is kept as a pipe is, its columns untracked: a character
    // is erased on its row by backspaces, and a resize moves nothing.
    console.dumb = TerminalIsDumb();
    // After SIGWINCH is caught: no resize is missed.
    console.screen.width = console.dumb ? 0 : TerminalWidth();
  } else {
    // Without raw mode only --color=always gives colour; the way out ends it.
    colour = colour && console.colour_choice == ColourChoice::kAlways;
    console.green_to_end = colour;
  }
  if (colour) {
    // A terminal is asked its background, in raw mode so that the answer is
    // read as keys are; a pipe goes by COLORFGBG alone.
    ChooseGreen(console.screen.terminal && !console.dumb);
    PutSequence(kGreens[static_cast<int>(console.green)]);
  }
  atexit(StopAtExit);
}

void ConsoleStartOutput() {
  if (console.started) return;
  console.started = true;
  signal(SIGPIPE, SIG_IGN);  // a closed standard output shows as EPIPE instead
  atexit(StopAtExit);
}

void ConsoleWrite(const unsigned char* chars, int count) {
  CheckInterrupt();
  PutText(chars, count);
  RememberSinceLineEnd(chars, count);
}

void ConsoleWriteLine(const unsigned char* chars, int count) {
  CheckInterrupt();
  PutText(chars, count);
  ShowLineEnd();
  console.since_line_end.length = 0;
}

void ConsoleWriteShown(const unsigned char* bytes, int length, const unsigned char* chars,
                       int columns) {
  CheckInterrupt();
  if (console.output_used > kBufferSize - length) FlushOutput();
  memcpy(console.output + console.output_used, bytes, length);
  console.output_used += length;
  AdvanceColumns(console.screen, columns);
  RememberSinceLineEnd(chars, columns);
}

void ConsoleWriteHint(const LineText& text) {
  if (!console.screen.terminal) return;
  int room = ConsoleColumns() - 1;
  for (int at = AfterBlanks(text, 0); at < text.length;) {
    int count = LineOfWords(text, at, room);
    ConsoleWriteLine(Part(text, at + 1, count));
    at = AfterBlanks(text, at + count);
  }
}

void ConsoleWriteHostName(const char* name) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
  int left = static_cast<int>(strlen(name));
  while (left > 0) {
    LineText piece;
    int taken = AppendHostName(piece, bytes, left);
    ConsoleWrite(piece);
    bytes += taken;
    left -= taken;
  }
}

void ConsoleNewLine() {
  CheckInterrupt();
  ShowLineEnd();
  console.since_line_end.length = 0;
}

bool ConsoleOnTerminal() {
  return console.screen.terminal;
}

void ConsoleCheckInterrupt() {
  CheckInterrupt();
}

void ConsoleStop() {
  bool was_stopping = console.stopping;
  console.stopping = true;  // a failure now must not end the program under its caller
  EndGreen();
  FlushOutput();
  RestoreTerminal();
  console.stopping = was_stopping;
  if (console.output_error == 0 || console.output_error_reported) return;
  // As the core utilities do: one line, status 1.
  console.output_error_reported = true;
  char line[160] = "tavin: standard output: ";
#ifdef __GLIBC__
  const char* reason = strerrordesc_np(console.output_error);  // never translated
#else
  const char* reason = strerror(console.output_error);  // a C library without the above
#endif
  int used = static_cast<int>(strlen(line));
  if (reason == nullptr) reason = "Unknown error";
  for (; *reason != '\0' && used < static_cast<int>(sizeof line) - 1; ++reason)
    line[used++] = *reason;
  line[used++] = '\n';
  if (write(STDERR_FILENO, line, used) < 0) {
    // Nowhere left to say it; the status still tells.
  }
  if (console.at_exit) _exit(1);  // exit() may not be called again from atexit
  exit(1);
}

void ConsoleFlush() {
  CheckInterrupt();
  FlushOutput();
}

void ConsoleHoldTermination(bool hold) {
  HoldTermination(hold);
}

void ConsoleRemoveOnTermination(const char* path) {
  RemoveOnTermination(path);
}

}  // namespace tavin
