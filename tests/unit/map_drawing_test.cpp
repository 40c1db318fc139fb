// The disk map's picture: colour only adds to the plain characters, no line
// is wider than a column short of the screen, every slot is listed once, the
// narrow layout is for screens under 60 columns, and a disk of at most 8 used
// slots, as the system writes it, fits one screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "disk/disk.h"
#include "fs/fs.h"
#include "map/map.h"
#include "support/capture.h"
#include "support/map_disks.h"
#include "support/text_lines.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::Columns;
using testing_support::Lines;
using testing_support::RandomDisk;
using testing_support::S;
using testing_support::SessionDisk;
using testing_support::SetEntry;
using testing_support::T;
using testing_support::UsedSlots;

// The output with every escape sequence taken out.
std::string WithoutEscapes(const std::string& text) {
  std::string plain;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '\x1b') {
      plain += text[k];
      continue;
    }
    while (k < text.size() && text[k] != 'm') ++k;
  }
  return plain;
}

// What a line of the slot list stands for: a row of one slot ("   5 NAME..."),
// a fold of a run of them ("4-15  free", "   5  empty"), or neither. The
// slots are right-aligned in 4 columns.
struct ListLine {
  bool row = false;
  bool fold = false;
  int first = -1, last = -1;
  std::string state;  // of a fold: "free" or "empty"
};

ListLine ReadListLine(const std::string& line) {
  ListLine read;
  size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  size_t blanks = at, digits = at;
  while (at < line.size() && isdigit(static_cast<unsigned char>(line[at]))) ++at;
  if (at == digits) return read;
  read.first = read.last = std::stoi(line.substr(digits, at - digits));
  if (at < line.size() && line[at] == '-') {
    size_t second = ++at;
    while (at < line.size() && isdigit(static_cast<unsigned char>(line[at]))) ++at;
    if (at == second) return read;
    read.last = std::stoi(line.substr(second, at - second));
  }
  size_t label = at - blanks;
  if (blanks != (label < 4 ? 4 - label : 0)) return read;
  std::string rest = line.substr(at);
  if (rest == "  free" || rest == "  empty") {
    read.fold = true;
    read.state = rest.substr(2);
  } else {
    read.row = read.first == read.last && label <= 2 && rest.size() > 8 && rest[0] == ' ';
  }
  return read;
}

// The picture of the disk in memory for a screen of `columns` and `rows` (0:
// a pipe's).
std::string Picture(bool colour, int columns, int rows = 0) {
  return CaptureConsole([&] {
    ConsoleStartOutput();
    ShowMap(MapDisk(), "DISK.TXT", columns, rows, colour ? ConsoleColourCount() : 0);
  });
}

// The environment variable `name` set to `value` (unset for null) while it
// lives, and as it was after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* before = getenv(name);
    if (before != nullptr) before_ = before;
    had_ = before != nullptr;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedVariable() { had_ ? setenv(name_, before_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string before_;
  bool had_ = false;
};

// On any disk, at 80 columns and less, in 16 colours and in 256: colour only
// adds to the characters, no line is wider than a column short of the
// screen, and every slot is in the list once: its row, or a line of its run of
// free or empty slots.
TEST(MapPicturesOnRandomDisks, ColourOnlyAddsEveryLineFitsAndEverySlotIsListed) {
  std::mt19937 random{20260101};
  constexpr int kDisks = 300;
  ScopedVariable no_colour_term("COLORTERM", nullptr);
  for (const char* term : {"xterm", "xterm-256color"}) {
    ScopedVariable colours("TERM", term);
    for (int round = 0; round < kDisks / 6; ++round) {
      RandomDisk(random);
      DiskMap map = MapDisk();
      bool anything = false;
      for (const SlotView& view : map.slots) anything = anything || view.live || view.deleted;
      for (int columns : {120, 80, 65, 59, 40}) {
        SCOPED_TRACE(std::string(term) + ", " + std::to_string(columns) + " columns, disk " +
                     std::to_string(round));
        std::string plain = Picture(false, columns);
        std::string colour = Picture(true, columns);
        ASSERT_EQ(plain.find('\x1b'), std::string::npos) << plain;
        ASSERT_EQ(WithoutEscapes(colour), plain);
        if (anything) {
          ASSERT_NE(colour, plain);
        }
        int limit = (columns < 80 ? columns : 80) - 1;
        for (const std::string& line : Lines(plain)) {
          EXPECT_LE(Columns(line), limit) << line;
          EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        }
        for (const std::string& line :
             Lines(colour)) {  // every line ends in the terminal's colours
          if (line.find('\x1b') != std::string::npos) {
            EXPECT_EQ(line.rfind('\x1b'), line.rfind("\x1b[0m")) << line;
          }
        }
        int listed[16] = {};
        for (const std::string& line : Lines(plain.substr(0, plain.find("\nClusters")))) {
          ListLine read = ReadListLine(line);
          if (read.fold) {
            SlotState state = read.state == "free" ? SlotState::kFree : SlotState::kEmpty;
            for (int i = read.first; i <= read.last; ++i) {
              EXPECT_EQ(map.slots[i].state, state) << line;
              ++listed[i];
            }
          } else if (read.row) {
            ++listed[read.first];
          }
        }
        for (int i = 0; i < 16; ++i) EXPECT_EQ(listed[i], 1) << "slot " << i << ":\n" << plain;
      }
    }
  }
}

// The narrow layout is for screens under 60 columns: at 59 a slot's text has
// a line of its own and the grid 6 clusters to a row; at 60 the text is in
// the slot's row (21 columns of it) and the grid has 8 to a row.
TEST(MapLayout, NarrowOnlyUnderSixtyColumns) {
  simulated_disk = BlankDisk();
  SetEntry(0, "MEMO    3000----");
  simulated_disk.sectors[16] = Fit<16>(T("A text that is l"));
  simulated_disk.sectors[17] = Fit<16>(T("onger than 21.@@"));
  RebuildClusterTable();
  std::vector<std::string> narrow = Lines(Picture(false, 59));
  ASSERT_GE(narrow.size(), 4u);
  EXPECT_EQ(narrow[1], "Slot Name    Size Clusters   State");
  EXPECT_EQ(narrow[2], "   0 MEMO      30   0  -  -  file");
  EXPECT_EQ(narrow[3], "    A text that is longer than 21.");
  EXPECT_NE(Picture(false, 59).find("\n       +0    +1    +2    +3    +4    +5\n"),
            std::string::npos);
  std::vector<std::string> wide = Lines(Picture(false, 60));
  ASSERT_GE(wide.size(), 4u);
  EXPECT_EQ(wide[1], "Slot Name    Size Clusters   State    Text");
  EXPECT_EQ(wide[2], "   0 MEMO      30   0  -  -  file     A text that is lon...");
  EXPECT_EQ(wide[3], "1-15  free");
  EXPECT_NE(Picture(false, 60).find("\nClusters  +0    +1    +2    +3    +4    +5    +6    +7\n"),
            std::string::npos);
}

// Under 40 columns the picture is the one for 40, under a line that says so:
// no text one letter a line, no grid line wider than the picture.
TEST(MapLayout, UnderFortyColumnsThePictureForForty) {
  std::mt19937 random(20261228);
  for (int round = 0; round < 20; ++round) {
    RandomDisk(random);
    std::string forty = Picture(false, 40);
    for (int columns : {39, 20, 1}) {
      EXPECT_EQ(Picture(false, columns),
                "Drawn for 40 columns; the screen has " + std::to_string(columns) + "\n" + forty);
    }
  }
}

// ---- Folded to fit a screen's height ----------------------------------------------
//
// Disks of up to 16 used slots as sessions leave them, drawn for screens of
// every width and of heights that ask for each fold: each form still lists
// every slot once, says what UNERASE would give of each deleted file, shows
// every cluster once with the cell it has in full, and explains every kind of
// cell the grid shows. The texts of these disks are letters and blanks, so a
// line of the picture is told by its first words.

// The cell of cluster c as the grid shows it.
std::string CellOf(const ClusterView& cell) {
  std::string slot = std::to_string(cell.slot), other = std::to_string(cell.other);
  switch (cell.kind) {
    case CellKind::kFree:
      return ".";
    case CellKind::kFile:
      return slot;
    case CellKind::kShared:
      return slot + "+" + other;
    case CellKind::kDeleted:
      return "(" + slot + ")";
    case CellKind::kDeletedShared:
      return "(" + slot + "+)";
    case CellKind::kTaken:
      return slot + "/" + other;
  }
  return "?";
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Whether a line is a row of the grid: a label of clusters, then cells or
// "free".
bool GridRow(const std::vector<std::string>& words) {
  return words.size() >= 2 && isdigit(static_cast<unsigned char>(words[0][0])) &&
         (words[1] == "free" || std::string("0123456789(.").find(words[1][0]) != std::string::npos);
}

// Reads the grid's rows from `lines[at]` on into `cells`, and gives where
// they end.
size_t ReadGrid(const std::vector<std::string>& lines, size_t at, std::vector<std::string>& cells) {
  for (; at < lines.size(); ++at) {
    std::vector<std::string> words = Words(lines[at]);
    if (!words.empty() && words[0][0] == '+') continue;  // a narrow heading's offsets
    if (!words.empty() && words[0] == "Clusters") continue;
    if (!GridRow(words)) break;
    int c = std::stoi(words[0]);
    for (size_t k = 1; k < words.size(); ++k) {
      if (k + 1 < words.size() && words[k + 1] == "free") {  // "25-47  free"
        int last = std::stoi(words[k].substr(words[k].find('-') + 1));
        for (; c <= last; ++c) cells.push_back(".");
        break;
      }
      if (words[k] == "free") {  // a run of rows: "12-47  free"
        int last = std::stoi(words[0].substr(words[0].find('-') + 1));
        for (; c <= last; ++c) cells.push_back(".");
        break;
      }
      cells.push_back(words[k]);
      ++c;
    }
  }
  return at;
}

void ExpectNothingLeftOut(const DiskMap& map, const std::string& picture) {
  std::vector<std::string> lines = Lines(picture);
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind("Slot Name", 0) != 0) ++at;
  ASSERT_LT(at, lines.size());
  EXPECT_NE(picture.find("Map of DISK.TXT"), std::string::npos);
  int listed[16] = {}, statements = 0, deleted = 0, seen = 0;
  for (const SlotView& view : map.slots) deleted += view.deleted;
  for (++at; at < lines.size(); ++at) {
    ListLine read = ReadListLine(lines[at]);
    if (seen == 16 && (read.fold || read.row || GridRow(Words(lines[at])) ||
                       lines[at].rfind("Clusters", 0) == 0 || lines[at].empty()))
      break;
    for (int i = read.first; (read.fold || read.row) && i <= read.last; ++i, ++seen) ++listed[i];
    statements += lines[at].find("UNERASE") != std::string::npos;
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(listed[i], 1) << "slot " << i;
  EXPECT_EQ(statements, deleted);
  while (at < lines.size() && lines[at].empty()) ++at;
  std::vector<std::string> cells;
  at = ReadGrid(lines, at, cells);
  ASSERT_EQ(cells.size(), 48u);
  for (int c = 0; c < 48; ++c) EXPECT_EQ(cells[c], CellOf(map.clusters[c])) << "cluster " << c;
  std::set<std::string> explained;
  for (; at < lines.size(); ++at)
    for (const std::string& word : Words(lines[at])) explained.insert(word);
  for (int c = 0; c < 48; ++c) {
    bool first_of_kind = true;
    for (int d = 0; d < c; ++d)
      first_of_kind = first_of_kind && map.clusters[d].kind != map.clusters[c].kind;
    if (first_of_kind) {
      EXPECT_TRUE(explained.count(CellOf(map.clusters[c]))) << CellOf(map.clusters[c]);
    }
  }
}

TEST(MapFolds, EveryFormLeavesNothingOut) {
  std::mt19937 random(20261229);
  int fitted = 0, tallest = 0, full = 0;
  for (int round = 0; round < 150; ++round) {
    SessionDisk(random, 16);
    DiskMap map = MapDisk();
    full += UsedSlots() == 16;
    for (int columns : {80, 65, 40, 30}) {
      for (int rows : {0, 40, 23, 18, 10}) {
        std::string picture = Picture(false, columns, rows);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(columns) + "x" +
                     std::to_string(rows) + ":\n" + picture);
        ExpectNothingLeftOut(map, picture);
        if (columns < 40) {
          EXPECT_EQ(Lines(picture)[0].rfind("Drawn for 40", 0), 0u);
        }
        if (columns == 80 && rows == 23) {
          int height = static_cast<int>(Lines(picture).size());
          fitted += height <= 23;
          tallest = std::max(tallest, height);
        }
      }
    }
  }
  // On a screen of 80 by 24 most of them fit above the prompt, and the rest
  // take a few rows more: these sessions make more deleted files of
  // look-alike names, whose UNERASE lines are longer, than lessons do.
  EXPECT_GT(full, 100) << "full directories";
  EXPECT_GE(fitted, 130) << "of 150";
  EXPECT_LE(tallest, 27);
}

// ---- One screen ------------------------------------------------------------------

// What the slot list of an ASCII picture says UNERASE would give of each
// deleted file: its line under the slot's row, or in the compact form its
// row's text column, each with its further lines joined. `compact` tells
// which.
std::vector<std::string> UneraseStatements(const std::vector<std::string>& lines, bool* compact) {
  std::vector<std::string> said;
  *compact = false;
  bool open = false;  // the last line was a statement's
  for (const std::string& line : lines) {
    if (line.rfind("Clusters", 0) == 0) break;
    size_t words = line.find_first_not_of(' ');
    bool in_row = line.size() > 45 && line.compare(29, 16, "deleted  UNERASE") == 0;
    if (line.rfind("     UNERASE", 0) == 0 || in_row) {
      said.push_back(line.substr(in_row ? 38 : 5));
      *compact = *compact || in_row;
      open = true;
    } else if (open && (words == 14 || words == 38)) {
      said.back() += " " + line.substr(words);
    } else {
      open = false;
    }
  }
  return said;
}

// Whether an UNERASE statement, in either form, says more than the short
// ones that fit the text column of a slot's row: its count, and "all its
// own", or every cluster taken by one file, or one cluster one file's now or
// named by one other deleted file. Longer ones may take a second row.
bool SaysMore(const std::string& statement) {
  size_t clauses = 0;
  for (size_t at = statement.find("; "); at != std::string::npos; at = statement.find("; ", at + 1))
    ++clauses;
  size_t every = statement.find("every cluster");
  return clauses > 1 || statement.find("after slot") != std::string::npos ||
         statement.find("TYPE ") != std::string::npos ||
         statement.find(" or ") != std::string::npos ||
         statement.find("clusters ") != std::string::npos ||
         (every != std::string::npos && statement.find(" and ", every) != std::string::npos);
}

// A disk of at most 8 used slots, all at the start, as the system writes
// them, fits a screen of 80 by 24 with the prompt under it, 23 rows, when
// each deleted file's UNERASE is one of the short ones and no legend line
// wraps. For its clusters are in the first 24 (a file is given the lowest
// free ones, and 8 files hold 24 at most): the grid takes 3 lines at most,
// and so the picture 23 at most with 8 slot rows and 6 legend lines, if each
// UNERASE is in its row and takes no second one. A longer UNERASE or legend
// line may take a second row, and then the picture may not fit: such disks
// are few.
TEST(MapOnSessionDisks, AtMostEightUsedSlotsFitAScreenOf80By24) {
  std::mt19937 random(20261224);
  int compact_pictures = 0, full_pictures = 0, too_tall = 0;
  for (int round = 0; round < 600; ++round) {
    SessionDisk(random);
    DiskMap map = MapDisk();
    int used = 0, deleted = 0;
    for (int i = 0; i < 16; ++i) {
      const SlotView& view = map.slots[i];
      if (view.state == SlotState::kFree) continue;
      ASSERT_EQ(i, used++) << "round " << round << ": the used slots are the first ones";
      ASSERT_NE(view.state, SlotState::kInvalid) << "round " << round;
      deleted += view.deleted;
    }
    ASSERT_LE(used, 8);
    for (int columns : {80, 120}) {
      std::string plain = Picture(false, columns);
      SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(columns) +
                   " columns:\n" + plain);
      std::vector<std::string> lines = Lines(plain);
      bool compact = false;
      std::vector<std::string> said = UneraseStatements(lines, &compact);
      ASSERT_EQ(static_cast<int>(said.size()), deleted);
      bool says_more = false;
      for (const std::string& statement : said) says_more = says_more || SaysMore(statement);
      bool legend_wraps = false;
      for (size_t k = lines.size(); k-- > 0 && !lines[k].empty();)
        legend_wraps = legend_wraps || lines[k].rfind("        ", 0) == 0;
      int rows = static_cast<int>(lines.size());
      if (compact) {
        // Every deleted file's UNERASE in its row, and only where that fits.
        EXPECT_LE(rows, 23);
        for (const std::string& line : lines) EXPECT_NE(line.rfind("     UNERASE", 0), 0u) << line;
      }
      if (!says_more && !legend_wraps) {
        EXPECT_LE(rows, 23);
      }
      if (columns == 80) {
        compact_pictures += compact;
        full_pictures += !compact && deleted > 0;
        too_tall += rows > 23;
      }
    }
  }
  // The sessions made disks of every sort: that fit with their UNERASE lines
  // under their rows, that fit only with them in their rows, and a few that
  // do not fit either way.
  EXPECT_GT(full_pictures, 100);
  EXPECT_GT(compact_pictures, 100);
  EXPECT_LT(too_tall * 50, 600) << "more than 1 in 50 too tall";
}

// In the compact form each deleted file's UNERASE is in its row, in place of
// its text, and the rest is as before: a live file's row has the start of
// its text. At 60 columns and more, where the text column is narrower.
TEST(MapOnSessionDisks, TheCompactFormOnlyMovesTheUneraseLines) {
  std::mt19937 random(20261225);
  int seen = 0;
  for (int round = 0; round < 300; ++round) {
    SessionDisk(random);
    DiskMap map = MapDisk();
    for (int columns : {60, 72, 80}) {
      std::string plain = Picture(false, columns);
      std::vector<std::string> lines = Lines(plain);
      bool compact = false;
      UneraseStatements(lines, &compact);
      if (!compact) continue;
      ++seen;
      SCOPED_TRACE(std::to_string(columns) + " columns:\n" + plain);
      size_t width = std::min(columns - 1 - 38, 40);  // the text column
      for (size_t k = 0; k < lines.size(); ++k) {
        ListLine read = ReadListLine(lines[k]);
        if (!read.row) continue;
        const std::string& line = lines[k];
        if (map.slots[read.first].deleted) {
          EXPECT_EQ(line.compare(29, 16, "deleted  UNERASE"), 0) << line;
          EXPECT_NE(lines[k + 1].rfind("     UNERASE", 0), 0u) << lines[k + 1];
          continue;
        }
        std::string text = S(EntryText(read.first));
        if (text.size() > width) text = text.substr(0, width - 3) + "...";
        EXPECT_EQ(line.size() > 38 ? line.substr(38) : "", text) << line;
      }
    }
  }
  EXPECT_GT(seen, 50);
}

}  // namespace
}  // namespace tavin
