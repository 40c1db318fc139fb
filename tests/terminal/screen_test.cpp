// A whole short session typed into tavin inside a real terminal emulator
// (tmux), with the editing keys a user presses, and the screen read back as
// the user sees it: erased characters gone, the line cleared by Esc, the
// recalled line, the text in light green.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/host_files.h"

namespace {

using tavin::testing_support::ReadHostFile;
using tavin::testing_support::TempFolder;
using tavin::testing_support::WriteHostFile;

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

bool HaveTmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

class Screen : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    socket_ = "tavin-screen-" + std::to_string(getpid());
    WriteHostFile(folder_ / "DISK.TXT", "");  // an empty disk
    Tmux("new-session -d -x 60 -y 40 -s tavin 'cd " + folder_.path + " && " + TAVIN_BINARY +
         "; echo status=$?; sleep 30'");
  }

  void TearDown() override {
    if (socket_.empty()) return;
    Tmux("kill-server");
  }

  std::string Tmux(const std::string& arguments) {
    return RunCommand("tmux -u -L " + socket_ + " " + arguments + " 2>/dev/null");
  }

  // Keys as tmux names them (Enter, BSpace, C-a, Escape) or literal text.
  void Keys(const std::string& names) { Tmux("send-keys -t tavin " + names); }
  void Text(const std::string& text) { Tmux("send-keys -t tavin -l '" + text + "'"); }

  std::string ScreenText() { return Tmux("capture-pane -p -t tavin"); }

  // Waits until the screen ends with `tail` (trailing blank lines aside).
  bool WaitForScreenEnding(const std::string& tail) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string screen = ScreenText();
      while (!screen.empty() && screen.back() == '\n') screen.pop_back();
      if (screen.size() >= tail.size() &&
          screen.compare(screen.size() - tail.size(), tail.size(), tail) == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TempFolder folder_;
  std::string socket_;
};

TEST_F(Screen, ATypedSessionWithEditingKeysShowsWhatTheUserMeant) {
  ASSERT_TRUE(WaitForScreenEnding("TAVIN>"));
  Text("creat memo");
  Keys("BSpace BSpace BSpace BSpace BSpace");  // "creat memo" -> "creat"
  Text("e memo");
  Keys("Enter");
  ASSERT_TRUE(WaitForScreenEnding("Введите текст файла:"));
  Text("Shopping: tea, jam");
  Keys("C-s C-s C-s");  // Ctrl-S erases too
  Text("milk");
  Keys("Enter");
  ASSERT_TRUE(WaitForScreenEnding("TAVIN>"));
  Text("this line is thrown away");
  Keys("Escape");  // a lone Esc clears the line
  ASSERT_TRUE(WaitForScreenEnding("TAVIN>"));
  Text("garbage");
  Keys("C-a");
  Text("type memo");
  Keys("Enter");
  ASSERT_TRUE(WaitForScreenEnding("TAVIN>"));
  Keys("C-f");  // the line entered before, again
  Keys("Enter");
  ASSERT_TRUE(WaitForScreenEnding("TAVIN>"));
  Text("xdir");
  Keys("Left Up F1 Enter");  // keys that give no character do nothing
  ASSERT_TRUE(WaitForScreenEnding("TAVIN>"));
  Text("save disk.txt");
  Keys("Enter");
  ASSERT_TRUE(WaitForScreenEnding("TAVIN>"));

  std::string colours = Tmux("capture-pane -p -e -t tavin");
  EXPECT_NE(colours.find("\x1b[92m"), std::string::npos) << "light green text";

  EXPECT_EQ(ScreenText().substr(0, ScreenText().find("TAVIN>save")),
            "TAVIN>create memo\n"
            "Введите текст файла:\n"
            "Shopping: tea, milk\n"
            "\n"
            "TAVIN>type memo\n"
            "Shopping: tea, milk\n"
            "\n"
            "TAVIN>type memo\n"
            "Shopping: tea, milk\n"
            "\n"
            "TAVIN>xdir\n"
            "  Имя    Байт Кластеры\n"
            "MEMO      19   0  -  -\n"
            "\n");

  Keys("Enter");  // an empty line ends tavin
  ASSERT_TRUE(WaitForScreenEnding("status=0"));
  EXPECT_EQ(ReadHostFile(folder_ / "DISK.TXT").substr(0, 18), "MEMO    1900----\r\n");
}

}  // namespace
