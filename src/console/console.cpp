// The console: the one layer that knows about termios, ANSI sequences and
// UTF-8. Everything above it speaks 8-bit code page 866.
//
// Two halves in this file:
//   - The core (line_editor.h): shows each byte as its character and turns
//     keyboard bytes into a line, writing the echo into a buffer. No system
//     calls, so the unit tests drive it directly.
//   - The runtime: raw mode and colour on a terminal, block-buffered input and
//     output, Ctrl-C, and restoring the terminal on every way out.
//
// A terminal is standard input and standard output both being terminals.
// Anything else is a pipe: the same keys and echo, LF line ends and no escape
// sequences at all, so a piped session's output is the screen a user would see.
//
// The escape sequences written, all on a terminal only:
//   ESC[25;92m  light green foreground, blinking off, background kept (start)
//   ESC[0m      the terminal's own colours again (every way out)
//   ESC[A       cursor up one row        } to erase a character that stands in
//   ESC[{n}G    cursor to column n       } the last column of a row
//
// The ways out, each restoring mode and colour once:
//   ConsoleStop, and exit() through atexit;
//   Ctrl-C (SIGINT): "^C", a line end, status 255, at the next read or write;
//   SIGTERM, SIGHUP, SIGQUIT: restore, remove the temporary file SAVE is
//     writing, then die of the signal as usual (on a pipe too);
//   a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): restore, then the
//     action that was there before ours (the sanitizers' report, or a core);
//   standard output gone (a closed pipe or stream, a hung-up terminal):
//     quietly, status 0;
//   standard output failing otherwise (a full disk): the session runs to its
//     end unseen, then one line on standard error and status 1.
#include "console/console.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "console/line_editor.h"

namespace tavin {

// ==== The core ===================================================================

namespace {

constexpr unsigned char kBell = 7;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kEsc = 27;
constexpr unsigned char kDelete = 127;
constexpr unsigned char kCtrlA = 1;
constexpr unsigned char kCtrlD = 4;
constexpr unsigned char kCtrlF = 6;
constexpr unsigned char kCtrlS = 19;

// The classic screen glyphs of the bytes below 32. Bell, backspace, line feed
// and carriage return act instead (0 here); byte 0 is a blank.
constexpr char16_t kControlGlyph[32] = {
    u' ', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', 0,    0,    u'○', 0,    u'♂', u'♀', 0,    u'♫', u'☼',
    u'►', u'◄', u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼',
};
constexpr char16_t kDeleteGlyph = u'⌂';

// The UTF-8 bytes that show each byte that does not act on the screen as
// bell, backspace, line feed or carriage return.
struct ShownBytes {
  unsigned char bytes[kMaxShownBytes];
  int count;
};
struct ShownTable {
  ShownBytes of[256];
};
constexpr ShownTable kShown = [] {
  ShownTable table = {};
  for (int c = 0; c < 256; ++c) {
    char32_t shown = static_cast<char32_t>(c);
    if (c >= 128)
      shown = kCp866High[c - 128];
    else if (c == kDelete)
      shown = kDeleteGlyph;
    else if (c < 32)
      shown = kControlGlyph[c];
    table.of[c].count = PutUtf8(shown, table.of[c].bytes);
  }
  return table;
}();

// A character written: at the waiting position the row wraps first.
void AdvanceColumn(Screen& screen) {
  if (screen.width <= 0) return;
  screen.column = screen.column >= screen.width ? 1 : screen.column + 1;
}

// ShowChar of a byte that does not act on the screen: its character's UTF-8
// bytes, in one column.
inline int ShowGlyph(Screen& screen, unsigned char c, unsigned char* out) {
  const ShownBytes& shown = kShown.of[c];
  AdvanceColumn(screen);
  out[0] = shown.bytes[0];  // kMaxShownBytes are always room at `out`
  out[1] = shown.bytes[1];
  out[2] = shown.bytes[2];
  return shown.count;
}

// `n` >= 0 in decimal at `out`; returns the byte count.
int PutNumber(int n, unsigned char* out) {
  unsigned char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<unsigned char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

void Echo(LineEditor& editor, const unsigned char* bytes, int count) {
  if (editor.echo_length + count > kEchoCapacity) return;  // cannot happen: see kEchoCapacity
  memcpy(editor.echo + editor.echo_length, bytes, count);
  editor.echo_length += count;
}

// Holds `c` and echoes it, while fewer than kMaxLineInput are held.
bool Accept(LineEditor& editor, Screen& screen, unsigned char c) {
  if (editor.line.length >= kMaxLineInput) return false;
  AppendChar(editor.line, c);
  unsigned char shown[kMaxShownBytes];
  Echo(editor, shown, ShowChar(screen, c, shown));
  return true;
}

void EraseLast(LineEditor& editor, Screen& screen) {
  if (editor.line.length == 0) return;
  --editor.line.length;
  unsigned char bytes[32];
  int count = 0;
  if (!screen.terminal || screen.width <= 0 ||
      (screen.column > 0 && screen.column < screen.width)) {
    bytes[count++] = kBackspace;
    bytes[count++] = ' ';
    bytes[count++] = kBackspace;
    if (screen.width > 0 && screen.column > 0) --screen.column;
  } else {
    // The character stands in the last column: of this row when the cursor
    // waits there, of the row above when the cursor is at a row's start. A
    // backspace cannot go up a row, and terminals differ in where it goes from
    // the waiting position, so the cursor is placed by column instead. The
    // blank leaves it waiting again; the second move ends that.
    if (screen.column == 0) {
      memcpy(bytes + count, "\x1b[A", 3);
      count += 3;
    }
    unsigned char move[16] = {kEsc, '['};
    int move_length = 2 + PutNumber(screen.width, move + 2);
    move[move_length++] = 'G';
    memcpy(bytes + count, move, move_length);
    count += move_length;
    bytes[count++] = ' ';
    memcpy(bytes + count, move, move_length);
    count += move_length;
    screen.column = screen.width - 1;
  }
  Echo(editor, bytes, count);
}

void EraseAll(LineEditor& editor, Screen& screen) {
  while (editor.line.length > 0) EraseLast(editor, screen);
}

void Enter(LineEditor& editor, Screen& screen) {
  unsigned char bytes[2];
  Echo(editor, bytes, ShowNewLine(screen, bytes));
  editor.previous = editor.line;
  editor.done = true;
}

// A decoded character: taken when code page 866 holds it at 128 to 255.
void AcceptUnicode(LineEditor& editor, Screen& screen, char32_t c) {
  int byte = Cp866Byte(c);
  if (byte >= 128) Accept(editor, screen, static_cast<unsigned char>(byte));
}

// The held bytes are no UTF-8 character: each is taken as the code page 866
// byte it is.
void AcceptHeldAsBytes(LineEditor& editor, Screen& screen) {
  for (int i = 0; i < editor.held_count; ++i) Accept(editor, screen, editor.held[i]);
  editor.held_count = 0;
}

// How many bytes a UTF-8 character that starts with `lead` has; 0 when no
// character starts so.
int Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may follow the held bytes. The second byte's range depends on
// the lead, which rules out overlong forms, surrogates and values past U+10FFFF.
bool ContinuesUtf8(const LineEditor& editor, unsigned char byte) {
  unsigned char low = 0x80, high = 0xBF;
  if (editor.held_count == 1) {
    switch (editor.held[0]) {
      case 0xE0:
        low = 0xA0;
        break;
      case 0xED:
        high = 0x9F;
        break;
      case 0xF0:
        low = 0x90;
        break;
      case 0xF4:
        high = 0x8F;
        break;
      default:
        break;
    }
  }
  return byte >= low && byte <= high;
}

char32_t DecodeHeld(const LineEditor& editor) {
  int count = editor.held_count;
  char32_t c = editor.held[0] & (count == 2 ? 0x1F : count == 3 ? 0x0F : 0x07);
  for (int i = 1; i < count; ++i) c = (c << 6) | (editor.held[i] & 0x3F);
  return c;
}

// A byte below 128 outside any sequence: a character or a key.
void TakeKey(LineEditor& editor, Screen& screen, unsigned char byte) {
  switch (byte) {
    case kCarriageReturn:
      Enter(editor, screen);
      editor.after_cr = true;
      return;
    case kLineFeed:
      Enter(editor, screen);
      return;
    case kBackspace:
    case kDelete:
    case kCtrlS:
      EraseLast(editor, screen);
      return;
    case kCtrlA:
      EraseAll(editor, screen);
      return;
    case kEsc:
      editor.escape = EscapeState::kEscape;
      return;
    case kCtrlD:
      if (editor.line.length < editor.previous.length)
        Accept(editor, screen, editor.previous.chars[editor.line.length]);
      return;
    case kCtrlF:
      while (editor.line.length < editor.previous.length &&
             Accept(editor, screen, editor.previous.chars[editor.line.length])) {
      }
      return;
    default:
      if (byte >= 32) Accept(editor, screen, byte);  // other control bytes are ignored
      return;
  }
}

}  // namespace

int ShowChar(Screen& screen, unsigned char c, unsigned char* out) {
  switch (c) {
    case kBell:
      break;
    case kBackspace:
      if (screen.width > 0) {
        // From the waiting position most terminals go to the column before it.
        screen.column = screen.column >= screen.width ? screen.width - 2 : screen.column - 1;
        if (screen.column < 0) screen.column = 0;
      }
      break;
    case kLineFeed:
      break;
    case kCarriageReturn:
      screen.column = 0;
      break;
    default:
      return ShowGlyph(screen, c, out);
  }
  out[0] = c;
  return 1;
}

namespace {

// The run of printable ASCII that starts `chars`, found eight bytes at a time,
// and copied as it is found to `out` and `also`, as many of them as `kCopies`.
// Each has room for `count` bytes.
template <int kCopies>
int PlainRun(const unsigned char* chars, int count, unsigned char* out, unsigned char* also) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  int length = 0;
  for (; length + 8 <= count; length += 8) {
    std::uint64_t eight;
    memcpy(&eight, chars + length, 8);
    if (kCopies >= 1) memcpy(out + length, &eight, 8);
    if (kCopies >= 2) memcpy(also + length, &eight, 8);
    // A byte below 32, or above 126. The lowest flag of each is exact: a
    // borrow or carry runs upward only out of a byte that is flagged itself.
    std::uint64_t below_32 = (eight - kOnes * 32) & ~eight & kHighBits;
    std::uint64_t above_126 = ((eight + kOnes) | eight) & kHighBits;
    std::uint64_t flags = below_32 | above_126;
    if (flags != 0) {
      int first = std::endian::native == std::endian::little ? std::countr_zero(flags) / 8
                                                             : std::countl_zero(flags) / 8;
      return length + first;
    }
  }
  for (; length < count && chars[length] >= 32 && chars[length] < kDelete; ++length) {
    if (kCopies >= 1) out[length] = chars[length];
    if (kCopies >= 2) also[length] = chars[length];
  }
  return length;
}

}  // namespace

int PlainRunLength(const unsigned char* chars, int count) {
  return PlainRun<0>(chars, count, nullptr, nullptr);
}

int CopyPlainRun(const unsigned char* chars, int count, unsigned char* out) {
  return PlainRun<1>(chars, count, out, nullptr);
}

void AdvanceColumns(Screen& screen, int count) {
  if (screen.width <= 0) return;
  for (int i = 0; i < count; ++i) AdvanceColumn(screen);
}

int ShowNewLine(Screen& screen, unsigned char* out) {
  screen.column = 0;
  if (!screen.terminal) {
    out[0] = kLineFeed;
    return 1;
  }
  out[0] = kCarriageReturn;  // the terminal's output processing is off
  out[1] = kLineFeed;
  return 2;
}

void EditorBegin(LineEditor& editor) {
  editor.line.length = 0;
  editor.done = false;
}

void EditorFeed(LineEditor& editor, Screen& screen, unsigned char byte) {
  if (editor.after_cr) {
    editor.after_cr = false;
    if (byte == kLineFeed) return;
  }
  switch (editor.escape) {
    case EscapeState::kNone:
      break;
    case EscapeState::kEscape:
      if (byte == '[' || byte == 'O') {
        editor.escape = EscapeState::kSequence;
        return;
      }
      editor.escape = EscapeState::kNone;
      EraseAll(editor, screen);  // a lone Esc; `byte` is a key of its own
      break;
    case EscapeState::kSequence:
      if (byte >= 0x20 && byte <= 0x3F) return;  // parameters and intermediates
      editor.escape = EscapeState::kNone;
      if (byte >= 0x40 && byte <= 0x7E) return;  // the final byte
      break;                                     // broken off: `byte` is taken as it comes
  }
  if (editor.held_count > 0) {
    if (ContinuesUtf8(editor, byte)) {
      editor.held[editor.held_count++] = byte;
      if (editor.held_count == Utf8Length(editor.held[0])) {
        AcceptUnicode(editor, screen, DecodeHeld(editor));
        editor.held_count = 0;
      }
      return;
    }
    AcceptHeldAsBytes(editor, screen);
  }
  if (byte < 128) {
    TakeKey(editor, screen, byte);
  } else if (Utf8Length(byte) > 0) {
    editor.held[editor.held_count++] = byte;
  } else {
    Accept(editor, screen, byte);  // no UTF-8: the code page 866 byte itself
  }
}

int EditorFeedText(LineEditor& editor, Screen& screen, const unsigned char* bytes, int count) {
  if (editor.after_cr || editor.escape != EscapeState::kNone || editor.held_count > 0) return 0;
  if (editor.echo_length > kEchoCapacity - 2 * kMaxLineInput) return 0;
  int at = 0;
  for (;;) {
    // Printable ASCII, into the line and its echo at once; past the room left
    // in the line, dropped as Accept drops it.
    int room = kMaxLineInput - editor.line.length;
    int limit = count - at < room ? count - at : room;
    int accepted = PlainRun<2>(bytes + at, limit, editor.line.chars + editor.line.length,
                               editor.echo + editor.echo_length);
    int run = accepted;
    if (accepted == room) run += PlainRunLength(bytes + at + accepted, count - at - accepted);
    editor.line.length += accepted;
    editor.echo_length += accepted;
    AdvanceColumns(screen, accepted);
    at += run;
    // Whole characters of two UTF-8 bytes; the echo of one that code page 866
    // holds is those two bytes again.
    int before = at;
    for (; count - at >= 2 && Utf8Length(bytes[at]) == 2 && (bytes[at + 1] & 0xC0) == 0x80;
         at += 2) {
      int byte =
          Cp866Byte(static_cast<char32_t>(((bytes[at] & 0x1F) << 6) | (bytes[at + 1] & 0x3F)));
      if (byte < 128 || editor.line.length >= kMaxLineInput) continue;  // dropped
      editor.line.chars[editor.line.length++] = static_cast<unsigned char>(byte);
      editor.echo[editor.echo_length++] = bytes[at];
      editor.echo[editor.echo_length++] = bytes[at + 1];
      AdvanceColumn(screen);
    }
    // The run stopped before a byte that is no printable ASCII; when that is
    // no two-byte character either, or nothing is left, this is the end.
    if (at == before) return at;
  }
}

void EditorPause(LineEditor& editor, Screen& screen) {
  if (editor.escape != EscapeState::kEscape) return;
  editor.escape = EscapeState::kNone;
  EraseAll(editor, screen);
}

void EditorEnd(LineEditor& editor, Screen& screen) {
  if (editor.escape == EscapeState::kEscape) EraseAll(editor, screen);
  editor.escape = EscapeState::kNone;  // a sequence cut off by the end is dropped
  AcceptHeldAsBytes(editor, screen);
  editor.after_cr = false;  // new input, should there be any, starts afresh
  Enter(editor, screen);
}

// ==== The runtime ================================================================

namespace {

constexpr int kBufferSize = 64 * 1024;
// How long a terminal may take between the bytes of one key's sequence; an Esc
// followed by nothing for this long is a lone Esc.
constexpr int kEscapeTimeoutMs = 100;
constexpr int kDefaultWidth = 80;

constexpr char kGreen[] = "\x1b[25;92m";
constexpr char kColourReset[] = "\x1b[0m";

struct Console {
  bool started = false;
  bool stopping = false;  // on the way out: a failed write no longer ends the program
  Screen screen;
  LineEditor editor;
  termios saved = {};  // the terminal's settings as we found them
  unsigned char output[kBufferSize];
  int output_used = 0;
  unsigned char input[kBufferSize];
  int input_next = 0;
  int input_end = 0;
  bool output_terminal = false;  // standard output is a terminal, hung up or not
  int output_error = 0;          // why writing standard output failed; 0 while it works
  bool output_error_reported = false;
  bool at_exit = false;  // ConsoleStop runs from atexit, where exit() may not be called
};

Console console;

// Shared with the signal handlers.
volatile sig_atomic_t interrupted = 0;  // Ctrl-C came; acted on at the next read or write
volatile sig_atomic_t raw_mode = 0;     // the terminal is in our mode and colour

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crash_previous[std::size(kCrashSignals)];  // the actions ours replaced

// Async-signal-safe: one write and one tcsetattr.
void RestoreTerminal() {
  if (!raw_mode) return;
  raw_mode = 0;
  if (write(STDOUT_FILENO, kColourReset, sizeof kColourReset - 1) < 0) {
    // Nothing to be done: the terminal is gone.
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &console.saved);
}

void OnInterrupt(int) {
  interrupted = 1;
}

// ---- SAVE's temporary file, removed on the way out ----
// Data only: the path and whether it is set, read by the handler.
char removed_on_termination[PATH_MAX];
volatile sig_atomic_t remove_on_termination = 0;

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

// Async-signal-safe: one unlink.
void RemoveOnTermination() {
  if (remove_on_termination) unlink(removed_on_termination);
  remove_on_termination = 0;
}
// ---- end of SAVE's temporary file ----

// Installed with SA_RESETHAND: the raised signal meets the default action once
// this handler returns, so the exit status is the usual one.
void OnTermination(int signal_number) {
  RemoveOnTermination();
  RestoreTerminal();
  raise(signal_number);
}

void OnCrash(int signal_number, siginfo_t* info, void*) {
  RestoreTerminal();
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    if (kCrashSignals[i] == signal_number) sigaction(signal_number, &crash_previous[i], nullptr);
  // A fault repeats by itself when the faulting instruction runs again; a sent
  // signal has to be raised again.
  if (info->si_code <= 0) raise(signal_number);
}

// Installs `handler` unless the signal was set to be ignored when we started
// (as nohup and background jobs do), which is kept.
void Catch(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action = {};
  sigaction(signal_number, nullptr, &action);
  if (action.sa_handler == SIG_IGN) return;
  action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;  // never SA_RESTART: a blocked read must return EINTR
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void CatchCrashes() {
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
    struct sigaction action = {};
    action.sa_sigaction = OnCrash;
    // A stack overflow can be handled only on the alternate stack, if there is one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kCrashSignals[i], &action, &crash_previous[i]);
  }
}

[[noreturn]] void EndByInterrupt();
[[noreturn]] void EndQuietly();

void CheckInterrupt() {
  if (interrupted && !console.stopping) EndByInterrupt();
}

void WaitForOutput() {
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  poll(&out, 1, -1);
}

// A reader that went away is an end like any other; every other failure is
// worth a word at the end.
bool OutputGone(int error) {
  return error == EPIPE || error == EBADF || (error == EIO && console.output_terminal);
}

void FlushOutput() {
  if (console.output_error != 0) {  // output failed: the session goes on unseen
    console.output_used = 0;
    return;
  }
  int written = 0;
  while (written < console.output_used) {
    ssize_t count = write(STDOUT_FILENO, console.output + written, console.output_used - written);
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

void Show(const unsigned char* chars, int count) {
  for (int i = 0; i < count;) {
    for (; i < count && (chars[i] < 32 || chars[i] >= kDelete); ++i) {
      if (console.output_used > kBufferSize - kMaxShownBytes) FlushOutput();
      unsigned char* out = console.output + console.output_used;
      // Letters of code page 866's upper half are the most common here.
      console.output_used += chars[i] >= 128 ? ShowGlyph(console.screen, chars[i], out)
                                             : ShowChar(console.screen, chars[i], out);
    }
    if (i == count) return;
    // Printable ASCII is shown as itself: copied as it is.
    if (console.output_used == kBufferSize) FlushOutput();
    int room = kBufferSize - console.output_used;
    int run = PlainRun<1>(chars + i, count - i < room ? count - i : room,
                          console.output + console.output_used, nullptr);
    console.output_used += run;
    AdvanceColumns(console.screen, run);
    i += run;
  }
}

void ShowLineEnd() {
  if (console.output_used > kBufferSize - 2) FlushOutput();
  console.output_used += ShowNewLine(console.screen, console.output + console.output_used);
}

// Escape sequences bypass ShowChar, which would show ESC as its glyph.
void PutSequence(const char* sequence) {
  int length = static_cast<int>(strlen(sequence));
  if (console.output_used + length > kBufferSize) FlushOutput();
  memcpy(console.output + console.output_used, sequence, length);
  console.output_used += length;
}

void TakeEcho() {
  LineEditor& editor = console.editor;
  if (editor.echo_length == 0) return;
  if (console.output_used + editor.echo_length > kBufferSize) FlushOutput();
  memcpy(console.output + console.output_used, editor.echo, editor.echo_length);
  console.output_used += editor.echo_length;
  editor.echo_length = 0;
}

[[noreturn]] void EndByInterrupt() {
  console.stopping = true;
  if (console.screen.terminal) tcflush(STDIN_FILENO, TCIFLUSH);
  console.input_next = console.input_end = 0;  // the keystrokes pending are discarded
  const unsigned char caret_c[] = {'^', 'C'};
  Show(caret_c, 2);
  ShowLineEnd();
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

// Waits until a byte can be read (or reading would fail); false when
// `timeout_ms` (-1 for none) passed first. SIGINT is let through only inside
// ppoll, so a Ctrl-C that comes just before the wait cannot be missed.
bool WaitForInput(int timeout_ms) {
  sigset_t interrupt_only, mask;
  sigemptyset(&interrupt_only);
  sigaddset(&interrupt_only, SIGINT);
  for (;;) {
    sigprocmask(SIG_BLOCK, &interrupt_only, &mask);
    if (interrupted) {
      sigprocmask(SIG_SETMASK, &mask, nullptr);
      CheckInterrupt();
    }
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    timespec limit = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    int ready = ppoll(&in, 1, timeout_ms < 0 ? nullptr : &limit, &mask);
    int error = errno;
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (error == EINTR) {
      CheckInterrupt();
      continue;
    }
    return true;  // the read will tell what is wrong
  }
}

enum class Arrival { kBytes, kPause, kEnd };

// Refills the input buffer. Output is flushed before any wait, so whoever
// drives us sees the prompt; a script that is already there costs no flush.
Arrival ReadInput(bool escape_waiting) {
  if (!InputReady()) {
    FlushOutput();
    int timeout = escape_waiting && console.screen.terminal ? kEscapeTimeoutMs : -1;
    if (!WaitForInput(timeout)) return Arrival::kPause;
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
      WaitForInput(-1);
      continue;
    }
    return Arrival::kEnd;  // end of file, a hung-up terminal, no standard input
  }
}

// Read for every line, so a resize between lines is picked up.
int TerminalWidth() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

bool EnterRawMode() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (tcgetattr(STDIN_FILENO, &console.saved) != 0) return false;
  termios raw = console.saved;
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);  // Ctrl-S and CR arrive as they are
  raw.c_oflag &= ~OPOST;                                    // we write CR LF ourselves
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);        // ISIG stays: Ctrl-C is SIGINT
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z and Ctrl-\ are ignored keys
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  CatchCrashes();
  raw_mode = 1;  // first: a signal during the switch then restores
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    raw_mode = 0;
    return false;
  }
  return true;
}

}  // namespace

void ConsoleStart() {
  if (console.started) return;
  console.started = true;
  signal(SIGPIPE, SIG_IGN);  // a closed standard output shows as EPIPE instead
  signal(SIGXFSZ, SIG_IGN);  // and one past the file size limit as EFBIG
  Catch(SIGINT, OnInterrupt, 0);
  for (int signal_number : kTerminationSignals) Catch(signal_number, OnTermination, SA_RESETHAND);
  console.output_terminal = isatty(STDOUT_FILENO);
  if (EnterRawMode()) {
    console.screen.terminal = true;
    console.screen.width = TerminalWidth();
    PutSequence(kGreen);
  }
  atexit([] {
    console.at_exit = true;
    ConsoleStop();
  });
}

void ConsoleWrite(const unsigned char* chars, int count) {
  CheckInterrupt();
  Show(chars, count);
}

void ConsoleNewLine() {
  CheckInterrupt();
  ShowLineEnd();
}

LineText ConsoleReadLine() {
  CheckInterrupt();
  Screen& screen = console.screen;
  if (screen.terminal) {
    screen.width = TerminalWidth();
    if (screen.column > screen.width) screen.column = screen.width;
  }
  LineEditor& editor = console.editor;
  EditorBegin(editor);
  while (!editor.done) {
    if (console.input_next < console.input_end) {
      // Characters a run at a time; the byte they stop before, a key or any
      // other, one at a time.
      console.input_next += EditorFeedText(editor, screen, console.input + console.input_next,
                                           console.input_end - console.input_next);
      if (console.input_next < console.input_end)
        EditorFeed(editor, screen, console.input[console.input_next++]);
    } else {
      switch (ReadInput(editor.escape == EscapeState::kEscape)) {
        case Arrival::kBytes:
          break;
        case Arrival::kPause:
          EditorPause(editor, screen);
          break;
        case Arrival::kEnd:
          EditorEnd(editor, screen);
          break;
      }
    }
    TakeEcho();
  }
  return editor.line;
}

void ConsoleCheckInterrupt() {
  CheckInterrupt();
}

void ConsoleStop() {
  bool was_stopping = console.stopping;
  console.stopping = true;  // a failure now must not end the program under its caller
  FlushOutput();
  RestoreTerminal();
  console.stopping = was_stopping;
  if (console.output_error == 0 || console.output_error_reported) return;
  // As the core utilities do: one line, status 1.
  console.output_error_reported = true;
  char line[160] = "tavin: standard output: ";
  const char* reason = strerrordesc_np(console.output_error);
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

// ==== For SAVE: writing beside the screen, a temporary file on the way out ====

void ConsoleFlush() {
  CheckInterrupt();
  FlushOutput();
}

void ConsoleHoldTermination(bool hold) {
  static sigset_t before;  // the mask the hold found, kept as it was on release
  if (!hold) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return;
  }
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : kTerminationSignals) sigaddset(&signals, signal_number);
  sigprocmask(SIG_BLOCK, &signals, &before);
}

void ConsoleRemoveOnTermination(const char* path) {
  remove_on_termination = 0;  // first: the handler never sees half a path
  if (path == nullptr) return;
  size_t length = strlen(path);
  if (length >= sizeof removed_on_termination) return;
  memcpy(removed_on_termination, path, length + 1);
  remove_on_termination = 1;
}

// ==== end of SAVE's part ====

}  // namespace tavin
