// The terminal's mode and the signals: raw mode on a terminal, and restoring
// mode and colour on every way out.
//
// Raw mode: keys arrive one at a time and unechoed, CR and Ctrl-S as they are;
// the console writes CR LF itself. Ctrl-C still raises SIGINT, which only sets
// `terminal_interrupted`; Ctrl-Z and Ctrl-\ are ignored keys. SIGWINCH only sets
// `terminal_resized`. A stop from outside (SIGTSTP) gives the terminal back in its own
// mode and colours first; SIGCONT takes raw mode and colour again and sets
// `terminal_continued`, for prompt and line to be drawn again.
//
// Written here, on the way out only:
//   CR LF       a line end, after a signal that came in the middle of a row
//   ESC[0m      the terminal's own colours, when the console set light green
//
// A stop and a continue, each async-signal-safe in its handler:
//   SIGTSTP: CR LF unless at the start of an empty row, ESC[0m when coloured,
//     the terminal's own mode, then the stop;
//   SIGCONT: raw mode and the session's green again, when the terminal is ours.
//
// The ways out, each restoring mode and colour once:
//   ConsoleStop, and exit() through atexit;
//   Ctrl-C (SIGINT): "^C", a line end, status 255, at the next read or write;
//   SIGTERM, SIGHUP, SIGQUIT: remove the temporary file SAVE is writing, a
//     line end unless the cursor is at the start of an empty row (so the
//     shell's "Terminated" gets a row of its own), restore, then die of the
//     signal as usual (on a pipe too);
//   a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): restore, then the
//     action that was there before ours (the sanitizers' report, or a core);
//   standard output gone (a closed pipe or stream, a hung-up terminal):
//     quietly, status 0;
//   standard output failing otherwise (a full disk): the session runs to its
//     end unseen, then one line on standard error and status 1.
#include "console/terminal.h"

#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace tavin {

volatile sig_atomic_t terminal_interrupted = 0;
volatile sig_atomic_t terminal_resized = 0;
volatile sig_atomic_t terminal_continued = 0;
volatile sig_atomic_t terminal_at_line_start = 0;

namespace {

constexpr int kDefaultWidth = 80;

termios saved = {};                  // the terminal's settings as we found them
termios raw = {};                    // ours, taken again after a stop
volatile sig_atomic_t raw_mode = 0;  // the terminal is in our mode and colour
volatile sig_atomic_t raw_kept = 0;  // raw mode is ours to take again after a stop
volatile sig_atomic_t coloured = 0;  // the console set its colour: reset it at the end
volatile sig_atomic_t green = 0;     // the green it set, a Green

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crash_previous[std::size(kCrashSignals)];  // the actions ours replaced

void OnInterrupt(int) {
  terminal_interrupted = 1;
}

// SAVE's temporary file, removed on the way out. Data only: the path and
// whether it is set, read by the handler.
char removed_on_termination[PATH_MAX];
volatile sig_atomic_t remove_on_termination = 0;

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

void OnResize(int) {
  terminal_resized = 1;
}

// Mode and colour back, after a line end when `end_row` and the cursor is in
// the middle of a row. One write and one tcsetattr; async-signal-safe.
void Restore(bool end_row) {
  if (!raw_mode) return;
  raw_mode = 0;
  char bytes[2 + sizeof kColourReset];
  size_t count = 0;
  if (end_row && !terminal_at_line_start) {
    bytes[count++] = '\r';
    bytes[count++] = '\n';
  }
  if (coloured) {
    memcpy(bytes + count, kColourReset, sizeof kColourReset - 1);
    count += sizeof kColourReset - 1;
  }
  if (count > 0 && write(STDOUT_FILENO, bytes, count) < 0) {
    // Nothing to be done: the terminal is gone.
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

// Whether this process is in the terminal's foreground: only then is the
// terminal ours to set.
bool InForeground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void OnStop(int);

// Installs OnStop for SIGTSTP. Async-signal-safe.
void CatchStop() {
  struct sigaction action = {};
  action.sa_handler = OnStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

// SIGTSTP (a kill -TSTP: in raw mode Ctrl-Z sends none): mode and colour back,
// the row ended, and then the stop itself, by the default action raised
// again. It returns once the program is continued (OnContinue). Async-signal-
// safe.
void OnStop(int) {
  int saved_errno = errno;
  if (InForeground()) Restore(true);
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  CatchStop();
  errno = saved_errno;
}

// SIGCONT, after any stop (SIGTSTP, SIGSTOP, a background read): raw mode and
// colour taken again when the terminal is ours, and `terminal_continued` set for the
// console to draw prompt and line again. In the background it waits: a read
// there stops the program until it is in the foreground and continued again.
// Async-signal-safe.
void OnContinue(int) {
  int saved_errno = errno;
  if (raw_kept && InForeground()) {
    raw_mode = 1;  // first: a signal during the switch then restores
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const char* sequence = kGreens[green];
    if (coloured && write(STDOUT_FILENO, sequence, strlen(sequence)) < 0) {
      // The terminal is gone: the next write tells.
    }
    terminal_continued = 1;
  }
  errno = saved_errno;
}

// Installed with SA_RESETHAND: the raised signal meets the default action once
// this handler returns, so the exit status is the usual one. Async-signal-safe:
// one unlink, then Restore.
void OnTermination(int signal_number) {
  if (remove_on_termination) unlink(removed_on_termination);
  remove_on_termination = 0;
  raw_kept = 0;
  Restore(true);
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

}  // namespace

void CatchSignals() {
  signal(SIGPIPE, SIG_IGN);  // a closed standard output shows as EPIPE instead
  signal(SIGXFSZ, SIG_IGN);  // and one past the file size limit as EFBIG
  Catch(SIGINT, OnInterrupt, 0);
  for (int signal_number : kTerminationSignals) Catch(signal_number, OnTermination, SA_RESETHAND);
}

void HoldTermination(bool hold) {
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

void RemoveOnTermination(const char* path) {
  remove_on_termination = 0;  // first: the handler never sees half a path
  if (path == nullptr) return;
  size_t length = strlen(path);
  if (length >= sizeof removed_on_termination) return;
  memcpy(removed_on_termination, path, length + 1);
  remove_on_termination = 1;
}

bool EnterRawMode(bool colour) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  raw = saved;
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
  // A resize is caught whatever the disposition we were given: ignoring it is
  // the default. SA_RESTART keeps it from failing a read or write under way;
  // the wait for input (ppoll) is cut short by it all the same.
  struct sigaction resize = {};
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  coloured = colour;
  raw_mode = 1;  // first: a signal during the switch then restores
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    raw_mode = 0;
    return false;
  }
  raw_kept = 1;
  // A stop gives the shell its terminal back; the continue takes raw mode
  // again. A SIGTSTP ignored when we started (no job control) stays so.
  struct sigaction previous = {};
  sigaction(SIGTSTP, nullptr, &previous);
  if (previous.sa_handler != SIG_IGN) CatchStop();
  struct sigaction resume = {};
  resume.sa_handler = OnContinue;
  resume.sa_flags = SA_RESTART;
  sigemptyset(&resume.sa_mask);
  sigaction(SIGCONT, &resume, nullptr);
  return true;
}

void TakeGreenAfterStops(Green chosen) {
  green = static_cast<sig_atomic_t>(chosen);
}

void HoldStop(bool hold) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &stop, nullptr);
}

int TerminalWidth() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

int TerminalHeight() {
  winsize size = {};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

void DiscardTypedKeys() {
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void RestoreTerminal() {
  raw_kept = 0;  // first: a continue from here on leaves the terminal as it is
  Restore(false);
}

}  // namespace tavin
