// The trace on a terminal: `tavin --trace` on a fresh pseudo-terminal, its
// session typed ahead. Each trace line is dim (ESC[2m, then ESC[22m back to
// the light green) where colour is wanted, and plain where NO_COLOR or TERM
// say no; the session around it is the one a terminal always shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/terminal.h"

namespace {

using namespace tavin::testing_support;

const std::string kGreen = "\x1b[25;92m";
// Where colour is wanted tavin first asks the terminal its background; this
// one does not answer.
const std::string kAskBackground = "\x1b]11;?\x1b\\\x1b[c";
const std::string kReset = "\x1b[0m";
const std::string kDim = "\x1b[2m";
const std::string kUndim = "\x1b[22m";

// Runs `tavin --trace` in `folder` on a new terminal of 80 columns with
// `typed` waiting in its input, TERM=xterm and no NO_COLOR, then `changes`,
// to its end. The terminal starts raw, so what is typed ahead is neither
// echoed nor changed before tavin reads it.
TerminalResult RunTracedOnTerminal(const TempFolder& folder, const std::string& typed,
                                   const std::vector<Variable>& changes) {
  TerminalResult result;
  int master, slave, err[2];
  if (!OpenTerminal(80, master, slave) || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return result;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios raw;
  EXPECT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  EXPECT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  result.before = raw;
  EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  auto setup = [&changes] {
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    for (const Variable& v : changes) v.value ? setenv(v.name, v.value, 1) : unsetenv(v.name);
    return true;
  };
  pid_t pid = fork();
  if (pid == 0) {
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
    ExecTavin(slave, slave, err[1], folder.path, setup, {"--trace"}, TAVIN_BINARY);
  }
  close(err[1]);
  AwaitEnd(pid, master, err[0], result);
  EXPECT_EQ(tcgetattr(slave, &result.after), 0);
  close(slave);
  DrainToEnd(master, result.output);
  DrainToEnd(err[0], result.errors);
  return result;
}

struct Case {
  const char* name;
  std::vector<Variable> changes;
  bool dim;
};

class TraceOnTerminal : public ::testing::TestWithParam<Case> {};

TEST_P(TraceOnTerminal, DimOnlyWhereColourIsWanted) {
  const Case& c = GetParam();
  TempFolder folder;
  TerminalResult run =
      RunTracedOnTerminal(folder, "create memo\rBuy milk\rdel memo\rver\r\r\r", c.changes);
  EXPECT_TRUE(run.exited(0)) << run.status << run.errors;
  ExpectSameSettings(run.after, run.before);
  auto trace = [&c](const std::string& line) {
    return (c.dim ? kDim : "") + "» " + line + (c.dim ? kUndim : "") + "\r\n";
  };
  std::string screen =
      "File \"DISK.TXT\" not found\r\nTavin starts on a blank disk\r\n"
      "TAVIN>create memo\r\nВведите текст файла:\r\nBuy milk\r\n" +
      trace("line   1  @@@@@@@@@@@@@@@@ -> MEMO    0800----  slot 0: created") +
      trace("line  17  @@@@@@@@@@@@@@@@ -> Buy milk@@@@@@@@  cluster 0, 1st half, MEMO") +
      trace("table: cluster 0 now used") + "\r\nTAVIN>del memo\r\n" +
      trace("line   1  MEMO    0800---- -> @EMO    0800----  slot 0: deleted, text kept") +
      trace("table: cluster 0 now free") +
      "\r\nTAVIN>ver\r\nTAVIN - a model of a tiny text disk\r\nVersion - 27.08.04\r\n"
      // The disk has changes not saved: the first empty line only says so.
      "\r\nTAVIN>\r\nChanges not saved: an empty line again ends Tavin; SAVE keeps them\r\n"
      "\r\nTAVIN>\r\n\r\n";
  EXPECT_EQ(run.output, c.dim ? kAskBackground + kGreen + screen + kReset : screen);
}

const Case kCases[] = {
    {"ColourWanted", {}, true},
    {"NoColorSet", {{"NO_COLOR", "1"}}, false},
    {"TermDumb", {{"TERM", "dumb"}}, false},
};

INSTANTIATE_TEST_SUITE_P(Environment, TraceOnTerminal, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
