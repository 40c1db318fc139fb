// The trace on a terminal: `tavin --trace` on a fresh pseudo-terminal, its
// session typed ahead. Each trace line is dim (ESC[2m, then ESC[22m back to
// the light green) where colour is wanted, and plain where NO_COLOR or TERM
// say no; the session around it is the one a terminal always shows. On a
// terminal narrower than 80 columns every trace line fits a column short of
// its width, down to 40, broken where it may be and with notes in their short
// forms.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/terminal.h"
#include "support/text_lines.h"
#include "support/trace_lines.h"

namespace {

using namespace tavin::testing_support;

const std::string kGreen = "\x1b[25;92m";
// Where colour is wanted tavin first asks the terminal its background; this
// one does not answer.
const std::string kAskBackground = "\x1b]11;?\x1b\\\x1b[c";
const std::string kReset = "\x1b[0m";
const std::string kDim = "\x1b[2m";
const std::string kUndim = "\x1b[22m";

// Runs `tavin --trace` in `folder` on a new terminal of `columns` (80 unless
// given) with `typed` waiting in its input, TERM=xterm and no NO_COLOR, then
// `changes`, to its end. The terminal starts raw, so what is typed ahead is neither
// echoed nor changed before tavin reads it.
TerminalResult RunTracedOnTerminal(const TempFolder& folder, const std::string& typed,
                                   const std::vector<Variable>& changes, int columns = 80) {
  TerminalResult result;
  int master, slave, err[2];
  if (!OpenTerminal(columns, master, slave) || pipe2(err, O_CLOEXEC) != 0) {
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
      trace("@@@@@@@@@@@@@@@@ -> MEMO    0800----  slot 0, line 1: created") +
      trace("@@@@@@@@@@@@@@@@ -> Buy milk@@@@@@@@  cluster 0, 1st half, line 17: MEMO") +
      trace("table: cluster 0 now used") + "\r\nTAVIN>del memo\r\n" +
      trace("MEMO    0800---- -> @EMO    0800----  slot 0, line 1: deleted, text kept") +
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

// ---- Narrow screens ----------------------------------------------------------------

// A session whose trace has every kind of line: sectors of slots and
// clusters, the table, each note, and a SAVE and LOAD of a long name.
const std::string kNotesSession =
    "create memo\rBuy milk, eggs, bread and a jar of honey\rcreate list\rCall Ann\r"
    "del list\rdel memo\r"
    "create plan\rA plan long enough for three clusters: one, two and then the third one.\r"
    "unerase list\rchange plan\rA short plan.\r"
    "save lessons-of-the-first-week-of-the-term.txt\r"
    "load lessons-of-the-first-week-of-the-term.txt\r\r\r";

// A full disk's 48 clusters freed at once: the table's longest list.
const std::string kTableSession =
    "ren f0 @0\rren f1 @1\rren f2 @2\rren f3 @3\rren f4 @4\rren f5 @5\rren f6 @6\r"
    "ren f7 @7\rren f8 @8\rren f9 @9\rren f10 @10\rren f11 @11\rren f12 @12\r"
    "ren f13 @13\rren f14 @14\rdel f15\r\r\r";

// The trace lines of what a terminal showed, each as one screen row.
std::vector<std::string> TraceRows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (IsTraceLine(row)) rows.push_back(row);
  }
  return rows;
}

TerminalResult RunPlainOnTerminal(const std::string& typed, const std::string& image, int columns) {
  TempFolder folder;
  if (!image.empty()) WriteHostFile(folder / "DISK.TXT", image);
  return RunTracedOnTerminal(folder, typed, {{"NO_COLOR", "1"}}, columns);
}

// At every width from 40 to 80 columns, each trace row fits a column short of
// the screen (at 80, in the 80), and breaking the lines loses nothing: the
// session around them is the one an 80-column terminal shows.
TEST(TraceOnANarrowTerminal, EveryRowFitsAtEveryWidth) {
  for (const std::string& image : {std::string(), Image(FullDisk())}) {
    const std::string& typed = image.empty() ? kNotesSession : kTableSession;
    TerminalResult wide = RunPlainOnTerminal(typed, image, 80);
    for (int columns = 40; columns <= 80; ++columns) {
      SCOPED_TRACE(columns);
      TerminalResult run = RunPlainOnTerminal(typed, image, columns);
      EXPECT_TRUE(run.exited(0)) << run.errors;
      std::vector<std::string> rows = TraceRows(run.output);
      EXPECT_GE(rows.size(), TraceRows(wide.output).size());
      for (const std::string& row : rows)
        EXPECT_LE(Columns(row), columns < 80 ? columns - 1 : 80) << row;
      EXPECT_EQ(WithoutTrace(run.output), WithoutTrace(wide.output));
    }
  }
}

// At 40 columns, as a classroom's split screen has it: what each sector is
// under its sectors, the LOAD and SAVE lines broken between their parts and
// each note in its short form.
TEST(TraceOnANarrowTerminal, AtFortyColumns) {
  TerminalResult run = RunPlainOnTerminal(kNotesSession, "", 40);
  EXPECT_TRUE(run.exited(0)) << run.errors;
  std::string rows;
  for (const std::string& row : TraceRows(run.output)) rows += row + "\n";
  // From the CREATE that takes MEMO's slot on.
  EXPECT_EQ(rows.substr(rows.find("» @EMO    400001-- -> PLAN")),
            "» @EMO    400001-- -> PLAN    71000102\n"
            "»   slot 0, line 1: created\n"
            "» Buy milk, eggs,  -> A plan long enou\n"
            "»   cluster 0, 1st half, line 17: PLAN\n"
            "» bread and a jar  -> gh for three clu\n"
            "»   cluster 0, 2nd half, line 18: PLAN\n"
            "» of honey@@@@@@@@ -> sters: one, two \n"
            "»   cluster 1, 1st half, line 19: PLAN\n"
            "» @@@@@@@@@@@@@@@@ -> and then the thi\n"
            "»   cluster 1, 2nd half, line 20: PLAN\n"
            "» Call Ann@@@@@@@@ -> rd one.@@@@@@@@@\n"
            "»   cluster 2, 1st half, line 21: PLAN\n"
            "» table: clusters 0 1 2 now used\n"
            "» UNERASE can no longer find @EMO\n"
            "» @IST's cluster 2: now PLAN's\n"
            "» @IST    0802---- -> LIST    0802----\n"
            "»   slot 1, line 2: undeleted\n"
            "» cluster 2 is also PLAN's\n"
            "» PLAN    71000102 -> PLAN    1300----\n"
            "»   slot 0, line 1: length changed\n"
            "» A plan long enou -> A short plan.@@@\n"
            "»   cluster 0, 1st half, line 17: PLAN\n"
            "» gh for three clu -> @@@@@@@@@@@@@@@@\n"
            "»   cluster 0, 2nd half, line 18: PLAN\n"
            "» table: cluster 1 now free\n"
            "» PLAN: clusters 0 1 2 -> 0\n"
            "» SAVE …THE-FIRST-WEEK-OF-THE-TERM.TXT:\n"
            "»   2016 bytes, by rename\n"
            "» LOAD …RST-WEEK-OF-THE-TERM.TXT:\n"
            "»   no sectors changed,\n"
            "»   clusters in use: 2 -> 2\n");
}

}  // namespace
