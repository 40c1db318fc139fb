// Stopped from outside and continued, under a real interactive shell: bash
// with job control on a fresh pseudo-terminal runs tavin as its foreground
// job; the test stops it (kill -TSTP, or SIGSTOP) and types "fg" to bash.
// While stopped the terminal is the shell's, in its own mode (each typed line
// echoed once, by the terminal) and, after SIGTSTP, its own colours; after
// fg raw mode is back (Ctrl-Z ignored, a typed key echoed once, by tavin) and
// prompt and half-typed line are drawn again.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/terminal.h"

namespace {

using tavin::testing_support::Clock;
using tavin::testing_support::LiveRun;

const std::string kGreen = "\x1b[25;92m";
const std::string kReset = "\x1b[0m";
// On a terminal, the line after "invalid command".
const std::string kCommandsHint =
    "Commands: DIR XDIR TYPE DEL ERA REN COPY CHANGE CREATE UNERASE SAVE LOAD VER;\r\n"
    "an empty line ends Tavin; tavin --help explains them\r\n";

bool HaveBash() {
  return access("/bin/bash", X_OK) == 0;
}

// The state letter of process `pid` in /proc: 'T' when stopped.
char StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t paren = all.rfind(')');
  return paren == std::string::npos || paren + 2 >= all.size() ? '?' : all[paren + 2];
}

// Waits until process `pid` is in state `state`, or not in it.
bool WaitForState(pid_t pid, char state, bool in_it = true) {
  for (auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
    if ((StateOf(pid) == state) == in_it) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Whether the terminal was left in the terminal's own colours: no light
// green after the last reset in `screen`.
bool LeftUncoloured(const std::string& screen) {
  size_t green = screen.rfind(kGreen);
  return green == std::string::npos ||
         (screen.rfind(kReset) != std::string::npos && screen.rfind(kReset) > green);
}

// Tavin run in bash, as a user's shell runs it.
class InBash : public LiveRun {
 protected:
  void SetUp() override {
    LiveRun::SetUp();
    if (!HaveBash()) GTEST_SKIP() << "bash is not installed";
  }

  void TearDown() override {
    if (tavin_ > 0) kill(tavin_, SIGKILL);  // not bash's child to wait for: the kill is enough
    LiveRun::TearDown();
  }

  // bash started, tavin run in it as its foreground job, and its pid known.
  void StartTavinInBash() {
    StartShellOnTerminal();
    ASSERT_TRUE(ReadUntil("$ "));
    shell_settings_ = Settings();
    // sh tells its pid and becomes tavin, which keeps it.
    Type(std::string("sh -c 'echo tavin=$$; exec \"$0\"' ") + TAVIN_BINARY + "\n");
    ASSERT_TRUE(ReadUntil("tavin="));
    ASSERT_TRUE(ReadUntil("TAVIN>"));
    tavin_ = std::atoi(output_.c_str() + output_.rfind("tavin=") + 6);
    ASSERT_GT(tavin_, 0);
  }

  pid_t tavin_ = -1;
  termios shell_settings_ = {};
};

class StopAndContinue : public InBash, public ::testing::WithParamInterface<int> {};

TEST_P(StopAndContinue, GivesTheShellItsTerminalAndTakesItBackAfterFg) {
  int stop = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartTavinInBash());
  EXPECT_EQ(Settings().c_lflag & (ICANON | ECHO), 0u) << "raw mode before the stop";
  Type("ab");
  ASSERT_TRUE(ReadUntil("ab"));
  size_t before_stop = found_;

  kill(tavin_, stop);
  ASSERT_TRUE(WaitForState(tavin_, 'T'));
  ASSERT_TRUE(ReadUntil("Stopped"));
  ASSERT_TRUE(ReadUntil("$ "));
  if (stop == SIGTSTP) {
    // Mode and colour given back before the stop, the row ended.
    EXPECT_EQ(output_.substr(before_stop, 2 + kReset.size()), "\r\n" + kReset);
    EXPECT_TRUE(LeftUncoloured(output_)) << ::testing::PrintToString(output_);
  }
  tavin::testing_support::ExpectSameSettings(Settings(), shell_settings_);
  // The shell's own mode: a typed line echoed once, by the terminal.
  Type("echo typed-$((6 * 7))\n");
  ASSERT_TRUE(ReadUntil("echo typed-$((6 * 7))\r\ntyped-42\r\n$ "));

  Type("fg\n");
  ASSERT_TRUE(ReadUntil("fg\r\n"));
  // Raw mode and colour again, then prompt and half-typed line drawn again.
  ASSERT_TRUE(ReadUntil(kGreen + "\rTAVIN>ab"));
  EXPECT_NE(StateOf(tavin_), 'T');
  EXPECT_EQ(Settings().c_lflag & (ICANON | ECHO), 0u) << "raw mode after fg";
  size_t redrawn = found_;
  Type("\x1a");  // Ctrl-Z: an ignored key in raw mode
  Type("c\r");   // echoed once, by tavin alone
  ASSERT_TRUE(ReadUntil("invalid command ABC\r\n" + kCommandsHint + "\r\nTAVIN>"));
  EXPECT_EQ(output_.substr(redrawn, found_ - redrawn),
            "c\r\ninvalid command ABC\r\n" + kCommandsHint + "\r\nTAVIN>");
  EXPECT_NE(StateOf(tavin_), 'T') << "Ctrl-Z stopped tavin";

  Type("\r");  // nothing changed: the empty line ends tavin
  ASSERT_TRUE(WaitForState(tavin_, 'T', false));
  ASSERT_TRUE(ReadUntil("\r\n\r\n" + kReset));
  ASSERT_TRUE(ReadUntil("$ "));
  EXPECT_TRUE(LeftUncoloured(output_)) << ::testing::PrintToString(output_);
  tavin::testing_support::ExpectSameSettings(Settings(), shell_settings_);
  tavin_ = -1;
  Type("exit\n");
  int status = Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAndContinue, ::testing::Values(SIGTSTP, SIGSTOP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A stop after fg is handled as the first was: each gives the shell its mode
// and colours, and each fg takes them again.
TEST_F(InBash, EveryStopGivesTheShellItsTerminalTheSecondAfterFgAsTheFirst) {
  ASSERT_NO_FATAL_FAILURE(StartTavinInBash());
  for (int stop = 1; stop <= 3; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    kill(tavin_, SIGTSTP);
    ASSERT_TRUE(WaitForState(tavin_, 'T'));
    ASSERT_TRUE(ReadUntil("Stopped"));
    ASSERT_TRUE(ReadUntil("$ "));
    EXPECT_TRUE(LeftUncoloured(output_)) << ::testing::PrintToString(output_);
    tavin::testing_support::ExpectSameSettings(Settings(), shell_settings_);
    Type("fg\n");
    ASSERT_TRUE(ReadUntil("fg\r\n"));
    ASSERT_TRUE(ReadUntil(kGreen + "\rTAVIN>"));
    EXPECT_EQ(Settings().c_lflag & (ICANON | ECHO), 0u) << "raw mode after fg";
  }
  Type("\r");
  ASSERT_TRUE(WaitForState(tavin_, 'T', false));
  ASSERT_TRUE(ReadUntil("\r\n\r\n" + kReset));
  ASSERT_TRUE(ReadUntil("$ "));
  tavin::testing_support::ExpectSameSettings(Settings(), shell_settings_);
  tavin_ = -1;
  Type("exit\n");
  int status = Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A stop that comes while tavin waits for the terminal to tell where its
// cursor is (after a resize that moved the prompt's rows) waits for the
// answer: the answer reaches tavin, never the shell, and the stop comes right
// after it. After fg, prompt and line are drawn again from a fresh row.
TEST_F(InBash, AStopWhileTheCursorIsAskedWaitsForTheAnswer) {
  ASSERT_NO_FATAL_FAILURE(StartTavinInBash());
  const std::string line = "ver " + std::string(76, 'x');  // with "TAVIN>", two rows of 80
  Type(line);
  ASSERT_TRUE(ReadUntil(line));
  Resize(40);
  ASSERT_TRUE(ReadUntil("\x1b[6n"));
  kill(tavin_, SIGTSTP);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(StateOf(tavin_), 'T') << "stopped before the answer came";
  Type("\x1b[3;7R");
  ASSERT_TRUE(WaitForState(tavin_, 'T'));
  ASSERT_TRUE(ReadUntil("Stopped"));
  ASSERT_TRUE(ReadUntil("$ "));
  Type("echo typed-$((6 * 7))\n");  // the shell's input holds nothing of the answer
  ASSERT_TRUE(ReadUntil("echo typed-$((6 * 7))\r\ntyped-42\r\n$ "));
  Type("fg\n");
  ASSERT_TRUE(ReadUntil("fg\r\n"));
  ASSERT_TRUE(ReadUntil(kGreen + "\rTAVIN>" + line));
  Type("\x01\r");  // the line erased, and the empty line ends tavin
  ASSERT_TRUE(WaitForState(tavin_, 'T', false));
  ASSERT_TRUE(ReadUntil("$ "));
  EXPECT_EQ(output_.find("command not found"), std::string::npos) << output_;
  tavin_ = -1;
  Type("exit\n");
  int status = Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
