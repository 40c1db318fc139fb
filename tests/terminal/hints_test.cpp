// Hints for a student who is lost, on a terminal only: after "invalid
// command ...", a line that names the 13 commands and the ways on; after the
// start-up's "File ... not found", a line that says Tavin starts on a blank
// disk. Each is broken at blanks to fit the screen. Piped sessions get
// neither (the sessions under tests/sessions keep their bytes).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/terminal.h"

namespace {

using tavin::testing_support::LiveRun;
using tavin::testing_support::SampleImage;
using tavin::testing_support::WriteHostFile;

const std::string kEnds = "an empty line ends Tavin; tavin --help explains them";
const std::string kBlankDisk = "Tavin starts on a blank disk";

// The words of `text`.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The rows of `screen`, each ended by CR LF, without their CR LF.
std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  for (size_t at = 0, end; (end = screen.find("\r\n", at)) != std::string::npos; at = end + 2)
    rows.push_back(screen.substr(at, end - at));
  return rows;
}

class Hints : public LiveRun {
 protected:
  // Types `line` at the prompt and gives the rows tavin wrote after its echo,
  // up to the next prompt.
  std::vector<std::string> RowsAfter(const std::string& line) {
    Type(line + "\r");
    if (!ReadUntil(line + "\r\n")) return {};
    size_t from = found_;
    if (!ReadUntil("TAVIN>")) return {};
    // The rows written, then the blank row every command ends with.
    size_t blank_row = found_ - 6 - 2;
    return Rows(output_.substr(from, blank_row - from));
  }
};

// What students type first: each gets the hint under the refusal, and each
// word the hint names is a command that runs.
TEST_F(Hints, AnInvalidCommandGetsTheCommandsAndTheWaysOn) {
  WriteHostFile(folder_ / "DISK.TXT", SampleImage());
  StartOnTerminal(140);
  ASSERT_TRUE(ReadUntil("TAVIN>"));
  std::vector<std::string> commands;
  for (const std::string typed : {"help", "ls", "exit", "quit"}) {
    SCOPED_TRACE(typed);
    std::vector<std::string> rows = RowsAfter(typed);
    ASSERT_EQ(rows.size(), 2u);
    std::string upper = typed;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    EXPECT_EQ(rows[0], "invalid command " + upper);
    // One row at 140 columns: "Commands:", the words, and the ways on.
    ASSERT_EQ(rows[1].substr(0, 10), "Commands: ");
    size_t words_end = rows[1].find("; ");
    ASSERT_NE(words_end, std::string::npos);
    EXPECT_EQ(rows[1].substr(words_end + 2), kEnds);
    commands = Words(rows[1].substr(10, words_end - 10));
  }
  ASSERT_EQ(commands.size(), 13u);
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    std::string line = command == "LOAD" || command == "SAVE" ? command + " none/x" : command;
    std::vector<std::string> rows = RowsAfter(line);
    for (const std::string& row : rows) EXPECT_EQ(row.find("invalid command"), std::string::npos);
  }
  Stop();
}

// Broken at blanks, every row a column short of the screen, nothing lost.
TEST_F(Hints, TheCommandsHintFitsANarrowScreen) {
  for (int columns : {80, 40}) {
    SCOPED_TRACE(columns);
    StartOnTerminal(columns);
    ASSERT_TRUE(ReadUntil("TAVIN>"));
    std::vector<std::string> rows = RowsAfter("dri");
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "invalid command DRI");
    std::string joined;
    for (size_t i = 1; i < rows.size(); ++i) {
      EXPECT_LT(rows[i].size(), static_cast<size_t>(columns)) << rows[i];
      joined += (i > 1 ? " " : "") + rows[i];
    }
    EXPECT_EQ(
        joined,
        "Commands: DIR XDIR TYPE DEL ERA REN COPY CHANGE CREATE UNERASE SAVE LOAD VER; " + kEnds);
    Stop();
  }
}

// The start-up's hint: only where the image was not there to load.
TEST_F(Hints, AStartOnABlankDiskSaysSo) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    bool disk_txt;
    std::string start;
  } cases[] = {
      {"no DISK.TXT", {}, false, "File \"DISK.TXT\" not found\r\n" + kBlankDisk + "\r\nTAVIN>"},
      {"no image of the name given",
       {"lesson.txt"},
       true,
       "File \"lesson.txt\" not found\r\n" + kBlankDisk + "\r\nTAVIN>"},
      {"DISK.TXT there", {}, true, "TAVIN>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.disk_txt) WriteHostFile(folder_ / "DISK.TXT", SampleImage());
    arguments_ = c.arguments;
    StartOnTerminal(80, false, {{"NO_COLOR", "1"}});
    ASSERT_TRUE(ReadUntil("TAVIN>"));
    EXPECT_EQ(output_, c.start);
    Stop();
    std::remove((folder_ / "DISK.TXT").c_str());
  }
}

// On pipes the session is as ever: no hint at all.
TEST_F(Hints, NoneOnPipes) {
  StartOnPipes();
  Type("help\n");
  EndInput();
  Finish();
  EXPECT_EQ(output_, "File \"DISK.TXT\" not found\nTAVIN>help\ninvalid command HELP\n\nTAVIN>\n\n");
}

}  // namespace
