// The console: standard input and output as the rest of the system sees them.
//
// It buffers output in blocks and puts it there by the screen's rules (screen.h);
// it reads input in blocks, waits for it without missing a Ctrl-C, and feeds
// it to the line editor (line_editor.h), whose echo it writes. The terminal's
// mode and the signals are in terminal.cpp.
//
// A terminal is standard input and standard output both being terminals.
// Anything else is a pipe: the same keys and echo, LF line ends and no escape
// sequences at all, so a piped session's output is the screen a user would see.
// A terminal whose TERM is "dumb" is in raw mode with CR LF line ends, and
// otherwise kept as a pipe: no escape sequence reaches it.
//
// When the window is resized (SIGWINCH, which cuts a wait for input short as
// Ctrl-C does), the console takes the new width between keys. If that moves
// the rows of the prompt and the line, it asks the terminal where the cursor
// is and has them drawn again at the new width (resize.h). After a stop and a
// continue, prompt and line are drawn again on the row the shell left the
// cursor in, from a carriage return. Written here:
//   ESC[25;92m  light green, at the start, when colour is wanted
//   ESC[0m      its end, on the way out, when no raw mode restores it
//               (--color=always on a pipe)
//   ESC[6n      where is the cursor? after a resize that moved rows; the
//               answer is taken out of the input, typed bytes around it kept
// The line editor, resize.cpp and terminal.cpp list the rest.
#include "console/console.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/line_editor.h"
#include "console/resize.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "text/bytes.h"

namespace tavin {

namespace {

constexpr int kBufferSize = 64 * 1024;
// How long a terminal may take between the bytes of one key's sequence; an Esc
// followed by nothing for this long is a lone Esc.
constexpr int kEscapeTimeoutMs = 100;
// How long a terminal may take to tell where its cursor is. One that never
// answers costs this once for each resize that moves rows, and loses no key.
constexpr int kCursorReportTimeoutMs = 500;

struct Console {
  bool started = false;
  ColourChoice colour_choice = ColourChoice::kAuto;
  bool colour = false;            // output only: ConsoleSetColour writes its sequence
  bool green_to_end = false;      // light green set without raw mode: ended by EndGreen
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
};

Console console;

// Whether the environment allows colour: NO_COLOR unset or empty, and TERM
// set and not "dumb".
bool ColourAllowed() {
  const char* no_colour = getenv("NO_COLOR");
  const char* term = getenv("TERM");
  return (no_colour == nullptr || no_colour[0] == '\0') && term != nullptr && term[0] != '\0' &&
         strcmp(term, "dumb") != 0;
}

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

void CheckInterrupt() {
  if (interrupted && !console.stopping) EndByInterrupt();
}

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
  at_line_start =
      console.screen.column == 0 && console.output[console.output_used - 1] == kLineFeed;
  int written = 0;
  while (written < console.output_used) {
    ssize_t count =
        write(console.output_fd, console.output + written, console.output_used - written);
    if (count > 0) {
      written += static_cast<int>(count);
      continue;
    }
    if (count < 0 && errno == EINTR && !interrupted) continue;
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

// The light green's end on the way out, where no raw mode ends it (RestoreTerminal
// does that): once.
void EndGreen() {
  if (!console.green_to_end) return;
  console.green_to_end = false;
  PutSequence(kColourReset);
}

void TakeEcho() {
  LineEditor& editor = console.editor;
  if (editor.echo_length == 0) return;
  if (console.output_used + editor.echo_length > kBufferSize) FlushOutput();
  CopyRun(console.output, console.output_used, editor.echo, 0, editor.echo_length);
  console.output_used += editor.echo_length;
  editor.echo_length = 0;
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

// Whether a byte can be read at once.
bool InputReady() {
  pollfd in = {STDIN_FILENO, POLLIN, 0};
  return poll(&in, 1, 0) > 0;
}

enum class Wake { kInput, kTimeout, kResize };

// Whether the screen waits to be drawn again: after a resize, or after a stop
// and a continue.
bool RedrawWaiting() {
  return resized || continued;
}

// Waits until a byte can be read (or reading would fail), or `timeout_ms` (-1
// for none) passes, or the window is resized or the program continued after a
// stop: with `resize_wakes`, also by one that came before the wait. SIGINT,
// SIGWINCH and SIGCONT are held from the check until ppoll lets them through,
// so one that comes just before the wait cannot be missed.
Wake WaitForInput(int timeout_ms, bool resize_wakes) {
  sigset_t wakers, mask;
  sigemptyset(&wakers);
  sigaddset(&wakers, SIGINT);
  sigaddset(&wakers, SIGWINCH);
  sigaddset(&wakers, SIGCONT);
  for (;;) {
    sigprocmask(SIG_BLOCK, &wakers, &mask);
    if (interrupted) {
      sigprocmask(SIG_SETMASK, &mask, nullptr);
      CheckInterrupt();
    }
    if (resize_wakes && RedrawWaiting()) {
      sigprocmask(SIG_SETMASK, &mask, nullptr);
      return Wake::kResize;
    }
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    timespec limit = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    int ready = ppoll(&in, 1, timeout_ms < 0 ? nullptr : &limit, &mask);
    int error = errno;
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (ready > 0) return Wake::kInput;
    if (ready == 0) return Wake::kTimeout;
    if (error == EINTR) {
      CheckInterrupt();
      if (RedrawWaiting()) return Wake::kResize;
      continue;
    }
    return Wake::kInput;  // the read will tell what is wrong
  }
}

enum class Arrival { kBytes, kPause, kEnd, kResize };

// Refills the input buffer. Output is flushed before any wait, so whoever
// drives us sees the prompt; a script that is already there costs no flush.
Arrival ReadInput(bool escape_waiting) {
  if (console.in_memory) return Arrival::kEnd;  // every key in memory is in the buffer
  if (!InputReady()) {
    FlushOutput();
    int timeout = escape_waiting && console.screen.terminal ? kEscapeTimeoutMs : -1;
    switch (WaitForInput(timeout, console.screen.terminal)) {
      case Wake::kInput:
        break;
      case Wake::kTimeout:
        return Arrival::kPause;
      case Wake::kResize:
        return Arrival::kResize;
    }
  }
  for (;;) {
    ssize_t count = read(STDIN_FILENO, console.input, kBufferSize);
    if (count > 0) {
      console.input_next = 0;
      console.input_end = static_cast<int>(count);
      return Arrival::kBytes;
    }
    if (count < 0 && errno == EINTR) {
      CheckInterrupt();
      continue;
    }
    if (count < 0 && errno == EAGAIN) {
      WaitForInput(-1, false);
      continue;
    }
    return Arrival::kEnd;  // end of file, a hung-up terminal, no standard input
  }
}

// A long long: a 32-bit long overflows after 24 days of a monotonic clock.
long long MillisecondsNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000LL;
}

// Asks the terminal where its cursor is: the column it reports (from 1), or 0
// when no answer came in time. Bytes typed before or after the answer stay in
// the input, in their order, for the line editor.
int AskCursorColumn() {
  PutSequence(kAskCursor);
  FlushOutput();
  int kept = console.input_end - console.input_next;
  memmove(console.input, console.input + console.input_next, kept);
  console.input_next = 0;
  console.input_end = kept;
  long long deadline = MillisecondsNow() + kCursorReportTimeoutMs;
  for (;;) {
    int start, length, column;
    if (FindCursorReport(console.input + kept, console.input_end - kept, &start, &length,
                         &column)) {
      start += kept;
      memmove(console.input + start, console.input + start + length,
              console.input_end - start - length);
      console.input_end -= length;
      return column;
    }
    long long left = deadline - MillisecondsNow();
    if (left <= 0 || console.input_end == kBufferSize) return 0;
    Wake wake = WaitForInput(static_cast<int>(left), false);
    if (wake == Wake::kTimeout) return 0;
    if (wake == Wake::kResize) continue;  // taken after this one
    ssize_t count =
        read(STDIN_FILENO, console.input + console.input_end, kBufferSize - console.input_end);
    if (count > 0) {
      console.input_end += static_cast<int>(count);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      return 0;  // the input ended or failed: reading it again will tell
    }
  }
}

// The window was resized: the screen is brought to the new width, and prompt
// and line drawn again when that moved their rows.
void TakeResize() {
  resized = 0;  // first: a resize from here on is taken again
  Screen& screen = console.screen;
  if (!screen.terminal || console.dumb) return;
  int width = TerminalWidth();
  if (width == screen.width) return;
  const LineText& prompt = console.since_line_end;
  const LineText& line = console.editor.line;
  int reported = 0;
  if (ResizeMovesRows(screen, ColumnsOf(prompt.chars, prompt.length) + line.length, width))
    reported = AskCursorColumn();
  if (console.output_used > kBufferSize - kMaxRedrawBytes) FlushOutput();
  console.output_used +=
      RedrawAfterResize(screen, console.rows_on_resize, prompt.chars, prompt.length, line, width,
                        reported, console.output + console.output_used);
}

// Whether `text` ends in `end`.
bool EndsWith(const char* text, const char* end) {
  size_t length = strlen(text), end_length = strlen(end);
  return length >= end_length && strcmp(text + length - end_length, end) == 0;
}

// The program was stopped and continued: the shell had the terminal
// meanwhile and left the cursor at the start of a row (a SIGTSTP ended
// Tavin's own row first). Prompt and line are drawn again from a carriage
// return, at the width of now.
void TakeContinue() {
  continued = 0;  // first: a continue from here on is taken again
  Screen& screen = console.screen;
  if (!screen.terminal) return;
  if (!console.dumb) {
    resized = 0;  // the width of now is taken here
    screen.width = TerminalWidth();
  }
  const LineText& prompt = console.since_line_end;
  const LineText& line = console.editor.line;
  if (console.output_used > kBufferSize - kMaxRedrawBytes) FlushOutput();
  unsigned char* out = console.output + console.output_used;
  int count = PutChar(screen, kCarriageReturn, out);
  for (int i = 0; i < prompt.length; ++i) count += PutChar(screen, prompt.chars[i], out + count);
  for (int i = 0; i < line.length; ++i) count += PutChar(screen, line.chars[i], out + count);
  console.output_used += count;
}

}  // namespace

// ==== Colour =======================================================================

void ConsoleChooseColour(ColourChoice choice) {
  console.colour_choice = choice;
}

bool ConsoleColourWanted() {
  switch (console.colour_choice) {
    case ColourChoice::kAlways:
      return true;
    case ColourChoice::kNever:
      return false;
    case ColourChoice::kAuto:
      break;
  }
  return isatty(STDOUT_FILENO) && ColourAllowed();
}

int ConsoleColourCount() {
  const char* term = getenv("TERM");
  const char* colour_term = getenv("COLORTERM");
  bool many = (term != nullptr && EndsWith(term, "256color")) ||
              (colour_term != nullptr &&
               (strcmp(colour_term, "truecolor") == 0 || strcmp(colour_term, "24bit") == 0));
  return many ? 256 : 16;
}

int ConsoleColumns() {
  return isatty(STDOUT_FILENO) ? TerminalWidth() : 80;
}

// ==== end of colour ==================================================================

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
  if (colour) PutSequence(kGreen);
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

const LineText& ConsoleReadLine() {
  CheckInterrupt();
  Screen& screen = console.screen;
  LineEditor& editor = console.editor;
  EditorBegin(editor);
  while (!editor.done) {
    if (console.input_next < console.input_end) {
      // Characters a run at a time, with the line feed that ends them; the
      // byte they stop before, a key or any other, one at a time.
      console.input_next += EditorFeedText(editor, screen, console.input + console.input_next,
                                           console.input_end - console.input_next);
      if (!editor.done && console.input_next < console.input_end)
        EditorFeed(editor, screen, console.input[console.input_next++]);
    } else if (continued) {
      TakeContinue();  // between keys, as a resize is taken
    } else if (resized) {
      TakeResize();  // between keys, with all echo so far written
    } else {
      switch (ReadInput(editor.escape == EscapeState::kEscape)) {
        case Arrival::kBytes:
        case Arrival::kResize:  // taken on the next round
          break;
        case Arrival::kPause:
          EditorPause(editor, screen);
          break;
        case Arrival::kEnd:
          console.input_ended = true;
          EditorEnd(editor, screen);
          break;
      }
    }
    TakeEcho();
  }
  console.since_line_end.length = 0;  // the line ended with Enter's line end
  return editor.line;
}

bool ConsoleOnTerminal() {
  return console.screen.terminal;
}

bool ConsoleInputEnded() {
  return console.input_ended;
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

// ==== Notes among the session's lines ============================================
//   ESC[2m   dim, for the note's line
//   ESC[22m  normal intensity again: the console's own colour stays

void ConsoleWriteNoteLine(const unsigned char* bytes, int length, int columns, bool dim) {
  CheckInterrupt();
  if (dim) PutSequence("\x1b[2m");
  if (console.output_used > kBufferSize - length) FlushOutput();
  memcpy(console.output + console.output_used, bytes, length);
  console.output_used += length;
  AdvanceColumns(console.screen, columns);
  if (dim) PutSequence("\x1b[22m");
  ShowLineEnd();
  console.since_line_end.length = 0;
}

// ==== Output only ===============================================================
//
// For a picture written at once and then the end: the terminal stays in its own
// mode, and colour, when wanted, is set and reset around each coloured run.
//   ESC[{30-37}m, ESC[{90-97}m   foreground colour 0-7, 8-15 of the palette
//   ESC[38;5;{16-255}m           a colour of a 256-colour terminal's palette
//   ESC[0m                       the terminal's own colours again

void ConsoleStartOutput(bool colour) {
  console.colour = colour;
  if (console.started) return;
  console.started = true;
  signal(SIGPIPE, SIG_IGN);  // a closed standard output shows as EPIPE instead
  atexit(StopAtExit);
}

void ConsoleSetColour(int colour) {
  if (!console.colour) return;
  if (colour >= 16) {
    char sequence[16] = "\x1b[38;5;";
    int length = static_cast<int>(strlen(sequence));
    length += PutNumber(colour, 0, reinterpret_cast<unsigned char*>(sequence) + length, 3);
    sequence[length++] = 'm';
    sequence[length] = '\0';
    PutSequence(sequence);
    return;
  }
  // The palette counts blue, green, red as bits 0, 1, 2; the sequences count
  // red, green, blue.
  int ansi = ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
  char sequence[] = "\x1b[30m";
  sequence[2] = (colour & 8) ? '9' : '3';
  sequence[3] = static_cast<char>('0' + ansi);
  PutSequence(sequence);
}

void ConsoleResetColour() {
  if (console.colour) PutSequence(kColourReset);
}

void ConsoleToStandardError(bool on) {
  FlushOutput();
  console.output_fd = on ? STDERR_FILENO : STDOUT_FILENO;
}

// ==== end of output only ==========================================================

// ==== In memory ===================================================================
//
// The keys are put in the input buffer at once, so reading never waits and
// the end of the buffer is the end of input; FlushOutput keeps what is
// written. The rest of the console works as on a pipe.

void ConsoleStartInMemory(const unsigned char* input, int count) {
  FlushOutput();  // what was written before goes where it was going
  console.in_memory = true;
  console.written_used = 0;
  int kept = count < kBufferSize ? (count < 0 ? 0 : count) : kBufferSize;
  if (kept > 0) memcpy(console.input, input, kept);
  console.input_next = 0;
  console.input_end = kept;
}

int ConsoleInputLeft() {
  return console.input_end - console.input_next;
}

const unsigned char* ConsoleWritten(int* length) {
  FlushOutput();
  *length = console.written_used;
  return console.written;
}

void ConsoleEndInMemory() {
  console.output_used = 0;
  console.written_used = 0;
  console.input_next = console.input_end = 0;
  console.in_memory = false;
  console.input_ended = false;  // the keys in memory ended, not the real input
}

// ==== end of in memory ==============================================================

}  // namespace tavin
