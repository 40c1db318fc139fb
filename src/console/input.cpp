// The console's input: keys read in blocks and fed to the line editor
// (line_editor.h), whose echo goes to the output; the waits for input, which
// never miss a Ctrl-C; and the terminal's answers, taken out of the input.
//
// When the window is resized (SIGWINCH, which cuts a wait for input short as
// Ctrl-C does), the console takes the new width between keys. If that moves
// the rows of the prompt and the line, it asks the terminal where the cursor
// is and has them drawn again at the new width (resize.h). After a stop and a
// continue, prompt and line are drawn again on the row the shell left the
// cursor in, from a carriage return. Written here:
//   ESC[6n      where is the cursor? after a resize that moved rows; the
//               answer is taken out of the input, typed bytes around it kept
// The line editor, resize.cpp and terminal.cpp list the rest.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/resize.h"
#include "console/screen.h"
#include "console/streams.h"
#include "console/terminal.h"
#include "text/bytes.h"
#include "text/text.h"

namespace tavin {

namespace {

// How long a terminal may take between the bytes of one key's sequence; an Esc
// followed by nothing for this long is a lone Esc.
constexpr int kEscapeTimeoutMs = 100;
// How long a terminal may take to tell where its cursor is. One that never
// answers costs this once for each resize that moves rows, and loses no key.
constexpr int kCursorReportTimeoutMs = 500;

void TakeEcho() {
  LineEditor& editor = console.editor;
  if (editor.echo_length == 0) return;
  if (console.output_used + editor.echo_length > kBufferSize) FlushOutput();
  CopyRun(console.output, console.output_used, editor.echo, 0, editor.echo_length);
  console.output_used += editor.echo_length;
  editor.echo_length = 0;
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
  return terminal_resized || terminal_continued;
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
    if (terminal_interrupted) {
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

void TakeLateBackground();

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
      if (console.background_asked) TakeLateBackground();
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

// Takes `length` bytes out of the input at place `at`.
void DropInput(int at, int length) {
  memmove(console.input + at, console.input + at + length, console.input_end - at - length);
  console.input_end -= length;
}

// Takes the answer to `question` out of the input from place `from` on, when
// the input holds it whole; gives whether it did.
bool TakeAnswer(Question question, int from, Answer& answer) {
  int start, length;
  if (question == Question::kCursor) {
    answer.answered = FindCursorReport(console.input + from, console.input_end - from, &start,
                                       &length, &answer.column);
    if (answer.answered) DropInput(from + start, length);
    return answer.answered;
  }
  // The attributes come after the colour, when the terminal tells that.
  bool told = FindBackgroundReport(console.input + from, console.input_end - from, &start, &length,
                                   &answer.background);
  if (told) DropInput(from + start, length);
  bool attributes =
      FindAttributesReport(console.input + from, console.input_end - from, &start, &length);
  if (attributes) DropInput(from + start, length);
  answer.answered = told || attributes;
  return answer.answered;
}

// Reads more of the input, waiting at most until `deadline`; false when none
// came in time, or the input ended or failed (reading it again will tell).
bool ReadMoreBefore(long long deadline) {
  for (;;) {
    long long left = deadline - MillisecondsNow();
    if (left <= 0 || console.input_end == kBufferSize) return false;
    Wake wake = WaitForInput(static_cast<int>(left), false);
    if (wake == Wake::kTimeout) return false;
    if (wake == Wake::kResize) continue;  // taken after this
    ssize_t count =
        read(STDIN_FILENO, console.input + console.input_end, kBufferSize - console.input_end);
    if (count > 0) {
      console.input_end += static_cast<int>(count);
      return true;
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN)) return false;
  }
}

// The background's answer that came after its wait, in the input just read:
// taken out, and the green it calls for set from here on.
void TakeLateBackground() {
  Answer late;
  if (!TakeAnswer(Question::kBackground, console.input_next, late)) return;
  console.background_asked = false;
  Green before = console.green;
  if (late.background != Background::kUnknown) UseGreenFor(late.background);
  if (console.green != before) PutSequence(kGreens[static_cast<int>(console.green)]);
}

// The window was resized: the screen is brought to the new width, and prompt
// and line drawn again when that moved their rows.
void TakeResize() {
  terminal_resized = 0;  // first: a resize from here on is taken again
  Screen& screen = console.screen;
  if (!screen.terminal || console.dumb) return;
  int width = TerminalWidth();
  if (width == screen.width) return;
  const LineText& prompt = console.since_line_end;
  const LineText& line = console.editor.line;
  int reported = 0;
  if (ResizeMovesRows(screen, ColumnsOf(prompt.chars, prompt.length) + line.length, width))
    reported = AskTerminal(Question::kCursor, kCursorReportTimeoutMs).column;
  // A stop that came while the answer was awaited was taken once it came;
  // prompt and line are drawn again for the continue, at the width of now.
  if (terminal_continued) return;
  if (console.output_used > kBufferSize - kMaxRedrawBytes) FlushOutput();
  console.output_used +=
      RedrawAfterResize(screen, console.rows_on_resize, prompt.chars, prompt.length, line, width,
                        reported, console.output + console.output_used);
}

// The program was stopped and continued: the shell had the terminal
// meanwhile and left the cursor at the start of a row (a SIGTSTP ended
// Tavin's own row first). Prompt and line are drawn again from a carriage
// return, at the width of now.
void TakeContinue() {
  terminal_continued = 0;  // first: a continue from here on is taken again
  Screen& screen = console.screen;
  if (!screen.terminal) return;
  if (!console.dumb) {
    terminal_resized = 0;  // the width of now is taken here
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

Answer AskTerminal(Question question, int limit_ms) {
  HoldStop(true);
  PutSequence(question == Question::kCursor ? kAskCursor : kAskBackground);
  FlushOutput();
  int kept = console.input_end - console.input_next;
  memmove(console.input, console.input + console.input_next, kept);
  console.input_next = 0;
  console.input_end = kept;
  long long deadline = MillisecondsNow() + limit_ms;
  Answer answer;
  while (!TakeAnswer(question, kept, answer) && ReadMoreBefore(deadline)) {
  }
  HoldStop(false);
  return answer;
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
    } else if (terminal_continued) {
      TakeContinue();  // between keys, as a resize is taken
    } else if (terminal_resized) {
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

bool ConsoleInputEnded() {
  return console.input_ended;
}

}  // namespace tavin
