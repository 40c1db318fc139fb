// The console as a user's terminal and as a driving program see it: the built
// tavin runs on a fresh pseudo-terminal (or on pipes) in an empty temporary
// folder, so it first reports that DISK.TXT is missing.
//
// On a terminal: the colour at the start and its reset at every way out, the
// keys as a terminal sends them in raw mode, Ctrl-C as a signal, and the
// terminal's settings left exactly as they were found. On pipes: the prompt
// reaches the driver before tavin waits, and the ways out without a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

using namespace std::string_literals;

const std::string kGreen = "\x1b[25;92m";
const std::string kReset = "\x1b[0m";
const std::string kErase = "\b \b";
const std::string kNoDisk = "File \"DISK.TXT\" not found";
const std::string kCredit = "TAVIN - a model of a tiny text disk";
const std::string kVersion = "Version - 27.08.04";

// Generous, for a sanitized build on a busy machine; a passing test never waits it out.
constexpr auto kPatience = std::chrono::seconds(10);
using Clock = std::chrono::steady_clock;

std::string Repeat(int n, const std::string& s) {
  std::string all;
  for (int i = 0; i < n; ++i) all += s;
  return all;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// One run of tavin. The fixture kills it and removes its folder whatever
// happens, so a failing test ends at once and leaves nothing behind.
class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // typing to a tavin that has ended must fail the test, not end it
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {to_tavin_, from_tavin_, errors_fd_, slave_})
      if (fd >= 0) close(fd);
    if (!folder_.empty()) rmdir(folder_.c_str());
  }

  // Forks; the child moves into a fresh folder and runs tavin after `setup`
  // has placed its standard streams. Returns in the parent only.
  template <typename Setup>
  void Spawn(Setup setup) {
    char name[] = "/tmp/tavin-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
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
      if (!setup() || chdir(folder_.c_str()) != 0) _exit(127);
      execl(TAVIN_BINARY, TAVIN_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(to_tavin_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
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

  pid_t pid_ = -1;
  std::string folder_;
  int to_tavin_ = -1;    // what tavin reads
  int from_tavin_ = -1;  // what tavin writes
  int errors_fd_ = -1;   // its standard error, on pipes
  int slave_ = -1;       // on a terminal: kept open to read its settings after tavin ends
  size_t found_ = 0;
  std::string output_;
  std::string errors_;
};

bool ExitedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// ---- On a terminal --------------------------------------------------------------

class TerminalConsole : public Run {
 protected:
  void Start() {
    int master;
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave_, nullptr, nullptr, &size), 0);
    to_tavin_ = from_tavin_ = master;
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    int slave = slave_;
    Spawn([=] { return close(master) == 0 && login_tty(slave) == 0; });
  }

  void TearDown() override {
    if (to_tavin_ == from_tavin_) from_tavin_ = -1;  // one master, closed once
    Run::TearDown();
  }

  termios Settings() {
    termios now = {};
    EXPECT_EQ(tcgetattr(slave_, &now), 0);
    return now;
  }

  void ExpectSettingsAsBefore() {
    termios after = Settings();
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    EXPECT_EQ(after.c_cflag, before_.c_cflag);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc), 0);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before_));
  }

  termios before_ = {};
};

TEST_F(TerminalConsole, GreenFromTheStartAndResetAtTheEnd) {
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type("\r");
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(output_, kGreen + kNoDisk + "\r\nTAVIN>\r\n\r\n" + kReset);
  ExpectSettingsAsBefore();
}

TEST_F(TerminalConsole, EditingKeysAsATerminalSendsThem) {
  const struct {
    std::string typed;
    std::string echo;
  } cases[] = {
      {"vex\x7fr\r", "vex" + kErase + "r"},  // Backspace sends DEL
      {"vex\x13r\r", "vex" + kErase + "r"},  // Ctrl-S arrives: no flow control
      {"junk\x01ver\r", "junk" + Repeat(4, kErase) + "ver"},
      {"жё\x01ver\r", "жё" + Repeat(2, kErase) + "ver"},  // one column each
      {"ve\x1ar\x1c\r", "ver"},                           // Ctrl-Z, Ctrl-\ stop nothing
      {"ver\x1b[D\x1b[1;5C\x1bOP\r", "ver"},              // arrows and F1 do nothing
  };
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    Type(c.typed);
    ASSERT_TRUE(ReadUntil(c.echo + "\r\n" + kCredit + "\r\n" + kVersion + "\r\n\r\nTAVIN>"));
  }
  Type("\r");
  EXPECT_TRUE(ExitedWith(Finish(), 0));
}

// A lone Esc is known only when nothing follows it: the line must clear
// without waiting for the next key.
TEST_F(TerminalConsole, LoneEscClearsTheLineAfterAPause) {
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type("xyz\x1b");
  ASSERT_TRUE(ReadUntil("xyz" + Repeat(3, kErase)));
  Type("ver\r");
  ASSERT_TRUE(ReadUntil("ver\r\n" + kCredit));
  Type("\r");
  EXPECT_TRUE(ExitedWith(Finish(), 0));
}

TEST_F(TerminalConsole, CtrlCShowsCaretCAndEndsWith255) {
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type("ab");
  ASSERT_TRUE(ReadUntil("ab"));
  Type("\x03");  // the terminal turns it into SIGINT
  EXPECT_TRUE(ExitedWith(Finish(), 255));
  EXPECT_TRUE(EndsWith(output_, "TAVIN>ab^C\r\n" + kReset)) << ::testing::PrintToString(output_);
  ExpectSettingsAsBefore();
}

class TerminalConsoleSignal : public TerminalConsole, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalConsoleSignal, RestoresModeAndColourAndDiesOfIt) {
  int signal_number = GetParam();
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  ASSERT_EQ(Settings().c_lflag & ICANON, 0u) << "tavin should have the terminal in raw mode";
  kill(pid_, signal_number);
  int status = Finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
  EXPECT_TRUE(EndsWith(output_, kReset)) << ::testing::PrintToString(output_);
  ExpectSettingsAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalConsoleSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGABRT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ---- On pipes -------------------------------------------------------------------

class PipedConsole : public Run {
 protected:
  // Makes `fd` the child's descriptor `target`, open across exec.
  static bool Place(int fd, int target) {
    return fd == target ? fcntl(fd, F_SETFD, 0) == 0 : dup2(fd, target) == target;
  }

  // Standard input is a pipe we write to, or closed; standard output a pipe we
  // read, or one nobody reads.
  void Start(bool with_input = true, bool with_reader = true) {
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

  void EndInput() {
    close(to_tavin_);
    to_tavin_ = -1;
  }
};

TEST_F(PipedConsole, PromptReachesTheDriverBeforeTavinWaits) {
  Start();
  ASSERT_TRUE(ReadUntil(kNoDisk + "\nTAVIN>"));
  Type("ver\n");
  ASSERT_TRUE(ReadUntil("ver\n" + kCredit + "\n" + kVersion + "\n\nTAVIN>"));
  EndInput();
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(output_, kNoDisk + "\nTAVIN>ver\n" + kCredit + "\n" + kVersion + "\n\nTAVIN>\n\n");
}

TEST_F(PipedConsole, ClosedInputIsEndOfInput) {
  Start(false);
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(output_, kNoDisk + "\nTAVIN>\n\n");
}

TEST_F(PipedConsole, ClosedOutputEndsQuietly) {
  Start(true, false);
  // Nothing is typed: tavin meets the closed pipe when it shows the prompt.
  EXPECT_TRUE(ExitedWith(Finish(), 0));
  EXPECT_EQ(errors_, "");
}

TEST_F(PipedConsole, InterruptShowsCaretCAndEndsWith255) {
  Start();
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  Type(
      "\x03"
      "ab");  // on a pipe byte 3 is only an ignored control byte
  ASSERT_TRUE(ReadUntil("ab"));
  kill(pid_, SIGINT);
  EXPECT_TRUE(ExitedWith(Finish(), 255));
  EXPECT_TRUE(EndsWith(output_, "TAVIN>ab^C\n")) << ::testing::PrintToString(output_);
}

}  // namespace
