// The disk map of the built tavin, byte for byte. Each folder under tests/map
// is one disk image and the pictures `tavin --map` prints of it:
//
//   image           the disk image (tests/map/make-images.sh makes them all)
//   plain           standard output on a pipe: 80 columns, no colour
//   plain-80x24     on a terminal of 80 columns and 24 rows, NO_COLOR=1
//   colour          on a terminal of 80x24, TERM=xterm: 16 colours
//   colour-256      on a terminal of 80x24, TERM=xterm-256color
//   plain-40        on a terminal of 40x24, NO_COLOR=1
//   colour-256-40   on a terminal of 40x24, TERM=xterm-256color
//   plain-30        on a terminal of 30x24, NO_COLOR=1: the picture for 40
//
// Each run copies the image as DISK.TXT into a fresh folder and runs
// `tavin --map` there with no argument, so the default name is taken too.
// Besides: the picture fits its screen, the colours of 16 slots on terminals
// of 256 and of 16, the README's pictures, the rule that decides on colour
// and --color=WHEN, the images that cannot be read, how the argument finds a
// host file, no heap, and on random disks every UNERASE line against what
// UNERASE and TYPE do.
//
// TAVIN_UPDATE_MAPS=1 rewrites the pictures from what tavin prints; read
// every change it makes before committing it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/run.h"
#include "support/terminal.h"
#include "support/text_lines.h"

namespace fs = std::filesystem;

namespace {

using namespace tavin::testing_support;

const std::string kCases = TAVIN_MAP_CASES;

// The environment of a run: TERM, NO_COLOR and COLORTERM, each set or unset.
struct Environment {
  std::optional<std::string> term = "xterm";
  std::optional<std::string> no_colour;
  std::map<std::string, std::string> more;  // other variables to set
  std::optional<std::string> colour_term;
};

// In the child: the environment as `environment` has it.
bool Apply(const Environment& environment) {
  environment.term ? setenv("TERM", environment.term->c_str(), 1) : unsetenv("TERM");
  environment.no_colour ? setenv("NO_COLOR", environment.no_colour->c_str(), 1)
                        : unsetenv("NO_COLOR");
  environment.colour_term ? setenv("COLORTERM", environment.colour_term->c_str(), 1)
                          : unsetenv("COLORTERM");
  for (const auto& [name, value] : environment.more) setenv(name.c_str(), value.c_str(), 1);
  return true;
}

// Runs `tavin --map ARGUMENTS` in `folder` with nothing to read, its standard
// output on a fresh terminal of `columns` (its bytes as written) or on a pipe;
// a terminal keeps its settings.
Result RunMap(const TempFolder& folder, const std::vector<std::string>& arguments, bool terminal,
              const Environment& environment, int columns = 80) {
  std::vector<std::string> all = {"--map"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  auto setup = [&environment] { return Apply(environment); };
  if (!terminal) return RunTavin(folder.path, "", setup, all);
  TerminalResult run = RunTavinOnTerminal(folder.path, setup, all, columns);
  ExpectSameSettings(run.after, run.before);
  return run;
}

// The sample disk's image, as a file in `folder`.
void PutSample(const TempFolder& folder, const std::string& name) {
  WriteHostFileWithFolders(folder / name, ReadHostFile(kCases + "/sample-disk/image"));
}

// `text` without its colour sequences, each checked to be one the console
// writes for colour: ESC[0m, ESC[30-37m, ESC[90-97m, the same after "1;"
// (bold) or "4;" (underlined), ESC[38;5;16-255m.
bool KnownColour(const std::string& sequence) {
  if (sequence.rfind("\x1b[", 0) != 0) return false;
  std::string inside = sequence.substr(2, sequence.size() - 3);
  if (inside == "0") return true;
  if (inside.rfind("1;", 0) == 0 || inside.rfind("4;", 0) == 0) inside = inside.substr(2);
  if (inside.size() == 2 && (inside[0] == '3' || inside[0] == '9') && inside[1] >= '0' &&
      inside[1] <= '7')
    return true;
  if (inside.rfind("38;5;", 0) != 0 || inside.size() < 7 || inside.size() > 8) return false;
  std::string number = inside.substr(5);
  if (number.find_first_not_of("0123456789") != std::string::npos || number[0] == '0') return false;
  int colour = std::stoi(number);
  return colour >= 16 && colour <= 255;
}

std::string WithoutColour(const std::string& text) {
  std::string plain;
  for (size_t k = 0; k < text.size();) {
    if (text[k] != '\x1b') {
      plain += text[k++];
      continue;
    }
    size_t end = text.find('m', k);
    if (end == std::string::npos) {
      ADD_FAILURE() << "an unended sequence";
      return plain;
    }
    std::string sequence = text.substr(k, end + 1 - k);
    EXPECT_TRUE(KnownColour(sequence)) << testing::PrintToString(sequence);
    k = end + 1;
  }
  return plain;
}

// The numbers in `text`, in their order: "1, 3 and 5" gives 1, 3, 5.
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  for (size_t at = 0; (at = text.find_first_of("0123456789", at)) != std::string::npos;) {
    size_t end = text.find_first_not_of("0123456789", at);
    if (end == std::string::npos) end = text.size();
    numbers.push_back(std::stoi(text.substr(at, end - at)));
    at = end;
  }
  return numbers;
}

// Reads "ESC[38;5;Nm" at `at` in `text`: N, and `at` moved past it; -1 when
// there is none there.
int ColourAt(const std::string& text, size_t& at) {
  const std::string start = "\x1b[38;5;";
  if (text.compare(at, start.size(), start) != 0) return -1;
  size_t end = text.find('m', at);
  int colour = std::stoi(text.substr(at + start.size(), end - at - start.size()));
  at = end + 1;
  return colour;
}

// ---- The golden pictures ---------------------------------------------------------------

// How one picture of a case is made, and the file it is kept in.
struct View {
  const char* file;
  bool terminal;
  int columns;
  Environment environment;
  const char* plain;  // the file of the same picture without colour
};

const View kViews[] = {
    {"plain", false, 80, {}, "plain"},
    {"plain-80x24", true, 80, {"xterm", "1", {}, std::nullopt}, "plain-80x24"},
    {"colour", true, 80, {"xterm", std::nullopt, {}, std::nullopt}, "plain-80x24"},
    {"colour-256", true, 80, {"xterm-256color", std::nullopt, {}, std::nullopt}, "plain-80x24"},
    {"plain-40", true, 40, {"xterm", "1", {}, std::nullopt}, "plain-40"},
    {"colour-256-40", true, 40, {"xterm-256color", std::nullopt, {}, std::nullopt}, "plain-40"},
    {"plain-30", true, 30, {"xterm", "1", {}, std::nullopt}, "plain-30"},
};

// The view kept in `file` (the heap test, which the sanitizer build skips, takes two).
[[maybe_unused]] const View& ViewNamed(const std::string& file) {
  for (const View& view : kViews)
    if (file == view.file) return view;
  ADD_FAILURE() << "no view " << file;
  return kViews[0];
}

void PrintTo(const View& view, std::ostream* out) {
  *out << view.file;
}

class Golden : public testing::TestWithParam<std::tuple<std::string, View>> {
 protected:
  std::string Case() const { return kCases + "/" + std::get<0>(GetParam()); }
  const View& ThisView() const { return std::get<1>(GetParam()); }
};

TEST_P(Golden, AsKept) {
  const View& view = ThisView();
  std::string image = Case() + "/image";
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", ReadHostFile(image));
  Result run = RunMap(folder, {}, view.terminal, view.environment, view.columns);
  EXPECT_EQ(ExitStatus(run), 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), ReadHostFile(image)) << "the image was changed";
  std::string golden = Case() + "/" + view.file;
  if (std::getenv("TAVIN_UPDATE_MAPS")) WriteHostFileWithFolders(golden, run.output);
  EXPECT_EQ(run.output, ReadHostFile(golden)) << golden;
}

// What the files hold: a coloured picture is its plain one with colour
// sequences only; a plain one has none; and no line is wider than one column
// short of its screen, so nothing wraps (under 40 columns, of the picture for
// 40, whose first line says so).
TEST_P(Golden, ColourOnlyAddsAndEveryLineFits) {
  const View& view = ThisView();
  std::string picture = ReadHostFile(Case() + "/" + view.file);
  std::string plain = ReadHostFile(Case() + "/" + view.plain);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  if (std::string(view.file) != view.plain) {
    EXPECT_EQ(WithoutColour(picture), plain);
    // Only a disk of free slots has nothing to colour.
    if (plain.find("0-15  free") == std::string::npos) {
      EXPECT_NE(picture, plain) << "no colour";
    }
  }
  for (const std::string& line : Lines(plain)) {
    EXPECT_LE(Columns(line), std::max(view.columns, 40) - 1) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
  }
  if (view.columns < 40) {
    EXPECT_EQ(Lines(plain)[0],
              "Drawn for 40 columns; the screen has " + std::to_string(view.columns));
  }
  for (const std::string& line : Lines(picture)) {  // every line ends in the terminal's colours
    if (line.find('\x1b') != std::string::npos) {
      EXPECT_EQ(line.rfind('\x1b'), line.rfind("\x1b[0m"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, Golden,
                         testing::Combine(testing::ValuesIn(Subfolders(kCases)),
                                          testing::ValuesIn(kViews)),
                         [](const testing::TestParamInfo<Golden::ParamType>& info) {
                           return TestNameOf(std::get<0>(info.param) + "_" +
                                             std::get<1>(info.param).file);
                         });

// The sample case is the sample disk a new user starts on, which the README
// shows the map of.
TEST(SampleDisk, IsTheOneInExamples) {
  std::string examples = kCases + "/../../examples/DISK.TXT";
  EXPECT_EQ(ReadHostFile(kCases + "/sample-disk/image"), ReadHostFile(examples));
}

// A lesson's disk, the sample's and ones of eight slots with three and five
// deleted files, fits a screen of 80 by 24 with the prompt under it even
// piped: with five, each deleted file's UNERASE in its row.
TEST(OneScreen, TheSampleAndALessonFit80By24) {
  for (const char* lesson : {"sample-disk", "partly-recoverable", "five-deleted"}) {
    std::vector<std::string> lines = Lines(ReadHostFile(kCases + "/" + lesson + "/plain"));
    EXPECT_LE(lines.size(), 23u) << lesson;
  }
}

// On a terminal of 80 by 24 every disk here fits above the prompt, the full
// directories (full-disk, full-directory) included, which take 26 and 31 rows
// piped; all but the puzzle of fifteen slots whose UNERASE lines are long,
// which takes 25 from 43. And a picture that fits as it is stays so.
TEST(OneScreen, EveryDiskButThePuzzleFitsA80By24Terminal) {
  for (const std::string& name : Subfolders(kCases)) {
    std::string piped = ReadHostFile(kCases + "/" + name + "/plain");
    std::string folded = ReadHostFile(kCases + "/" + name + "/plain-80x24");
    size_t rows = Lines(folded).size();
    if (name == "unerase-puzzles") {
      EXPECT_EQ(rows, 25u);
      continue;
    }
    EXPECT_LE(rows, 23u) << name;
    if (Lines(piped).size() <= 23) {
      EXPECT_EQ(folded, piped) << name;
    }
  }
  EXPECT_EQ(Lines(ReadHostFile(kCases + "/full-directory/plain")).size(), 31u);
}

// The README's pictures of the sample disk are what tavin prints: each fenced
// block after a marker "<!-- map: N columns", its "$" line aside, is the map
// of examples/DISK.TXT on a screen of N columns.
TEST(Readme, ShowsTheSampleDisksMapAsPrinted) {
  std::string readme = ReadHostFile(kCases + "/../../README.md");
  const std::string marker = "<!-- map: ";
  int found = 0;
  for (size_t at = readme.find(marker); at != std::string::npos; at = readme.find(marker, at + 1)) {
    int columns = Numbers(readme.substr(at, readme.find('\n', at) - at))[0];
    size_t open = readme.find("```\n", at);
    ASSERT_NE(open, std::string::npos);
    size_t start = readme.find('\n', open) + 1;
    size_t close = readme.find("```\n", start);
    std::string block = readme.substr(start, close - start);
    ASSERT_EQ(block.rfind("$ tavin --map examples/DISK.TXT\n", 0), 0u) << block;
    block = block.substr(block.find('\n') + 1);
    TempFolder folder;
    PutSample(folder, "examples/DISK.TXT");
    Result run = RunMap(folder, {"examples/DISK.TXT"}, columns != 80,
                        {"xterm", "1", {}, std::nullopt}, columns);
    EXPECT_EQ(ExitStatus(run), 0);
    EXPECT_EQ(block, run.output) << columns << " columns";
    ++found;
  }
  EXPECT_EQ(found, 2) << "the README shows the map at 80 and at 40 columns";
}

// ---- A colour for each of the 16 slots ----------------------------------------------------

// The red, green and blue of colour n of a 256-colour terminal's palette, 16
// to 231: the 6 x 6 x 6 cube.
std::vector<double> CubeColour(int n) {
  const int levels[] = {0, 95, 135, 175, 215, 255};
  n -= 16;
  return {levels[n / 36] / 255.0, levels[n / 6 % 6] / 255.0, levels[n % 6] / 255.0};
}

// Relative luminance, as contrast ratios are reckoned.
double Luminance(const std::vector<double>& rgb) {
  double sum = 0;
  const double weight[] = {0.2126, 0.7152, 0.0722};
  for (int k = 0; k < 3; ++k) {
    double c = rgb[k];
    sum += weight[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

// On a 256-colour terminal the full disk's 16 slots have 16 colours, none
// the terminal's own, each readable on black and on white (a contrast of 3.5
// at least), and each slot's clusters in the grid in its slot's colour.
TEST(SixteenColours, AFullDiskShowsSixteenOnA256ColourTerminal) {
  std::vector<Environment> terminals = {{"xterm-256color", std::nullopt, {}, std::nullopt},
                                        {"xterm", std::nullopt, {}, "truecolor"},
                                        {"xterm", std::nullopt, {}, "24bit"}};
  for (const Environment& environment : terminals) {
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", ReadHostFile(kCases + "/full-disk/image"));
    Result run = RunMap(folder, {}, true, environment);
    ASSERT_EQ(ExitStatus(run), 0);
    EXPECT_EQ(run.output, ReadHostFile(kCases + "/full-disk/colour-256"));
  }
  std::string picture = ReadHostFile(kCases + "/full-disk/colour-256");
  std::map<int, int> colour_of_slot;
  for (const std::string& line : Lines(picture)) {  // a slot's row: its colour, then its number
    size_t at = 0;
    int colour = ColourAt(line, at);
    if (colour != -1 && line.compare(at, 2, "  ") == 0)
      colour_of_slot[Numbers(line.substr(at, 4))[0]] = colour;
  }
  ASSERT_EQ(colour_of_slot.size(), 16u) << picture;
  std::set<int> colours;
  for (const auto& [slot, colour] : colour_of_slot) {
    colours.insert(colour);
    ASSERT_GE(colour, 16);
    ASSERT_LE(colour, 231) << "a colour of the cube, not of the greys after it";
    std::vector<double> rgb = CubeColour(colour);
    EXPECT_FALSE(rgb[0] == rgb[1] && rgb[1] == rgb[2]) << "slot " << slot << " is a grey";
    double luminance = Luminance(rgb);
    EXPECT_GE((luminance + 0.05) / 0.05, 3.5) << "slot " << slot << " on black";
    EXPECT_GE(1.05 / (luminance + 0.05), 3.5) << "slot " << slot << " on white";
  }
  EXPECT_EQ(colours.size(), 16u);
  // In the grid, "\x1b[38;5;Nm" before a slot number: N is that slot's colour.
  // The grid: from its heading to the legend, whose lines name files.
  std::string grid;
  bool in_grid = false;
  for (const std::string& line : Lines(picture)) {
    in_grid = in_grid || line.rfind("Clusters", 0) == 0;
    if (in_grid && (line.find("'s") != std::string::npos || line.empty())) break;
    if (in_grid) grid += line + "\n";
  }
  int cells = 0;
  for (size_t at = grid.find('\x1b'); at != std::string::npos; at = grid.find('\x1b', at)) {
    int colour = ColourAt(grid, at);
    if (colour == -1) {
      ++at;
      continue;
    }
    EXPECT_EQ(colour, colour_of_slot[Numbers(grid.substr(at, 2))[0]]) << grid.substr(at, 2);
    ++cells;
  }
  EXPECT_EQ(cells, 16) << "one run of each slot's colour in the grid";
}

// The sequence that begins at `at` in `text` ("\x1b[4;31m"), and `at` moved
// past it; "" when there is none there.
std::string SequenceAt(const std::string& text, size_t& at) {
  if (text.compare(at, 2, "\x1b[") != 0) return "";
  size_t end = text.find('m', at);
  std::string sequence = text.substr(at, end + 1 - at);
  at = end + 1;
  return sequence;
}

// On a terminal of 16 colours the full disk's 16 slots have six colours, none
// the dark blue that is the dimmest of all on a dark background: slots 0 to
// 5 plain, 6 to 11 underlined, 12 to 15 bold, so that each of the 16 differs
// from the others, and each slot's clusters in the grid are as its row.
TEST(SixteenColours, SlotsOfOneColourDifferOnA16ColourTerminal) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", ReadHostFile(kCases + "/full-disk/image"));
  Result run = RunMap(folder, {}, true, {"xterm", std::nullopt, {}, std::nullopt});
  ASSERT_EQ(ExitStatus(run), 0);
  EXPECT_EQ(run.output, ReadHostFile(kCases + "/full-disk/colour"));
  std::map<int, std::string> style_of_slot;  // the sequence before its number
  for (const std::string& line : Lines(run.output)) {
    size_t at = line.find_first_not_of(' ');
    std::string sequence = SequenceAt(line, at);
    if (sequence.empty() || line.find(" 84 ") == std::string::npos) continue;
    std::vector<int> slot = Numbers(line.substr(at, 4));
    ASSERT_FALSE(slot.empty()) << line;
    style_of_slot[slot[0]] = sequence;
  }
  ASSERT_EQ(style_of_slot.size(), 16u) << run.output;
  std::set<std::string> styles;
  for (const auto& [slot, sequence] : style_of_slot) {
    styles.insert(sequence);
    const std::string expected_prefix = slot < 6 ? "\x1b[" : slot < 12 ? "\x1b[4;" : "\x1b[1;";
    EXPECT_EQ(sequence.rfind(expected_prefix, 0), 0u) << "slot " << slot;
    EXPECT_EQ(sequence.find("34m"), std::string::npos) << "slot " << slot << " is dark blue";
    for (const char* own : {"30m", "37m", "90m", "97m"})  // black, white, the greys
      EXPECT_EQ(sequence.find(own), std::string::npos) << "slot " << slot;
    const std::string& first_of_colour = style_of_slot[slot % 6];
    EXPECT_EQ(sequence.substr(sequence.size() - 3),
              first_of_colour.substr(first_of_colour.size() - 3))
        << "slot " << slot << " has the colour of slot " << slot % 6;
  }
  EXPECT_EQ(styles.size(), 16u);
  // In the grid each slot number comes after its slot's sequence, and an
  // underline never runs under the blanks between cells.
  std::string grid = run.output.substr(run.output.find("\n  0-11") + 1);
  grid = grid.substr(0, grid.find("\n     0  cluster"));
  int cells = 0;
  for (size_t at = grid.find('\x1b'); at != std::string::npos; at = grid.find('\x1b', at)) {
    std::string sequence = SequenceAt(grid, at);
    if (sequence == "\x1b[0m") continue;
    std::vector<int> slot = Numbers(grid.substr(at, 2));
    ASSERT_FALSE(slot.empty()) << grid.substr(at);
    EXPECT_EQ(sequence, style_of_slot[slot[0]]) << grid.substr(at, 2);
    EXPECT_NE(grid[at], ' ');
    ++cells;
  }
  EXPECT_GE(cells, 16);
}

// ---- When colour is written -------------------------------------------------------------

struct ColourCase {
  const char* what;
  bool terminal;
  Environment environment;
  std::vector<std::string> arguments;  // besides --map, before the image's name DISK.TXT
  const char* picture;                 // the file of the sample disk it prints
};

TEST(ColourRule, OnlyOnATerminalThatWantsItOrWhereAsked) {
  const Environment xterm = {"xterm", std::nullopt, {}, std::nullopt};
  const Environment many = {"xterm-256color", std::nullopt, {}, std::nullopt};
  const Environment no_colour = {"xterm", "1", {}, std::nullopt};
  const Environment dumb = {"dumb", std::nullopt, {}, std::nullopt};
  const ColourCase cases[] = {
      {"a terminal", true, xterm, {}, "colour"},
      {"NO_COLOR empty", true, {"xterm", "", {}, std::nullopt}, {}, "colour"},
      {"NO_COLOR set", true, no_colour, {}, "plain"},
      {"NO_COLOR set to 0", true, {"xterm", "0", {}, std::nullopt}, {}, "plain"},
      {"TERM dumb", true, dumb, {}, "plain"},
      {"TERM unset", true, {std::nullopt, std::nullopt, {}, std::nullopt}, {}, "plain"},
      {"TERM empty", true, {"", std::nullopt, {}, std::nullopt}, {}, "plain"},
      {"a pipe", false, xterm, {}, "plain"},
      {"256 colours", true, many, {}, "colour-256"},
      {"--color=auto on a terminal", true, xterm, {"--color=auto"}, "colour"},
      {"--color=auto on a pipe", false, xterm, {"--color=auto"}, "plain"},
      {"--color=always on a pipe", false, xterm, {"--color=always"}, "colour"},
      {"--colour=always on a pipe", false, many, {"--colour=always"}, "colour-256"},
      {"--color, bare, is always", false, xterm, {"--color"}, "colour"},
      {"--color=always over NO_COLOR", true, no_colour, {"--color=always"}, "colour"},
      {"--color=always over TERM dumb", false, dumb, {"--color=always"}, "colour"},
      {"--color=never on a terminal", true, many, {"--color=never"}, "plain"},
      {"--colour=never on a terminal", true, xterm, {"--colour=never"}, "plain"},
      {"the last choice counts", false, xterm, {"--color=never", "--color=always"}, "colour"},
  };
  std::string sample = kCases + "/sample-disk/";
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    PutSample(folder, "DISK.TXT");
    Result run = RunMap(folder, c.arguments, c.terminal, c.environment);
    EXPECT_EQ(ExitStatus(run), 0) << c.what << ": " << run.errors;
    EXPECT_EQ(run.output, ReadHostFile(sample + c.picture)) << c.what;
  }
}

// --color=WHEN may stand anywhere among the arguments.
TEST(ColourRule, TheChoiceBeforeOrAfterTheOtherArguments) {
  std::string colour = ReadHostFile(kCases + "/sample-disk/colour");
  const std::vector<std::vector<std::string>> orders = {
      {"--color=always", "--map", "disk.txt"},
      {"--map", "--color=always", "disk.txt"},
      {"--map", "disk.txt", "--color=always"},
  };
  for (const std::vector<std::string>& arguments : orders) {
    TempFolder folder;
    PutSample(folder, "DISK.TXT");
    Result run = RunTavin(
        folder.path, "", [] { return Apply(Environment{}); }, arguments);
    EXPECT_EQ(ExitStatus(run), 0) << arguments[0] << ": " << run.errors;
    EXPECT_EQ(run.output, std::string(colour).replace(7, 8, "disk.txt")) << arguments[0];
  }
}

// ---- Images that cannot be read, and arguments refused ------------------------------------

struct FailureCase {
  const char* what;
  std::vector<std::string> arguments;
  std::function<void(const TempFolder&)> setup;
  std::string errors;
  int status;
};

TEST(Failures, MessageOnStandardErrorNothingOnStandardOutput) {
  auto nothing = [](const TempFolder&) {};
  auto sample = [](const TempFolder& folder) { PutSample(folder, "DISK.TXT"); };
  const FailureCase cases[] = {
      {"a missing image", {"nosuch.txt"}, sample, "File \"nosuch.txt\" not found\n", 1},
      {"no DISK.TXT", {}, nothing, "File \"DISK.TXT\" not found\n", 1},
      {"a directory",
       {"sub"},
       [](const TempFolder& f) { fs::create_directory(f / "sub"); },
       "File \"sub\" not found\n",
       1},
      {"a directory named DISK.TXT",
       {},
       [](const TempFolder& f) { fs::create_directory(f / "disk.txt"); },
       "File \"DISK.TXT\" not found\n",
       1},
      {"an empty name", {""}, sample, "File \"\" not found\n", 1},
      {"a file that fails to read after it opened", {"/proc/self/mem"}, nothing, "Read error\n", 1},
      {"two images",
       {"disk.txt", "disk.txt"},
       sample,
       "tavin: unexpected argument 'disk.txt'; try 'tavin --help'\n",
       2},
      {"an option",
       {"--bogus"},
       sample,
       "tavin: unknown option '--bogus'; try 'tavin --help'\n",
       2},
      {"a colour choice it does not know",
       {"--color=sometimes"},
       sample,
       "tavin: invalid argument 'sometimes' for '--color'; try 'tavin --help'\n",
       2},
      {"an empty colour choice, spelled --colour",
       {"disk.txt", "--colour="},
       sample,
       "tavin: invalid argument '' for '--colour'; try 'tavin --help'\n",
       2},
      {"--color in another case",
       {"--COLOR=always"},
       sample,
       "tavin: unknown option '--COLOR=always'; try 'tavin --help'\n",
       2},
  };
  for (bool terminal : {false, true}) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (terminal ? " on a terminal" : ""));
      TempFolder folder;
      c.setup(folder);
      Result run = RunMap(folder, c.arguments, terminal, Environment{});
      EXPECT_EQ(run.errors, c.errors) << c.what << (terminal ? " on a terminal" : "");
      EXPECT_EQ(run.output, "") << c.what << (terminal ? " on a terminal" : "");
      EXPECT_EQ(ExitStatus(run), c.status) << c.what;
    }
  }
}

// ---- How the argument finds the image ------------------------------------------------------

struct NameCase {
  const char* what;
  std::string file;      // where the sample image is put
  std::string argument;  // as given after --map
  std::string title;     // the first line of the picture
};

// The argument is a host path used as given: found ignoring case only when no
// file has exactly that name, and named in the title as given, a character
// code page 866 lacks as "?".
TEST(ImageNames, UsedAsGivenAndFoundIgnoringCaseOnlyWhenNoneHasThatName) {
  const NameCase cases[] = {
      {"the default, found in lower case", "disk.txt", "", "Map of DISK.TXT\n"},
      {"a name in lower case, found ignoring case", "Image", "image", "Map of image\n"},
      {"a path", "Sub/Disk.Txt", "sub/disk.txt", "Map of sub/disk.txt\n"},
      {"Cyrillic", "диск.txt", "диск.txt", "Map of диск.txt\n"},
      {"a character code page 866 lacks is kept, and shown as ?", "di\u20acsk.txt",
       "di\u20acsk.txt", "Map of di?sk.txt\n"},
      {"a byte that is no UTF-8 is kept, and shown as ?", "disk\xa0.txt", "disk\xa0.txt",
       "Map of disk?.txt\n"},
  };
  for (const NameCase& c : cases) {
    TempFolder folder;
    PutSample(folder, c.file);
    std::vector<std::string> arguments;
    if (!c.argument.empty()) arguments.push_back(c.argument);
    Result run = RunMap(folder, arguments, false, Environment{});
    EXPECT_EQ(ExitStatus(run), 0) << c.what << ": " << run.errors;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), c.title) << c.what;
  }
}

// A long name wraps at the screen's edge like the rest, a column short.
TEST(ImageNames, ALongNameKeepsWithinTheScreen) {
  TempFolder folder;
  std::string path = std::string(30, 'a') + "/" + std::string(30, 'b') + "/disk.txt";
  PutSample(folder, path);
  Result run = RunMap(folder, {path}, true, {"xterm", "1", {}, std::nullopt}, 40);
  ASSERT_EQ(ExitStatus(run), 0) << run.errors;
  std::vector<std::string> lines = Lines(run.output);
  // "Map of", then the name as given, cut where the line ends.
  EXPECT_EQ(lines[0], "Map of");
  EXPECT_EQ(lines[1] + lines[2], path);
  for (const std::string& line : lines) EXPECT_LE(Columns(line), 39) << line;
}

// ---- No heap --------------------------------------------------------------------------------

// With a counter of heap allocations preloaded (tests/alloc/alloc_count.cpp),
// the map allocates nothing at all: of a full disk on a terminal, of the
// deleted entries UNERASE can and cannot reach in 256 colours at 40 columns,
// and of a lesson's disk that is counted first and then takes the compact
// form.
// Under AddressSanitizer the sanitizer owns malloc and there is nothing to
// count.
TEST(Heap, TheMapAllocatesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the allocation counter cannot be preloaded under AddressSanitizer; the plain "
                  "build runs this test";
#else
  for (const View& view : {ViewNamed("colour"), ViewNamed("colour-256-40")}) {
    for (const char* name : {"full-disk", "unerase-puzzles", "five-deleted"}) {
      SCOPED_TRACE(std::string(name) + " " + view.file);
      TempFolder folder;
      WriteHostFile(folder / "DISK.TXT", ReadHostFile(kCases + "/" + name + "/image"));
      Environment environment = view.environment;
      environment.more = {{"LD_PRELOAD", TAVIN_ALLOC_COUNT},
                          {"TAVIN_ALLOC_COUNT_FILE", folder / "count"}};
      Result run = RunMap(folder, {}, true, environment, view.columns);
      EXPECT_EQ(ExitStatus(run), 0) << run.errors;
      EXPECT_EQ(run.output, ReadHostFile(kCases + "/" + name + "/" + view.file));
      EXPECT_EQ(ReadHostFile(folder / "count"), "0");
    }
  }
#endif
}

// Nor does the map of the disk in memory that a view beside a session draws
// after each command (DrawSessionMap), in a program of its own that runs a
// session from keys in memory and draws it at every width, height and colour
// count between commands (tests/alloc/session_map_driver.cpp).
TEST(Heap, TheMapOfASessionAllocatesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the allocation counter cannot be preloaded under AddressSanitizer; the plain "
                  "build runs this test";
#else
  TempFolder folder;
  Environment environment;
  environment.more = {{"LD_PRELOAD", TAVIN_ALLOC_COUNT},
                      {"TAVIN_ALLOC_COUNT_FILE", folder / "count"}};
  Result run = RunTavin(
      folder.path, "", [&environment] { return Apply(environment); }, {}, TAVIN_SESSION_MAP_DRIVER);
  EXPECT_EQ(ExitStatus(run), 0) << run.errors;
  EXPECT_NE(run.output.find("Disk in memory, no LOAD or SAVE yet\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(ReadHostFile(folder / "count"), "0");
#endif
}

// ---- Every UNERASE line, against UNERASE and TYPE --------------------------------------------
//
// Random disks of live, deleted and free entries, whose names share their
// last seven characters often, some of them names no typed name gives; their
// fields in the two-digit form the system writes, so the test knows each
// entry's clusters. For each deleted slot the map's UNERASE line is held
// against a piped session on the same image that does what the line says:
// the UNERASEs of the slots it names as coming back first, then one of this
// slot, then TYPE and SAVE. Disks of 16 used slots take more than a screen
// and show each UNERASE line in full under its slot; disks of 8, the rest
// free, often fit only in the compact form, each deleted file's UNERASE in
// its row in short words, which are held against the session the same way.

struct Entry {
  std::string name;  // 8 bytes of code page 866
  int length = 0;
  std::vector<int> clusters;  // the fields that are not "--"
  bool free = false;
};

// Code page 866 as the keyboard types it: the few Cyrillic letters used here
// in UTF-8, the rest as it is.
std::string Typed(const std::string& cp866) {
  std::string utf8;
  for (unsigned char c : cp866) {
    if (c == 0xA5)
      utf8 += "\u0435";
    else if (c == 0xE1)
      utf8 += "\u0441";
    else if (c == 0xE2)
      utf8 += "\u0442";
    else
      utf8 += static_cast<char>(c);
  }
  return utf8;
}

// Where in a line of UTF-8 the character after the first `columns` starts.
size_t ByteOfColumn(const std::string& line, int columns) {
  size_t at = 0;
  for (int seen = 0; at < line.size(); ++at) {
    if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
    if (seen++ == columns) break;
  }
  return at;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct RandomDisk {
  std::vector<Entry> entries;
  std::string image;
};

// The first `used` slots random, the rest free.
RandomDisk MakeRandomDisk(std::mt19937& random, int used) {
  const std::vector<std::string> rests = {"RAFT   ",          "EMO    ", "ote    ", "A B    ",
                                          "\xa5\xe1\xe2    ", "LONGNAM", "       ", "\x01X     "};
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  RandomDisk disk;
  std::vector<std::string> sectors;
  for (int i = 0; i < 16; ++i) {
    Entry entry;
    int kind = i < used ? below(20) : 0;
    if (kind < 4) {
      entry.free = true;
      entry.name = "@@@@@@@@";
      sectors.push_back(std::string(16, '@'));
      disk.entries.push_back(entry);
      continue;
    }
    entry.name = std::string(1, kind < 11 ? "ABCD"[below(4)] : '@') + rests[below(rests.size())];
    entry.length = below(97);
    std::string fields;
    for (int j = 0; j < 3; ++j) {
      int pick = below(20);
      if (pick < 4) {
        fields += "--";
        continue;
      }
      int c = pick == 4 ? 99 : below(15);
      entry.clusters.push_back(c);
      fields += (c < 10 ? "0" : "") + std::to_string(c);
    }
    sectors.push_back(entry.name + (entry.length < 10 ? "0" : "") + std::to_string(entry.length) +
                      fields);
    disk.entries.push_back(entry);
  }
  const std::string characters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:!?-@\xa0\xa5\xe1\xe2";
  for (int s = 16; s < 112; ++s) {
    std::string sector(below(17), ' ');
    for (char& c : sector) c = characters[below(characters.size())];
    sectors.push_back(sector);
  }
  for (const std::string& sector : sectors) disk.image += sector + "\r\n";
  return disk;
}

// What one command printed in a piped session: the lines after its echo.
std::vector<std::vector<std::string>> CommandOutputs(const std::string& output) {
  std::vector<std::vector<std::string>> outputs;
  size_t at = output.find("TAVIN>");
  while (at != std::string::npos) {
    size_t next = output.find("TAVIN>", at + 6);
    std::vector<std::string> lines = Lines(output.substr(at + 6, next - at - 6));
    if (!lines.empty()) lines.erase(lines.begin());  // the echo
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    outputs.push_back(lines);
    at = next;
  }
  return outputs;
}

// The UNERASE statement of each deleted slot the map shows, its further
// lines joined to it: the line under the slot's row, or in the compact form
// the row's text column from column 38, whose further lines start there.
// `in_row` gets the slots whose statement is in their row.
std::map<int, std::string> UneraseLines(const std::string& picture, std::set<int>* in_row) {
  std::map<int, std::string> said;
  int slot = -1;
  bool open = false;  // the last line was a statement's
  for (const std::string& line : Lines(picture)) {
    if (line.rfind("Clusters", 0) == 0) break;
    size_t words = line.find_first_not_of(' ');
    if (line.rfind("     UNERASE", 0) == 0) {
      said[slot] = line.substr(5);
      in_row->erase(slot);  // a text in the row that merely began so
      open = true;
    } else if (open && (words == 14 || words == 38)) {
      said[slot] += " " + line.substr(words);
    } else if (line.size() > 13 && line[4] == ' ' && line.substr(0, 4) != "    " &&
               line.substr(0, 4).find_first_not_of(" 0123456789") == std::string::npos) {
      slot = Numbers(line.substr(0, 4))[0];  // a slot's row; a fold has "  " after its number
      std::string state = line.substr(ByteOfColumn(line, 29), 9);
      std::string text = line.substr(ByteOfColumn(line, 38));
      open = state == "deleted  " &&
             (text.rfind("UNERASE", 0) == 0 || text.rfind("No UNERASE: ", 0) == 0);
      if (open) {
        said[slot] = text;
        in_row->insert(slot);
      }
    } else {
      open = false;
    }
  }
  return said;
}

// The clusters on the disk an entry names, each once.
std::vector<int> ClustersNamed(const Entry& entry) {
  std::vector<int> named;
  for (int c : entry.clusters)
    if (c <= 47 && std::find(named.begin(), named.end(), c) == named.end()) named.push_back(c);
  return named;
}

bool Names(const Entry& entry, int c) {
  return std::find(entry.clusters.begin(), entry.clusters.end(), c) != entry.clusters.end();
}

TEST(UneraseLines, AgreeWithUneraseThenTypeInASession) {
  std::mt19937 random(20261223);
  int checked = 0, unreachable = 0, after = 0, twins = 0, taken = 0;
  int in_rows = 0, in_row_claims = 0;
  for (int round = 0; round < 120; ++round) {
    RandomDisk disk = MakeRandomDisk(random, round < 60 ? 16 : 8);
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", disk.image);
    Result map = RunMap(folder, {}, false, Environment{});
    ASSERT_EQ(ExitStatus(map), 0) << map.errors;
    std::set<int> in_row;
    std::map<int, std::string> said = UneraseLines(map.output, &in_row);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(said.count(i), disk.entries[i].name[0] == '@' && !disk.entries[i].free ? 1u : 0u)
          << "round " << round << ", slot " << i << ":\n"
          << map.output;
    for (const auto& [i, line] : said) {
      SCOPED_TRACE("round " + std::to_string(round) + ", slot " + std::to_string(i) + ": " + line +
                   "\n" + map.output);
      const Entry& entry = disk.entries[i];
      std::string rest = entry.name.substr(1);
      std::string input;
      // In its row, in short words: the same facts.
      bool short_words = in_row.count(i) > 0;
      in_rows += short_words;
      if (line.rfind(short_words ? "No UNERASE: " : "UNERASE cannot reach it: ", 0) == 0) {
        // Typed as it stands, the name finds another entry or none.
        input = "unerase Q" + Typed(TrimRight(rest)) + "\nsave out.txt\n";
        RunTavin(folder.path, input);
        EXPECT_EQ(ReadHostFile(folder / "OUT.TXT")[18 * i], '@');
        fs::remove(folder / "OUT.TXT");
        ++unreachable;
        continue;
      }
      // "UNERASE[ after slots 1 and 3 are back]: N characters" and the claims.
      size_t colon = line.find(": ");
      ASSERT_NE(colon, std::string::npos);
      std::string head = line.substr(0, colon);
      ASSERT_TRUE(head == "UNERASE" || head.rfind("UNERASE after slot", 0) == 0) << head;
      std::vector<int> first = Numbers(head);
      std::string count = line.substr(colon + 2);
      size_t word = count.find_first_not_of("0123456789");
      int length = std::stoi(count.substr(0, word));
      std::string unit = length == 1 ? " character" : " characters";
      bool has_unit = count.compare(word, unit.size(), unit) == 0;
      std::string claims = count.substr(has_unit ? word + unit.size() : word);
      // Short words keep the unit only where nothing follows the count.
      EXPECT_EQ(has_unit, !short_words || claims.empty()) << count;
      std::vector<std::string> clauses;  // after "; ", the first what comes before
      for (size_t at = 0;;) {
        size_t next = claims.find("; ", at);
        clauses.push_back(claims.substr(at, next - at));
        if (next == std::string::npos) break;
        at = next + 2;
      }
      // XDIR before, the UNERASEs, TYPE, XDIR after, SAVE.
      const std::string letters = "VWXYZKLMNOPRSTU";
      input = "xdir\n";
      for (size_t k = 0; k < first.size(); ++k)
        input += "unerase " + std::string(1, letters[k]) + Typed(TrimRight(rest)) + "\n";
      input += "unerase Q" + Typed(TrimRight(rest)) + "\ntype Q" + Typed(TrimRight(rest)) +
               "\nsave out.txt\n";
      Result session = RunTavin(folder.path, input);
      std::vector<std::vector<std::string>> outputs = CommandOutputs(session.output);
      ASSERT_EQ(outputs.size(), first.size() + 5) << session.output;
      // The slots named first came back first, then this one, with the letters typed.
      std::string saved = ReadHostFile(folder / "OUT.TXT");
      fs::remove(folder / "OUT.TXT");
      for (size_t k = 0; k < first.size(); ++k) EXPECT_EQ(saved[18 * first[k]], letters[k]);
      EXPECT_EQ(saved[18 * i], 'Q');
      // TYPE showed as many characters as the line says.
      const std::vector<std::string>& typed = outputs[first.size() + 2];
      ASSERT_FALSE(typed.empty());
      EXPECT_EQ(Columns(typed.back()), length) << typed.back();
      for (size_t k = 0; k + 1 < typed.size(); ++k)
        EXPECT_EQ(typed[k].rfind("Bad sector number ", 0), 0u) << typed[k];
      // Whose its clusters are, as XDIR listed the live files before.
      std::map<int, std::set<std::string>> live_owners;
      for (size_t k = 1; k < outputs[0].size(); ++k) {
        const std::string& row = outputs[0][k];
        size_t cut = ByteOfColumn(row, 8);  // after the name
        std::istringstream fields(row.substr(cut));
        std::string field;
        fields >> field;  // the length
        while (fields >> field)
          if (field != "-") live_owners[std::stoi(field)].insert(TrimRight(row.substr(0, cut)));
      }
      std::vector<int> used = ClustersNamed(entry);
      std::set<int> held, named_by_deleted;
      for (int c : used) {
        if (live_owners.count(c)) held.insert(c);
        for (int j = 0; j < 16; ++j)
          if (j != i && disk.entries[j].name[0] == '@' && !disk.entries[j].free &&
              Names(disk.entries[j], c))
            named_by_deleted.insert(c);
      }
      // "; no other file names its clusters", in short words "; not shared".
      std::string no_other = used.size() == 1 ? "; no other file names its cluster"
                                              : "; no other file names its clusters";
      if (short_words) no_other = "; not shared";
      bool all_own = claims.rfind(no_other, 0) == 0 &&
                     (claims.size() == no_other.size() || claims[no_other.size()] == ';');
      EXPECT_EQ(all_own, !used.empty() && held.empty() && named_by_deleted.empty()) << claims;
      EXPECT_TRUE(clauses[0].empty()) << claims;
      // "; every cluster is A's, B's or C's too"; in short words "; every
      // cluster also A's, B's or C's".
      const std::string by = short_words ? "; every cluster also " : "; every cluster is ";
      bool every = claims.rfind(by, 0) == 0;
      EXPECT_EQ(every, !used.empty() && held.size() == used.size()) << claims;
      if (every) {  // the files named hold its clusters, one of them each at least
        std::set<std::string> owners;
        std::string names = clauses[1].substr(by.size() - 2);
        if (!short_words) {
          ASSERT_EQ(names.substr(names.size() - 4), " too");
          names.resize(names.size() - 4);
        }
        for (size_t at = 0;;) {
          size_t comma = names.find(", ", at), joined = names.find(" or ", at);
          size_t next = std::min(comma, joined);
          std::string owner = names.substr(at, next - at);
          EXPECT_EQ(owner.substr(owner.size() - 2), "'s") << owner;
          owner.resize(owner.size() - 2);
          owners.insert(owner);
          if (next == std::string::npos) break;
          at = next + (next == comma ? 2 : 4);
        }
        for (const std::string& owner : owners) {
          bool holds = false;
          for (int c : used) holds = holds || live_owners[c].count(owner);
          EXPECT_TRUE(holds) << owner;
        }
        for (int c : used) {
          bool named = false;
          for (const std::string& owner : live_owners[c]) named = named || owners.count(owner);
          EXPECT_TRUE(named) << "cluster " << c;
        }
      }
      std::set<int> said_held, said_deleted;
      std::vector<std::pair<std::string, int>> said_twins;  // "TYPE NAME would show slot J"
      for (size_t k = all_own || every ? 2 : 1; k < clauses.size(); ++k) {
        const std::string& clause = clauses[k];
        if (clause.rfind("TYPE ", 0) ==
            0) {  // "TYPE DRAFT would show slot 0", "TYPE DRAFT: slot 0"
          size_t end = clause.find(short_words ? ": slot " : " would show slot ");
          ASSERT_NE(end, std::string::npos) << clause;
          said_twins.push_back({clause.substr(5, end - 5), Numbers(clause.substr(end))[0]});
          continue;
        }
        ASSERT_EQ(clause.rfind("cluster", 0), 0u) << clause;
        // "cluster 6 is TODO's too", "cluster 1 is deleted @EW's too"; in
        // short words "cluster 6 also TODO's", "cluster 1 also @EW's".
        size_t verb = clause.find(
            short_words ? " also "
                        : (clause.find(" are ") != std::string::npos ? " are " : " is "));
        ASSERT_NE(verb, std::string::npos) << clause;
        std::string whose = clause.substr(clause.find(' ', verb + 1) + 1);
        bool deleted = short_words ? whose[0] == '@' : whose.rfind("deleted @", 0) == 0;
        in_row_claims += short_words;
        for (int c : Numbers(clause.substr(0, verb)))
          (deleted ? said_deleted : said_held).insert(c);
      }
      std::set<int> deleted_only;
      for (int c : named_by_deleted)
        if (!held.count(c)) deleted_only.insert(c);
      if (!every) {
        EXPECT_EQ(said_held, held);
        EXPECT_EQ(said_deleted, deleted_only);
      }
      if (!held.empty()) ++taken;
      // A lower live file of the same name but its first letter: TYPE of
      // that name shows it, before and after this slot comes back under it.
      for (const auto& [twin, j] : said_twins) {
        EXPECT_LT(j, i);
        // Slot j is the lowest of that name, and a live file.
        EXPECT_EQ(TrimRight(Typed(disk.entries[j].name)), twin);
        for (int k = 0; k < j; ++k) EXPECT_NE(disk.entries[k].name, disk.entries[j].name) << k;
        std::string twin_input = "type " + twin + "\n";
        for (size_t k = 0; k < first.size(); ++k)
          twin_input += "unerase " + std::string(1, letters[k]) + Typed(TrimRight(rest)) + "\n";
        twin_input += "unerase " + twin + "\ntype " + twin + "\nsave out.txt\n";
        Result twin_session = RunTavin(folder.path, twin_input);
        std::vector<std::vector<std::string>> twin_outputs = CommandOutputs(twin_session.output);
        ASSERT_EQ(twin_outputs.size(), first.size() + 5) << twin_session.output;
        EXPECT_EQ(twin_outputs[0], twin_outputs[first.size() + 2]) << twin_session.output;
        EXPECT_EQ(ReadHostFile(folder / "OUT.TXT")[18 * i], twin[0]);
        fs::remove(folder / "OUT.TXT");
        ++twins;
      }
      if (!first.empty()) ++after;
      ++checked;
    }
  }
  // The random disks met every kind of line.
  EXPECT_GT(checked, 100);
  EXPECT_GT(unreachable, 10);
  EXPECT_GT(after, 10);
  EXPECT_GT(twins, 10);
  EXPECT_GT(taken, 10);
  EXPECT_GT(in_rows, 50) << "UNERASE in a slot's row, in short words";
  EXPECT_GT(in_row_claims, 20);
}

}  // namespace
