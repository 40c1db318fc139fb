// The terminal going wrong under tavin: hung up in the middle of a line or of
// a CREATE, SIGTERM and Ctrl-C while a text is typed, resizes in the middle
// of a line, NUL bytes and broken UTF-8 typed. Each run is on a fresh
// pseudo-terminal, in a folder holding DISK.TXT. Afterwards the terminal's
// settings are as they were, the colour was reset, the program ended as it
// should, and DISK.TXT holds what was saved and nothing else.
#include <chrono>
#include <thread>

#include "support/images.h"
#include "support/terminal.h"

namespace tavin {
namespace {

using namespace testing_support;

const std::string kGreen = "\x1b[25;92m";
const std::string kReset = "\x1b[0m";
const std::string kVersion = "TAVIN - a model of a tiny text disk\r\nVersion - 27.08.04\r\n";

class OnTerminal : public LiveRun {
 protected:
  void SetUp() override {
    LiveRun::SetUp();
    WriteHostFile(folder_ / "DISK.TXT", SampleImage());
  }

  // Starts tavin on a new terminal of `columns` and waits for its prompt;
  // `hangup_ignored` starts it as nohup would.
  void Start(int columns = 80, bool hangup_ignored = false) {
    StartOnTerminal(columns, hangup_ignored);
    ASSERT_TRUE(ReadUntil("TAVIN>"));
  }

  // The master closed: the terminal is hung up under tavin.
  void HangUp() { EndInput(); }
};

bool DiedOf(int status, int signal_number) {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

// A hang-up kills tavin by SIGHUP wherever it is: nothing typed is run,
// nothing is saved. (A hung-up terminal has no settings left to compare.)
TEST_F(OnTerminal, AHangUpInTheMiddleOfALineOrOfATextEndsWithNothingSaved) {
  for (const std::string typed : {"save disk", "create z\rnew text, then sav"}) {
    SCOPED_TRACE(typed);
    Stop();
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
// made, nothing is saved, mode and colour are restored, and the cursor is left
// at the start of a row of its own, for what the shell writes next: after a
// line end when the text was begun, as it stood when it was not.
TEST_F(OnTerminal, SignalsWhileATextIsTypedLeaveTheImage) {
  struct Case {
    const char* what;
    std::string typed;
    std::function<void()> stop;
    std::function<bool(int)> ended;
    std::string last;  // what the screen ends with
  };
  const std::string kAskText = "Введите текст файла:\r\n";
  const Case cases[] = {
      {"SIGTERM", "half a te", [this] { kill(pid_, SIGTERM); },
       [](int s) { return DiedOf(s, SIGTERM); }, "half a te\r\n" + kReset},
      {"SIGHUP", "half a te", [this] { kill(pid_, SIGHUP); },
       [](int s) { return DiedOf(s, SIGHUP); }, "half a te\r\n" + kReset},
      {"Ctrl-C", "half a te", [this] { Type("\x03"); },
       [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 255; }, "half a te^C\r\n" + kReset},
      {"SIGTERM before the text", "", [this] { kill(pid_, SIGTERM); },
       [](int s) { return DiedOf(s, SIGTERM); }, kAskText + kReset},
      {"SIGHUP before the text", "", [this] { kill(pid_, SIGHUP); },
       [](int s) { return DiedOf(s, SIGHUP); }, kAskText + kReset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stop();
    Start();
    Type("create z\r");
    ASSERT_TRUE(ReadUntil(kAskText));
    Type(c.typed);
    ASSERT_TRUE(ReadUntil(c.typed));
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

// Keys typed after Ctrl-C, before tavin has acted on it, are discarded with
// the rest of what it has not read, not left to the shell the terminal goes
// back to. (The terminal itself discards only what came before the Ctrl-C.)
// Tavin is stopped while the keys come, so they surely come in that moment.
TEST_F(OnTerminal, CtrlCDiscardsTheKeysTypedBeforeTavinEnds) {
  // 64 GiB of nothing but a hole: LOAD reads it for seconds, and no key meanwhile.
  int fd = open((folder_ / "HUGE.TXT").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 64LL << 30), 0) << "no sparse files here";
  close(fd);
  Start();
  Type("load huge.txt");
  ASSERT_TRUE(ReadUntil("load huge.txt"));
  Type("\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // LOAD is under way
  ASSERT_EQ(kill(pid_, SIGSTOP), 0);
  int status;
  ASSERT_EQ(waitpid(pid_, &status, WUNTRACED), pid_);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  Type("\x03");  // the terminal sends SIGINT, which waits for tavin to go on
  Type("ls\r");
  int pending = 0;
  for (auto deadline = Clock::now() + kPatience; pending < 3 && Clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ioctl(slave_, TIOCINQ, &pending), 0);
  }
  ASSERT_EQ(pending, 3) << "the keys never reached the terminal";
  ASSERT_EQ(kill(pid_, SIGCONT), 0);
  status = Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
  std::string last = "^C\r\n" + kReset;
  EXPECT_TRUE(output_.size() >= last.size() &&
              output_.compare(output_.size() - last.size(), last.size(), last) == 0)
      << ::testing::PrintToString(output_);
  ExpectSettingsAsBefore();
  // What the terminal still holds for whoever reads it next.
  termios now = Settings();
  now.c_lflag &= ~ICANON;
  now.c_cc[VMIN] = 0;
  now.c_cc[VTIME] = 0;
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &now), 0);
  std::string left;
  Drain(slave_, left);
  EXPECT_EQ(left, "");
  EXPECT_EQ(ReadHostFile(folder_ / "DISK.TXT"), SampleImage());
}

// A resize in the middle of a line changes nothing of the line, and erasing
// across a wrap goes by the new width. (This terminal never says where its
// cursor is: a resize that moves rows draws prompt and line again on a fresh
// row, after the wait for an answer.)
TEST_F(OnTerminal, AResizeMidLineKeepsTheLineAndErasingFollowsTheNewWidth) {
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
