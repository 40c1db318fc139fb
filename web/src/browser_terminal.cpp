// The terminal of the web page, where the C library has none: the calls by
// which the console finds a terminal, sets its mode, asks its size and waits
// for keys, answered for the page's terminal (standard input, output and
// error), so that the console runs there as it is.
//
// The keys and the screen are the page's (glue.js): each read of standard
// input takes the keys typed so far, each write goes to the screen. Here:
//   isatty  the three are the terminal
//   ioctl   the mode (TCGETS, TCSETS*), the size (TIOCGWINSZ), dropping the
//           keys not read yet (TCFLSH), the foreground (TIOCGPGRP)
//   poll    whether a key waits, at once; with a time limit, as ppoll
//   ppoll   waits for a key, the time limit or a signal: Ctrl-C (SIGINT,
//           while the mode has ISIG) and a resize (SIGWINCH) come as signals,
//           delivered here under the mask the caller gave, as a kernel would
// and the few calls a browser lacks altogether: getrandom, and the extended
// attributes and fallocate (none, as on a file system without them).
//
// Without the page's terminal (under node, for the tests) no file is a
// terminal: isatty says so, ioctl fails with ENOTTY, and poll finds every
// file ready, as a pipe or a regular file is for a read that blocks.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

extern "C" {

// glue.js: the page's terminal, or none.
int tavin_terminal_present();
// Keys typed and not read yet; a signal waiting to be taken counts as none.
int tavin_terminal_keys_waiting();
// The signal the terminal raised and no one took yet (SIGINT, SIGWINCH), or 0;
// taking it clears it.
int tavin_terminal_take_signal();
// Waits (the program sleeps, the page runs) until a key or a signal comes, or
// `timeout_ms` passes (-1: no limit).
void tavin_terminal_wait(int timeout_ms);
void tavin_terminal_size(int* rows, int* columns);
void tavin_terminal_flush_keys();
// The parts of the mode the page's line discipline keeps: Ctrl-C as SIGINT
// (`isig`, with `interrupt` its key) and CR as LF (`icrnl`).
void tavin_terminal_set_mode(int isig, int interrupt, int icrnl);

}  // extern "C"

namespace {

bool IsTerminal(int fd) {
  return fd >= 0 && fd <= 2 && tavin_terminal_present();
}

// The mode a terminal has before a program changes it: lines edited by the
// terminal, echo, Ctrl-C as SIGINT, CR as LF.
termios StartingMode() {
  termios mode = {};
  mode.c_iflag = ICRNL | IXON;
  mode.c_oflag = OPOST | ONLCR;
  mode.c_cflag = CS8 | CREAD;
  mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  mode.c_cc[VINTR] = 3;
  mode.c_cc[VQUIT] = 28;
  mode.c_cc[VERASE] = 127;
  mode.c_cc[VKILL] = 21;
  mode.c_cc[VEOF] = 4;
  mode.c_cc[VSUSP] = 26;
  mode.c_cc[VMIN] = 1;
  return mode;
}

termios mode = StartingMode();

void SetMode(const termios& wanted) {
  mode = wanted;
  tavin_terminal_set_mode((mode.c_lflag & ISIG) != 0, mode.c_cc[VINTR],
                          (mode.c_iflag & ICRNL) != 0);
}

int Fail(int error) {
  errno = error;
  return -1;
}

long long MillisecondsNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000LL;
}

// Marks the ready files of `fds`; returns how many are.
int MarkReady(pollfd* fds, nfds_t count) {
  int ready = 0;
  for (nfds_t i = 0; i < count; ++i) {
    short can = POLLOUT;
    if (!IsTerminal(fds[i].fd) || tavin_terminal_keys_waiting() > 0) can |= POLLIN;
    fds[i].revents = fds[i].events & can;
    if (fds[i].revents != 0) ++ready;
  }
  return ready;
}

// Delivers the signal the terminal raised, under the caller's mask: whether a
// handler ran, which cuts the wait short with EINTR.
bool DeliverSignal(const sigset_t* mask) {
  int signal_number = tavin_terminal_take_signal();
  if (signal_number == 0) return false;
  struct sigaction action = {};
  sigaction(signal_number, nullptr, &action);
  bool handled = action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
  if (!handled) {
    // A resize is ignored by default; Ctrl-C ends the program, as its signal would.
    if (signal_number == SIGINT) _exit(128 + SIGINT);
    return false;
  }
  bool blocked = sigismember(mask, signal_number) == 1;
  raise(signal_number);  // held by the caller's mask, it waits for its release
  return !blocked;
}

// The C library starts with every permission masked, so that a file SAVE
// made could not be read back; a program started from a shell has 022.
[[gnu::constructor]] void TakeUsualMask() {
  umask(022);
}

}  // namespace

extern "C" {

int isatty(int fd) {
  if (IsTerminal(fd)) return 1;
  errno = fd >= 0 ? ENOTTY : EBADF;
  return 0;
}

int ioctl(int fd, int request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (!IsTerminal(fd)) return Fail(fd >= 0 ? ENOTTY : EBADF);
  switch (request) {
    case TCGETS:
      memcpy(argument, &mode, sizeof mode);
      return 0;
    case TCSETSF:
      tavin_terminal_flush_keys();
      [[fallthrough]];
    case TCSETS:
    case TCSETSW:
      SetMode(*static_cast<const termios*>(argument));
      return 0;
    case TIOCGWINSZ: {
      int rows = 0, columns = 0;
      tavin_terminal_size(&rows, &columns);
      winsize size = {};
      size.ws_row = static_cast<unsigned short>(rows);
      size.ws_col = static_cast<unsigned short>(columns);
      memcpy(argument, &size, sizeof size);
      return 0;
    }
    case TCFLSH:
      // The argument is the queue itself, passed as a number.
      if (reinterpret_cast<intptr_t>(argument) != TCOFLUSH) tavin_terminal_flush_keys();
      return 0;
    case TIOCGPGRP:
      *static_cast<pid_t*>(argument) = getpgrp();
      return 0;
    default:
      return Fail(EINVAL);
  }
}

int ppoll(pollfd* fds, nfds_t count, const timespec* limit, const sigset_t* mask) {
  // The mask the wait runs under: the caller's, or (poll) the one in force,
  // asked by blocking nothing more (this C library reads a null set).
  sigset_t before, none;
  sigemptyset(&none);
  sigprocmask(mask != nullptr ? SIG_SETMASK : SIG_BLOCK, mask != nullptr ? mask : &none, &before);
  const sigset_t* wait_mask = mask != nullptr ? mask : &before;
  long long deadline =
      limit == nullptr ? -1 : MillisecondsNow() + limit->tv_sec * 1000LL + limit->tv_nsec / 1000000;
  int result;
  for (;;) {
    if (DeliverSignal(wait_mask)) {
      result = Fail(EINTR);
      break;
    }
    result = MarkReady(fds, count);
    long long left = deadline < 0 ? -1 : deadline - MillisecondsNow();
    if (result > 0 || (deadline >= 0 && left <= 0)) break;
    tavin_terminal_wait(static_cast<int>(left));
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return result;
}

int poll(pollfd* fds, nfds_t count, int timeout_ms) {
  if (timeout_ms == 0) return MarkReady(fds, count);
  timespec limit = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  return ppoll(fds, count, timeout_ms < 0 ? nullptr : &limit, nullptr);
}

ssize_t getrandom(void* buffer, size_t length, unsigned) {
  // getentropy gives at most 256 bytes at a time.
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (size_t done = 0; done < length;) {
    size_t piece = length - done < 256 ? length - done : 256;
    if (getentropy(bytes + done, piece) != 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += piece;
  }
  return static_cast<ssize_t>(length);
}

// A file system without extended attributes and without reserving room, as
// Linux tells of one.
ssize_t listxattr(const char*, char*, size_t) {
  return Fail(ENOTSUP);
}

ssize_t flistxattr(int, char*, size_t) {
  return Fail(ENOTSUP);
}

ssize_t getxattr(const char*, const char*, void*, size_t) {
  return Fail(ENOTSUP);
}

int fsetxattr(int, const char*, const void*, size_t, int) {
  return Fail(ENOTSUP);
}

int fremovexattr(int, const char*) {
  return Fail(ENOTSUP);
}

int fallocate(int, int, off_t, off_t) {
  return Fail(EOPNOTSUPP);
}

}  // extern "C"
