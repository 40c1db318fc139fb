// The terminal going wrong under tavin: hung up in the middle of a line or of
// a CREATE, SIGTERM and Ctrl-C while a text is typed, a resize in the middle
// of a line, NUL bytes and broken UTF-8 typed. Each run is on a fresh
// pseudo-terminal, in a folder holding DISK.TXT. Afterwards the terminal's
// settings are as they were, the colour was reset, the program ended as it
// should, and DISK.TXT holds what was saved and nothing else.
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <utmp.h>

#include <cstring>

#include "fault_support.h"

namespace tavin {
namespace {

using namespace fault_support;

const std::string kGreen = "\x1b[25;92m";
const std::string kReset = "\x1b[0m";
const std::string kVersion = "TAVIN - a model of a tiny text disk\r\nVersion - 27.08.04\r\n";

class OnTerminal : public ::testing::Test {
 protected:
  void SetUp() override { WriteHostFile(folder_ / "DISK.TXT", SampleImage()); }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Starts tavin on a new terminal of `columns`; `hangup_ignored` starts it
  // as nohup would.
  void Start(int columns = 80, bool hangup_ignored = false) {
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (hangup_ignored) signal(SIGHUP, SIG_IGN);
      if (close(master_) != 0 || login_tty(slave_) != 0 || chdir(folder_.path.c_str()) != 0)
        _exit(126);
      execl(TAVIN_BINARY, TAVIN_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(ReadUntil("TAVIN>"));
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  bool ReadUntil(const std::string& wanted) {
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      size_t at = output_.find(wanted, found_);
      if (at != std::string::npos) {
        found_ = at + wanted.size();
        return true;
      }
      pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buffer[4096];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        output_.append(buffer, n);
      }
    }
    ADD_FAILURE() << "never saw " << ::testing::PrintToString(wanted) << " in "
                  << ::testing::PrintToString(output_);
    return false;
  }

  // Waits for tavin to end, reading what it writes; its wait status.
  int Finish() {
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ReadRest();
        return status;
      }
      ReadRest(20);
    }
    ADD_FAILURE() << "tavin did not end: " << ::testing::PrintToString(output_);
    return -1;
  }

  void ReadRest(int timeout_ms = 0) {
    if (master_ < 0) return;
    pollfd p = {master_, POLLIN, 0};
    while (poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN)) {
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, n);
      timeout_ms = 0;
    }
  }

  // The master closed: the terminal is hung up under tavin.
  void HangUp() {
    close(master_);
    master_ = -1;
  }

  void ExpectSettingsAsBefore() {
    termios after = {};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc), 0);
  }

  void Resize(int columns) {
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    // The kernel sends SIGWINCH to tavin, as a terminal window would.
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  TempFolder folder_;
  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1;
  termios before_ = {};
  std::string output_;
  size_t found_ = 0;
};

bool DiedOf(int status, int signal_number) {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

// A hang-up kills tavin by SIGHUP wherever it is: nothing typed is run,
// nothing is saved. (A hung-up terminal has no settings left to compare.)
TEST_F(OnTerminal, AHangUpInTheMiddleOfALineOrOfATextEndsWithNothingSaved) {
  for (const std::string typed : {"save disk", "create z\rnew text, then sav"}) {
    SCOPED_TRACE(typed);
    TearDown();
    pid_ = -1;
    master_ = slave_ = -1;
    output_.clear();
    found_ = 0;
    Start();
    Type("create y\rsaved text\rsave disk.txt\r");
    ASSERT_TRUE(ReadUntil("save disk.txt\r\n\r\nTAVIN>"));
    std::string saved = ReadHostFile(folder_ / "DISK.TXT");
    Type(typed);
    ASSERT_TRUE(ReadUntil(typed.substr(typed.size() - 4)));
    HangUp();
    int status = Finish();
    EXPECT_TRUE(DiedOf(status, SIGHUP)) << status;
    EXPECT_EQ(ReadHostFile(folder_ / "DISK.TXT"), saved);
    EXPECT_EQ(Listing(folder_.path), std::vector<std::string>{"DISK.TXT"});
  }
}

// Started as nohup would, tavin keeps SIGHUP ignored: the hang-up is then the
// end of its input, the line pending is taken as if Enter were pressed, and
// it ends by itself, with status 0.
TEST_F(OnTerminal, AHangUpWithSighupIgnoredIsTheEndOfInput) {
  Start(80, true);
  Type("save copy.txt");
  ASSERT_TRUE(ReadUntil("copy.txt"));
  HangUp();
  int status = Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadHostFile(folder_ / "COPY.TXT"), SampleImage());
  EXPECT_EQ(ReadHostFile(folder_ / "DISK.TXT"), SampleImage());
}

// SIGTERM, SIGHUP and Ctrl-C while CREATE waits for its text: the file is not
// made, nothing is saved, mode and colour are restored.
TEST_F(OnTerminal, SignalsWhileATextIsTypedLeaveTheImage) {
  struct Case {
    const char* what;
    std::function<void()> stop;
    std::function<bool(int)> ended;
    std::string last;  // what the screen ends with
  };
  const Case cases[] = {
      {"SIGTERM", [this] { kill(pid_, SIGTERM); }, [](int s) { return DiedOf(s, SIGTERM); },
       "half a te" + kReset},
      {"SIGHUP", [this] { kill(pid_, SIGHUP); }, [](int s) { return DiedOf(s, SIGHUP); },
       "half a te" + kReset},
      {"Ctrl-C", [this] { Type("\x03"); },
       [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 255; }, "half a te^C\r\n" + kReset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    pid_ = -1;
    master_ = slave_ = -1;
    output_.clear();
    found_ = 0;
    Start();
    Type("create z\r");
    ASSERT_TRUE(ReadUntil("\r\n"));
    Type("half a te");
    ASSERT_TRUE(ReadUntil("half a te"));
    c.stop();
    int status = Finish();
    EXPECT_TRUE(c.ended(status)) << status;
    EXPECT_GE(output_.size(), c.last.size());
    EXPECT_EQ(output_.substr(output_.size() - c.last.size()), c.last)
        << ::testing::PrintToString(output_);
    ExpectSettingsAsBefore();
    EXPECT_EQ(ReadHostFile(folder_ / "DISK.TXT"), SampleImage());
  }
}

// A resize in the middle of a line changes nothing of the line; the next
// line erases across the wrap at the new width (the line being typed keeps
// the width it started with).
TEST_F(OnTerminal, AResizeMidLineKeepsTheLineAndTheNextLineUsesTheNewWidth) {
  Start(80);
  Type("ve");
  ASSERT_TRUE(ReadUntil("ve"));
  Resize(10);
  Type("r\r");
  ASSERT_TRUE(ReadUntil("r\r\n" + kVersion + "\r\nTAVIN>"));
  // "TAVIN>" and 12 characters: 4 on the first row of 10, 8 on the next.
  // Erasing 9 crosses back to the first row.
  Type(std::string(12, 'x') + std::string(9, '\x7f'));
  ASSERT_TRUE(ReadUntil("\x1b[A\x1b[10G \x1b[10G"));
  // The width is read as each line starts: this resize counts from the next.
  Resize(1);
  Type("\x01ver\r");
  ASSERT_TRUE(ReadUntil(kVersion));
  Type("vv\x7f\x7f");
  ASSERT_TRUE(ReadUntil("\x1b[A\x1b[1G \x1b[1G"));
  Resize(0);  // a terminal that reports no width: 80 is assumed
  Type("ver\r\r");
  EXPECT_TRUE(WIFEXITED(Finish()));
  ExpectSettingsAsBefore();
  EXPECT_TRUE(output_.size() >= kReset.size() &&
              output_.compare(output_.size() - kReset.size(), kReset.size(), kReset) == 0);
}

// Raw mode passes NUL bytes and bytes that are no UTF-8 as they come: NUL
// is ignored, the others are taken as code page 866 bytes and echoed as
// their characters.
TEST_F(OnTerminal, NulBytesAndBrokenUtf8TypedAreIgnoredOrTakenAsBytes) {
  Start();
  Type(std::string("create z\0\r", 10));
  ASSERT_TRUE(ReadUntil("create z\r\n"));
  Type(std::string("a\0b\xff\xc3(\r", 7));
  ASSERT_TRUE(ReadUntil("ab\u00a0├(\r\n"));
  Type("save disk.txt\r\r");
  EXPECT_TRUE(WIFEXITED(Finish()));
  ExpectSettingsAsBefore();
  EXPECT_NE(ReadHostFile(folder_ / "DISK.TXT").find("Z       05"), std::string::npos);
  EXPECT_NE(ReadHostFile(folder_ / "DISK.TXT").find("ab\xff\xc3(@@@@@@@@@@@\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tavin
