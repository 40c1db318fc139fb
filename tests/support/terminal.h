// Test support: the built tavin on a fresh pseudo-terminal, as a user's
// terminal has it. LiveRun: tavin running while a test types to it and reads
// what it shows, in a folder of its own, on a terminal or on pipes (as a
// driving program has it). RunTavinOnTerminal: one whole run that nobody
// types to, as RunTavin has it but with its output on a terminal.
//
// The fixture kills the run and removes its folder whatever happens, so a
// failing test ends at once and leaves nothing behind.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/run.h"

namespace tavin::testing_support {

// A terminal's size: 24 rows of `columns`.
inline winsize TerminalSize(int columns) {
  winsize size = {};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  return size;
}

// A new terminal of 24 rows and `columns`: its master and its slave.
inline bool OpenTerminal(int columns, int& master, int& slave) {
  winsize size = TerminalSize(columns);
  return openpty(&master, &slave, nullptr, nullptr, &size) == 0;
}

// A terminal's settings `after` are exactly those it had `before`.
inline void ExpectSameSettings(const termios& after, const termios& before) {
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

struct TerminalResult : Result {
  termios before = {};  // the terminal's settings before tavin started
  termios after = {};   // and after it ended
};

// Runs tavin as RunTavin does, to its end, but with standard input and output
// a new terminal of 24 rows and `columns`, its controlling terminal as a
// user's is, and nothing typed to it. The terminal's output processing is
// off, so output holds the bytes as tavin wrote them; standard error is a
// pipe.
inline TerminalResult RunTavinOnTerminal(const std::string& folder,
                                         std::function<bool()> setup = nullptr,
                                         const std::vector<std::string>& arguments = {},
                                         int columns = 80, const char* binary = TAVIN_BINARY) {
  TerminalResult result;
  int master, slave, err[2];
  if (!OpenTerminal(columns, master, slave)) {
    ADD_FAILURE() << "no pseudo-terminal";
    return result;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  EXPECT_EQ(tcgetattr(slave, &result.before), 0);
  result.before.c_oflag &= ~OPOST;
  EXPECT_EQ(tcsetattr(slave, TCSANOW, &result.before), 0);
  if (pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    close(master);
    close(slave);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
    ExecTavin(slave, slave, err[1], folder, setup, arguments, binary);
  }
  close(err[1]);
  AwaitEnd(pid, master, err[0], result);
  EXPECT_EQ(tcgetattr(slave, &result.after), 0);
  close(slave);  // the last slave: the master reads what is left, then its end
  DrainToEnd(master, result.output);
  DrainToEnd(err[0], result.errors);
  return result;
}

// A variable of tavin's environment: set to `value`, or unset when it is null.
struct Variable {
  const char* name;
  const char* value;
};

class LiveRun : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // typing to a tavin that has ended must fail the test, not end it
  }

  void TearDown() override { Stop(); }

  // Kills the run, if any, and forgets it: a test may start another in the
  // same folder.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (from_tavin_ == to_tavin_) from_tavin_ = -1;  // one terminal master, closed once
    for (int* fd : {&to_tavin_, &from_tavin_, &errors_fd_, &slave_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    output_.clear();
    errors_.clear();
    found_ = 0;
  }

  // Starts tavin on a new terminal of 24 rows and `columns`; with
  // `hangup_ignored` as nohup would.
  // The terminal takes colour (TERM=xterm, no NO_COLOR), whatever this test
  // runner was given, and then the environment `changes`.
  void StartOnTerminal(int columns = 80, bool hangup_ignored = false,
                       const std::vector<Variable>& changes = {}) {
    int master;
    ASSERT_TRUE(OpenTerminal(columns, master, slave_));
    to_tavin_ = from_tavin_ = master;
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    int slave = slave_;
    Spawn([=] {
      if (hangup_ignored) signal(SIGHUP, SIG_IGN);
      setenv("TERM", "xterm", 1);
      unsetenv("NO_COLOR");
      for (const Variable& v : changes) v.value ? setenv(v.name, v.value, 1) : unsetenv(v.name);
      return close(master) == 0 && login_tty(slave) == 0;
    });
  }

  // Starts tavin as StartOnTerminal does, but with its keys on a terminal of
  // their own: standard input one terminal (which the test types to), standard
  // output and error another, the controlling one (which the test reads). So
  // what tavin writes after its input hung up is still read. Raw mode is set
  // on the keys' terminal; the screen's output processing is turned off here,
  // so its output holds the bytes as tavin wrote them.
  void StartOnTwoTerminals(int columns = 80) {
    int keys_master, keys_slave, screen_master;
    ASSERT_TRUE(OpenTerminal(columns, keys_master, keys_slave));
    ASSERT_TRUE(OpenTerminal(columns, screen_master, slave_));
    to_tavin_ = keys_master;
    from_tavin_ = screen_master;
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    before_.c_oflag &= ~OPOST;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before_), 0);
    int screen = slave_;
    Spawn([=] {
      setenv("TERM", "xterm", 1);
      unsetenv("NO_COLOR");
      return close(keys_master) == 0 && close(screen_master) == 0 && login_tty(screen) == 0 &&
             Place(keys_slave, 0);
    });
    close(keys_slave);
  }

  // Starts an interactive bash on a new terminal of `columns`, as a user's
  // terminal has it: job control, no start-up files, no line editing (the
  // terminal's own echo, so its settings are the shell's own), the prompt
  // "$ ", and the environment of StartOnTerminal. The test types tavin's
  // command line into it.
  void StartShellOnTerminal(int columns = 80) {
    int master;
    ASSERT_TRUE(OpenTerminal(columns, master, slave_));
    to_tavin_ = from_tavin_ = master;
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    int slave = slave_;
    Spawn(
        [=] {
          setenv("TERM", "xterm", 1);
          unsetenv("NO_COLOR");
          setenv("PS1", "$ ", 1);
          setenv("HISTFILE", "/dev/null", 1);
          unsetenv("PROMPT_COMMAND");
          return close(master) == 0 && login_tty(slave) == 0;
        },
        {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"});
  }

  // Standard input is a pipe the test writes to, or closed; standard output
  // a pipe the test reads, or one nobody reads; standard error a pipe the
  // test reads.
  void StartOnPipes(bool with_input = true, bool with_reader = true) {
    int in[2], out[2], err[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    from_tavin_ = out[0];
    if (!with_reader) {
      close(out[0]);  // before the fork, so tavin's first write already fails
      from_tavin_ = -1;
    }
    Spawn([=] {
      bool placed = with_input ? Place(in[0], 0) : close(0) == 0;
      return placed && Place(out[1], 1) && Place(err[1], 2);
    });
    close(in[0]);
    close(out[1]);
    close(err[1]);
    to_tavin_ = in[1];
    errors_fd_ = err[0];
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(to_tavin_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `wanted` appears after what earlier calls found.
  bool ReadUntil(const std::string& wanted) {
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      size_t at = output_.find(wanted, found_);
      if (at != std::string::npos) {
        found_ = at + wanted.size();
        return true;
      }
      if (ReadSome(20) < 0 && output_.find(wanted, found_) == std::string::npos) break;
    }
    ADD_FAILURE() << "never saw " << ::testing::PrintToString(wanted) << " in "
                  << ::testing::PrintToString(output_);
    return false;
  }

  // Waits for tavin to end and takes all it wrote; its wait status, or -1 when
  // it does not end (TearDown then kills it).
  int Finish() {
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        while (ReadSome(0) > 0) {
        }
        return status;
      }
      ReadSome(20);
    }
    ADD_FAILURE() << "tavin did not end; it wrote " << ::testing::PrintToString(output_);
    return -1;
  }

  // The end of what tavin reads: a pipe closed, or on a terminal the master
  // closed, which hangs the terminal up under tavin.
  void EndInput() {
    close(to_tavin_);
    if (from_tavin_ == to_tavin_) from_tavin_ = -1;
    to_tavin_ = -1;
  }

  // The terminal's new size; the kernel sends SIGWINCH to tavin, as a
  // terminal window would.
  void Resize(int columns) {
    winsize size = TerminalSize(columns);
    ASSERT_EQ(ioctl(to_tavin_, TIOCSWINSZ, &size), 0);
  }

  termios Settings() {
    termios now = {};
    EXPECT_EQ(tcgetattr(slave_, &now), 0);
    return now;
  }

  // The terminal's settings are exactly those it had before tavin started.
  void ExpectSettingsAsBefore() { ExpectSameSettings(Settings(), before_); }

  TempFolder folder_;
  pid_t pid_ = -1;
  int to_tavin_ = -1;    // what tavin reads: on a terminal, its master
  int from_tavin_ = -1;  // what tavin writes: on a terminal, the same master
  int errors_fd_ = -1;   // its standard error, on pipes
  int slave_ = -1;       // on a terminal: kept open to read its settings after tavin ends
  termios before_ = {};  // on a terminal: its settings before tavin started
  std::vector<std::string> arguments_;  // tavin's command-line arguments, set before a start
  size_t found_ = 0;
  std::string output_;
  std::string errors_;

 private:
  // Makes `fd` the child's descriptor `target`, open across exec.
  static bool Place(int fd, int target) {
    return fd == target ? fcntl(fd, F_SETFD, 0) == 0 : dup2(fd, target) == target;
  }

  // Forks; the child moves into the folder and runs tavin (or the program of
  // `argv`) after `setup` has placed its standard streams. Returns in the
  // parent only.
  template <typename Setup>
  void Spawn(Setup setup, std::vector<const char*> argv = {}) {
    if (argv.empty()) {  // tavin, with the arguments set for it
      argv.push_back(TAVIN_BINARY);
      for (const std::string& argument : arguments_) argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      rlimit no_core = {0, 0};  // the crash tests leave no core files
      setrlimit(RLIMIT_CORE, &no_core);
      // Signals as a terminal's shell would hand them over, whatever this test
      // runner was started with (a background job ignores SIGINT and SIGQUIT).
      for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE})
        signal(signal_number, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (!setup() || chdir(folder_.path.c_str()) != 0) _exit(127);
      execv(argv[0], const_cast<char* const*>(argv.data()));
      _exit(127);
    }
  }

  // Reads what comes within `timeout_ms`: the byte count, 0 when nothing
  // came, -1 when nothing more will.
  int ReadSome(int timeout_ms) {
    pollfd fds[2] = {{from_tavin_, POLLIN, 0}, {errors_fd_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0) return 0;
    int total = -1;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count <= 0) continue;
      (i == 0 ? output_ : errors_).append(buffer, count);
      total = (total < 0 ? 0 : total) + static_cast<int>(count);
    }
    return total;
  }
};

}  // namespace tavin::testing_support
