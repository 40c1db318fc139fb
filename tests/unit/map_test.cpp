// The disk map's judgments, held against what the file system and the shell
// say of the same disk: what DIR lists, what XDIR reports, what TYPE shows and
// which clusters the table marks, and what UNERASE and TYPE would give. And
// its picture: colour only adds to the plain characters, no line is wider
// than a column short of the screen, every slot is listed once, and a disk
// of at most 8 used slots, as the system writes it, fits one screen.
#include "map/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "disk/disk.h"
#include "fs/fs.h"
#include "shell/shell.h"
#include "support/capture.h"
#include "support/images.h"
#include "support/text_lines.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::Columns;
using testing_support::kFreeSector;
using testing_support::Lines;
using testing_support::S;
using testing_support::T;

void SetEntry(int i, const std::string& entry) {
  simulated_disk.sectors[i] = Fit<16>(T(entry));
}

const char* StateName(SlotState state) {
  switch (state) {
    case SlotState::kFile:
      return "file";
    case SlotState::kDeleted:
      return "deleted";
    case SlotState::kFree:
      return "free";
    case SlotState::kEmpty:
      return "empty";
    case SlotState::kInvalid:
      return "invalid";
  }
  return "?";
}

TEST(MapSlots, EachEntryJudgedByTheFileSystemsRules) {
  struct Case {
    std::string entry;
    SlotState state;
    bool live;
    bool deleted;
  } cases[] = {
      {"MEMO    0800----", SlotState::kFile, true, false},
      {"@EMO    0800----", SlotState::kDeleted, false, true},
      {kFreeSector, SlotState::kFree, false, false},
      {"@", SlotState::kFree, false, false},
      {"@X      XX05----", SlotState::kFree, false, false},  // a free slot's rest is of no account
      {"", SlotState::kEmpty, false, false},
      {"A", SlotState::kInvalid, true, false},  // DIR lists it; its length field is missing
      {"BAD     5 00----", SlotState::kInvalid, true, false},
      {"BAD     --00----", SlotState::kInvalid, true, false},
      {"OFF     0899----", SlotState::kInvalid, true, false},
      {"OFF     0800-5--", SlotState::kInvalid, true, false},
      {"OFF     080048--", SlotState::kInvalid, true, false},
      {"@FF     0899----", SlotState::kInvalid, false, true},
      {"HEX     $A$2----", SlotState::kFile, true, false},
      {"BLANKS   5 3----", SlotState::kFile, true, false},
      {"SIGNS   +5-1+2--", SlotState::kFile, true, false},  // -1 is a valid "no cluster"
      {"NONE    05------", SlotState::kFile, true, false},
      {"        0500----", SlotState::kFile, true, false},  // eight blanks are a name
  };
  for (const Case& c : cases) {
    simulated_disk = BlankDisk();  // every sector 16 "@"
    SetEntry(4, c.entry);
    SlotView view = MapDisk().slots[4];
    EXPECT_STREQ(StateName(view.state), StateName(c.state)) << '"' << c.entry << '"';
    EXPECT_EQ(view.live, c.live) << '"' << c.entry << '"';
    EXPECT_EQ(view.deleted, c.deleted) << '"' << c.entry << '"';
  }
}

struct CellCase {
  const char* what;
  std::vector<std::string> entries;  // slots 0, 1, ...
  int cluster;
  CellKind kind;
  int slot;
  int other;
};

TEST(MapClusters, SayWhoseEachClusterIs) {
  const CellCase cases[] = {
      {"free", {"A       0500----"}, 1, CellKind::kFree, -1, -1},
      {"one live file", {"A       0500----", "B       400102--"}, 2, CellKind::kFile, 1, -1},
      {"a file naming it twice is one file", {"A       400000--"}, 0, CellKind::kFile, 0, -1},
      {"two live files", {"A       0503----", "B       0503----"}, 3, CellKind::kShared, 0, 1},
      {"three live files: the lowest two",
       {"C       0509----", "@       0509----", "B       0509----", "A       0509----"},
       9,
       CellKind::kShared,
       0,
       2},
      {"a deleted file alone",
       {"A       0500----", "@B      0501----"},
       1,
       CellKind::kDeleted,
       1,
       -1},
      {"a live file over a deleted one",
       {"@A      0504----", "B       0504----"},
       4,
       CellKind::kTaken,
       1,
       0},
      {"two deleted files",
       {"@A      0506----", "X       0500----", "@B      0506----"},
       6,
       CellKind::kDeletedShared,
       0,
       2},
      {"a free slot names nothing", {"@A      XX07----"}, 7, CellKind::kFree, -1, -1},
      {"an invalid live file still holds its clusters",
       {"A       XX08----"},
       8,
       CellKind::kFile,
       0,
       -1},
      {"a deleted file with a cluster off the disk keeps the others",
       {"@A      059910--"},
       10,
       CellKind::kDeleted,
       0,
       -1},
      {"cluster 47, the last", {"Z       0547----"}, 47, CellKind::kFile, 0, -1},
  };
  for (const CellCase& c : cases) {
    simulated_disk = BlankDisk();
    for (size_t i = 0; i < c.entries.size(); ++i) SetEntry(static_cast<int>(i), c.entries[i]);
    ClusterView cell = MapDisk().clusters[c.cluster];
    EXPECT_EQ(static_cast<int>(cell.kind), static_cast<int>(c.kind)) << c.what;
    EXPECT_EQ(cell.slot, c.slot) << c.what;
    EXPECT_EQ(cell.other, c.other) << c.what;
  }
}

// ---- Against the rest of the system, on random disks ---------------------------------

// A disk of random entries built from the pieces real and hand-edited entries
// are made of, and random cluster contents, every byte value included.
void RandomDisk(std::mt19937& random) {
  const std::vector<std::string> names = {"MEMO    ",
                                          "@EMO    ",
                                          "LETTER  ",
                                          "@ETTER  ",
                                          "@@@@@@@@",
                                          "        ",
                                          "A",
                                          "@",
                                          "",
                                          "E\x1b[2JX  ",
                                          "B\x07\x08\x0a\x0d  Z",
                                          "\x8f\xe0\xa8\xa2\xa5\xe2  ",
                                          "MEMO"};
  const std::vector<std::string> lengths = {"05", "96", "00", "32", "33", " 5", "$A", "-5",
                                            "+7", "XX", "5 ", "@@", "--", "99", ""};
  std::vector<std::string> clusters = {"--", "99", "-5", "$F", " 3", "+7", "-1", "@@", "4"};
  for (int c = 0; c < 48; ++c) clusters.push_back((c < 10 ? "0" : "") + std::to_string(c));
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  for (int i = 0; i < 16; ++i) {
    std::string entry = pick(names);
    if (entry.size() == 8)
      entry += pick(lengths) + pick(clusters) + pick(clusters) + pick(clusters);
    SetEntry(i, entry.substr(0, 16));
  }
  for (int s = 16; s < 112; ++s) {
    std::string sector(std::uniform_int_distribution<int>(0, 16)(random), '@');
    for (char& ch : sector)
      if (random() % 3 == 0) ch = static_cast<char>(random() % 256);
    simulated_disk.sectors[s] = Fit<16>(T(sector));
  }
  RebuildClusterTable();
}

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

std::string Picture(bool colour, int columns) {
  return CaptureConsole([&] {
    ConsoleStartOutput(colour);
    ShowMap(MapDisk(), "DISK.TXT", columns);
    ConsoleStartOutput(false);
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

class MapOnRandomDisks : public ::testing::Test {
 protected:
  std::mt19937 random{20260101};
  static constexpr int kDisks = 300;
};

TEST_F(MapOnRandomDisks, LiveFilesAreWhatDirListsAndWhatTheTableMarks) {
  for (int round = 0; round < kDisks; ++round) {
    RandomDisk(random);
    DiskMap map;
    std::string written = CaptureConsole([&] {  // quietly, whatever the disk holds
      map = MapDisk();
      for (int i = 0; i < 16; ++i) EntryText(i);
    });
    ASSERT_EQ(written, "") << "disk " << round;
    int bad_lengths = 0;
    std::string listed = CaptureConsole([&] {
      for (int i = 0; i < 16; ++i) {
        if (!map.slots[i].live) continue;
        ConsoleWriteLine(EntryName(i));
        if (!map.slots[i].length_valid) ++bad_lengths;
      }
    });
    ASSERT_EQ(CaptureConsole([] { ExecuteCommand(T("DIR")); }), listed) << "disk " << round;
    std::string xdir = CaptureConsole([] { ExecuteCommand(T("XDIR")); });
    int reported = 0;
    for (size_t at = 0; (at = xdir.find("incorrect file length", at)) != std::string::npos; ++at)
      ++reported;
    ASSERT_EQ(reported, bad_lengths) << "disk " << round;
    for (int c = 0; c < 48; ++c) {
      CellKind kind = map.clusters[c].kind;
      bool live = kind == CellKind::kFile || kind == CellKind::kShared || kind == CellKind::kTaken;
      ASSERT_EQ(live, ReadClusterTable().in_use[c]) << "disk " << round << ", cluster " << c;
    }
  }
}

TEST_F(MapOnRandomDisks, TextsAreWhatTypeShows) {
  for (int round = 0; round < kDisks; ++round) {
    RandomDisk(random);
    DiskMap map = MapDisk();
    for (int i = 0; i < 16; ++i) {
      if (!map.slots[i].live && !map.slots[i].deleted) continue;
      NameText name = EntryName(i);
      if (name.length < 8 || FindFile(name, false) != i) continue;  // TYPE finds another entry
      std::string typed;
      CaptureConsole([&] { typed = S(ReadFile(i)); });
      ASSERT_EQ(S(EntryText(i)), typed) << "disk " << round << ", slot " << i;
    }
  }
}

// On any disk, at 80 columns and less, in 16 colours and in 256: colour only
// adds to the characters, no line is wider than a column short of the
// screen, and every slot is in the list once: its row, or a line of its run of
// free or empty slots.
TEST_F(MapOnRandomDisks, ColourOnlyAddsEveryLineFitsAndEverySlotIsListed) {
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

// MapDisk undeletes each deleted file to see what it would give, and puts
// everything back: the directory as it was, nothing written, the table as a
// rebuild leaves it. What it found is what TYPE would read once the entry's
// first character is back.
TEST_F(MapOnRandomDisks, UndeletesToSeeAndPutsBack) {
  for (int round = 0; round < kDisks; ++round) {
    RandomDisk(random);
    Disk before = simulated_disk;
    DiskMap map;
    ASSERT_EQ(CaptureConsole([&] { map = MapDisk(); }), "") << "disk " << round;
    for (int s = 0; s < 112; ++s)
      ASSERT_TRUE(Equal(simulated_disk.sectors[s], before.sectors[s])) << s;
    ClusterTable table = ReadClusterTable();
    RebuildClusterTable();
    for (int c = 0; c < 48; ++c) ASSERT_EQ(table.in_use[c], ReadClusterTable().in_use[c]) << c;
    for (int i = 0; i < 16; ++i) {
      if (!map.slots[i].deleted) {
        EXPECT_EQ(map.slots[i].undeleted_length, -1) << "disk " << round << ", slot " << i;
        continue;
      }
      SectorText entry = ReadDirEntry(i);
      entry.chars[0] = 'Q';
      WriteDirEntry(i, entry);
      RebuildClusterTable();
      int typed = 0;
      CaptureConsole([&] { typed = ReadFile(i).length; });
      EXPECT_EQ(map.slots[i].undeleted_length, typed) << "disk " << round << ", slot " << i;
      simulated_disk = before;
      RebuildClusterTable();
    }
  }
}

// ---- One screen ------------------------------------------------------------------

// Slots that are neither free nor empty.
int UsedSlots() {
  int used = 0;
  for (const SlotView& view : MapDisk().slots)
    used += view.state != SlotState::kFree && view.state != SlotState::kEmpty;
  return used;
}

// A disk as the system writes it: a random session of CREATE, DEL, UNERASE,
// REN, COPY and CHANGE on a blank disk, the shell reading its keys from
// memory, and no command kept that makes a ninth slot used. A file takes the
// lowest free or deleted slot, so the used slots are the first ones. The
// names share their last letters often, so that UNERASE meets lower slots of
// its name and lower live files of the name with another first letter; names
// and texts are ASCII.
void SessionDisk(std::mt19937& random) {
  const std::vector<std::string> names = {"DRAFT", "CRAFT", "MEMO",     "DEMO", "LETTER", "SUMMARY",
                                          "NOTES", "VOTES", "BOOKLIST", "A",    "PLAN",   "TODO"};
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  auto name = [&] { return names[below(static_cast<int>(names.size()))]; };
  // Mostly a file there is: most commands then do something.
  auto live_name = [&] {
    std::vector<std::string> live;
    for (int i = 0; i < 16; ++i) {
      std::string entry = S(EntryName(i));
      if (!entry.empty() && entry[0] != '@') live.push_back(entry.substr(0, entry.find(' ')));
    }
    return live.empty() || below(4) == 0 ? name() : live[below(static_cast<int>(live.size()))];
  };
  auto text = [&] {
    std::string line;
    for (int length = below(97); static_cast<int>(line.size()) < length;)
      line += below(6) == 0 ? ' ' : static_cast<char>('a' + below(26));
    return line + "\n";
  };
  CaptureConsole([&] {
    ConsoleStartOutput(false);
    FormatDisk();
    // Files made, then changed, deleted, undeleted, renamed and copied, then
    // more of them deleted.
    int made = 4 + below(7), steps = below(30), deletions = below(7);
    for (int step = 0; step < made + steps + deletions; ++step) {
      Disk before = simulated_disk;
      std::string command, keys;
      int what = step < made ? 0 : step >= made + steps ? 3 : below(12);
      switch (what) {
        case 0:
        case 1:
        case 2:
          command = "create " + name(), keys = text();
          break;
        case 3:
        case 4:
        case 5:
          command = "del " + live_name();
          break;
        case 6:
        case 7:
          command = "unerase " + std::string(1, "ABCDLMNPSTV"[below(11)]) + name().substr(1);
          break;
        case 8:
          command = "ren " + live_name() + " " + name();
          break;
        case 9:
          command = "copy " + live_name() + " " + name();
          break;
        default:
          command = "change " + live_name(), keys = text();
          break;
      }
      ConsoleStartInMemory(reinterpret_cast<const unsigned char*>(keys.data()),
                           static_cast<int>(keys.size()));
      ExecuteCommand(T(command));
      if (UsedSlots() > 8) {
        simulated_disk = before;
        RebuildClusterTable();
      }
    }
    ConsoleEndInMemory();
  });
}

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
