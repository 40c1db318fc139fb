// TERM=dumb on a pseudo-terminal: raw mode and the keys as on any terminal,
// but not one escape sequence: no colour, no question where the cursor is, no
// cursor movement. A character is erased on its row with backspace, blank,
// backspace, even across a wrapped row, and a resize changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/terminal.h"

namespace {

using tavin::testing_support::LiveRun;

const std::string kErase = "\b \b";
const std::string kVersion = "TAVIN - a model of a tiny text disk\r\nVersion - 27.08.04\r\n";

std::string Repeat(int n, const std::string& s) {
  std::string all;
  for (int i = 0; i < n; ++i) all += s;
  return all;
}

class DumbTerminal : public LiveRun {};

TEST_F(DumbTerminal, NoEscapeSequenceEvenAcrossAWrapAndAResize) {
  StartOnTerminal(40, false, {{"TERM", "dumb"}});
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  EXPECT_EQ(Settings().c_lflag & (ICANON | ECHO), 0u) << "raw mode, as on any terminal";
  // "TAVIN>" and this line are 50 columns: two rows of 40.
  const std::string line = "ver " + std::string(40, 'x');
  Type(line);
  ASSERT_TRUE(ReadUntil(line));
  Resize(30);  // narrower: the rows of prompt and line would move
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Type(Repeat(41, "\x7f"));  // erased back to "ver", across the wrap
  ASSERT_TRUE(ReadUntil(Repeat(41, kErase)));
  Resize(70);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Type("\x1a\r");  // Ctrl-Z is an ignored key here too
  ASSERT_TRUE(ReadUntil("\r\n" + kVersion + "\r\nTAVIN>"));
  Type("\r");
  int status = Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output_, "File \"DISK.TXT\" not found\r\nTavin starts on a blank disk\r\nTAVIN>" +
                         line + Repeat(41, kErase) + "\r\n" + kVersion + "\r\nTAVIN>\r\n\r\n");
  EXPECT_EQ(output_.find('\x1b'), std::string::npos);
  ExpectSettingsAsBefore();
}

}  // namespace
