// Tavin inside a real terminal emulator (tmux), the screen read back as the
// user sees it. A whole short session typed with the editing keys a user
// presses: erased characters gone, the line cleared by Esc, the recalled line,
// the text in light green. And the window resized under a line being typed,
// narrower and wider, the line wrapped or not: after each editing key the
// screen holds exactly the prompt and the line, and what comes next right
// under them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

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

// A tmux server of its own for each test, and a folder for tavin to run in.
class InTmux : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    socket_ = "tavin-screen-" + std::to_string(getpid());
  }

  // Starts tavin on `image` as DISK.TXT in a window of `columns` by 40. The
  // colour is wanted (no NO_COLOR; tmux sets TERM).
  void Launch(int columns, const std::string& image) {
    WriteHostFile(folder_ / "DISK.TXT", image);
    Tmux("new-session -d -x " + std::to_string(columns) + " -y 40 -s tavin 'cd " + folder_.path +
         " && env -u NO_COLOR " + TAVIN_BINARY + "; echo status=$?; sleep 30'");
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

class Screen : public InTmux {
 protected:
  void SetUp() override {
    InTmux::SetUp();
    if (!IsSkipped()) Launch(60, "");  // an empty disk
  }

  // A session with every editing key, typed as a user would: a CREATE, a
  // TYPE, the line before brought back, keys that give no character, a SAVE.
  void TypeASessionWithEditingKeys() {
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
  }
};

TEST_F(Screen, ATypedSessionWithEditingKeysShowsWhatTheUserMeant) {
  ASSERT_NO_FATAL_FAILURE(TypeASessionWithEditingKeys());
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

namespace {

// ---- A resize under a line being typed ----------------------------------------------

// The rows that `text` fills at `width`, one a line.
std::string Rows(const std::string& text, int width) {
  std::string rows;
  for (size_t at = 0; at < text.size(); at += width) {
    if (at > 0) rows += "\n";
    rows += text.substr(at, width);
  }
  return rows;
}

// A disk holding one file, MEMO, so that DIR shows a line.
std::string MemoImage() {
  std::string image = "MEMO    0500----\r\n";
  for (int sector = 1; sector < 112; ++sector)
    image += (sector == 16 ? "hello@@@@@@@@@@@" : std::string(16, '@')) + "\r\n";
  return image;
}

struct Widths {
  const char* name;
  int from, to;
  int typed;    // characters of the line when the window is resized
  int via = 0;  // a width the window has on the way, if any
};

// "TAVIN>" and 120 characters: two rows of 100, three of 60. 114: two full
// rows of 60, the cursor waiting in the last column. From 100 to 50 a
// terminal that keeps its rows would put the cursor in the same column as
// one that re-wraps them.
const Widths kWidths[] = {
    {"NarrowerWrapped", 100, 60, 120},    {"NarrowerNotWrapped", 100, 60, 30},
    {"NarrowerToFullRows", 100, 60, 114}, {"HalfAsWideWrapped", 100, 50, 120},
    {"WiderWrapped", 60, 100, 120},       {"WiderNotWrapped", 60, 100, 30},
    {"WiderFromAFullRow", 60, 100, 54},   {"NarrowerThenWiderWrapped", 100, 70, 120, 40},
};

void PrintTo(const Widths& w, std::ostream* out) {
  *out << w.name;
}

enum class Key { kEsc, kCtrlA, kBackspace, kCtrlD, kCtrlF, kEnter };

struct KeyName {
  Key key;
  const char* name;
  const char* tmux;
};
const KeyName kKeys[] = {
    {Key::kEsc, "Esc", "Escape"},
    {Key::kCtrlA, "CtrlA", "C-a"},
    {Key::kBackspace, "Backspace", "-N 25 BSpace"},
    {Key::kCtrlD, "CtrlD", "C-d"},
    {Key::kCtrlF, "CtrlF", "C-f"},
    {Key::kEnter, "Enter", "Enter"},
};

void PrintTo(const KeyName& key, std::ostream* out) {
  *out << key.name;
}

class ResizeInTmux : public InTmux {
 protected:
  // Waits until the screen is `expected` (trailing blank rows aside); the
  // screen as it is then. The rows that went up into tmux's history count:
  // narrowing the window re-wraps the rows above the cursor's into more.
  std::string WaitForScreen(const std::string& expected) {
    std::string screen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      screen = Tmux("capture-pane -p -S - -t tavin");
      while (!screen.empty() && screen.back() == '\n') screen.pop_back();
      if (screen == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return screen;
  }

  void ResizeTo(int columns) {
    Tmux("resize-window -t tavin -x " + std::to_string(columns));
    // tmux has resized its terminal once it says so; tavin answers the signal
    // in far less than the pause after it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Tmux("display -p -t tavin '#{pane_width}'") != std::to_string(columns) + "\n" &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
};

// What the line holds after `key`, typed on `typed` with `previous` the line
// entered before.
std::string LineAfter(Key key, const std::string& typed, const std::string& previous) {
  switch (key) {
    case Key::kEsc:
    case Key::kCtrlA:
      return "";
    case Key::kBackspace:  // 25 times: back across a row's start, when wrapped
      return typed.substr(0, typed.size() - 25);
    case Key::kCtrlD:
      return previous.substr(0, typed.size() + 1);
    case Key::kCtrlF:
      return previous;
    case Key::kEnter:
      break;
  }
  return typed;
}

class ScreenAfterResize : public ResizeInTmux,
                          public ::testing::WithParamInterface<std::tuple<Widths, KeyName>> {};

// The line entered before is DIR with a long tail (DIR ignores it), so that
// Ctrl-D and Ctrl-F have something to bring back and Enter shows a listing.
TEST_P(ScreenAfterResize, LeavesExactlyThePromptAndTheLineAndWhatComesNextUnderThem) {
  const Widths& w = std::get<0>(GetParam());
  const KeyName& key = std::get<1>(GetParam());
  const std::string previous = "dir " + std::string(122, 'x');
  const std::string typed = previous.substr(0, w.typed);
  Launch(w.from, MemoImage());
  ASSERT_TRUE(WaitForScreenEnding("TAVIN>"));
  Text(previous);
  Keys("Enter");
  const std::string before = Rows("TAVIN>" + previous, w.from) + "\nMEMO\n\n";
  ASSERT_EQ(WaitForScreen(before + "TAVIN>"), before + "TAVIN>");
  Text(typed);
  ASSERT_EQ(WaitForScreen(before + Rows("TAVIN>" + typed, w.from)),
            before + Rows("TAVIN>" + typed, w.from));

  if (w.via > 0) ResizeTo(w.via);
  ResizeTo(w.to);
  // What was on the screen, at the new width.
  const std::string kept = Rows("TAVIN>" + previous, w.to) + "\nMEMO\n\n";
  EXPECT_EQ(WaitForScreen(kept + Rows("TAVIN>" + typed, w.to)),
            kept + Rows("TAVIN>" + typed, w.to));

  Keys(key.tmux);
  std::string line = LineAfter(key.key, typed, previous);
  std::string screen = kept + Rows("TAVIN>" + line, w.to);
  if (key.key == Key::kEnter) screen += "\nMEMO\n\nTAVIN>";
  EXPECT_EQ(WaitForScreen(screen), screen) << "after " << key.name;

  // Typed on: the line runs DIR (its tail ignored; the 126th character is the
  // last a line takes), whose listing comes right under it.
  Text("dir");
  Keys("Enter");
  screen = key.key == Key::kEnter ? screen + "dir"
                                  : kept + Rows("TAVIN>" + (line + "dir").substr(0, 126), w.to);
  screen += "\nMEMO\n\nTAVIN>";
  EXPECT_EQ(WaitForScreen(screen), screen) << "after " << key.name << " and dir";
}

INSTANTIATE_TEST_SUITE_P(Resize, ScreenAfterResize,
                         ::testing::Combine(::testing::ValuesIn(kWidths),
                                            ::testing::ValuesIn(kKeys)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// CREATE's text line has no prompt before it: the line alone is drawn again.
TEST_F(ResizeInTmux, ATextLineIsDrawnAgainWithoutAPrompt) {
  Launch(100, MemoImage());
  ASSERT_TRUE(WaitForScreenEnding("TAVIN>"));
  Text("create memo2");
  Keys("Enter");
  // Trailing blank rows are not compared: the empty text line is not seen.
  const std::string asked = "TAVIN>create memo2\nВведите текст файла:";
  const std::string text(90, 't');
  ASSERT_EQ(WaitForScreen(asked), asked);
  Text(text);
  ASSERT_EQ(WaitForScreen(asked + "\n" + text), asked + "\n" + text);
  ResizeTo(60);
  EXPECT_EQ(WaitForScreen(asked + "\n" + Rows(text, 60)), asked + "\n" + Rows(text, 60));
  Keys("Escape");
  EXPECT_EQ(WaitForScreen(asked), asked);
  Text("hello");
  Keys("Enter");
  EXPECT_EQ(WaitForScreen(asked + "\nhello\n\nTAVIN>"), asked + "\nhello\n\nTAVIN>");
}

}  // namespace
