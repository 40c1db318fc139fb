// The disk map's judgments, held against what the file system and the shell
// say of the same disk: what DIR lists, what XDIR reports, what TYPE shows and
// which clusters the table marks, and what UNERASE and TYPE would give. And
// its picture: colour only adds to the plain characters, no line is wider
// than a column short of the screen, and every slot is listed once.
#include "map/map.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "disk/disk.h"
#include "shell/shell.h"
#include "support/capture.h"
#include "support/images.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::kFreeSector;
using testing_support::S;
using testing_support::T;

void SetEntry(int i, const std::string& entry) {
  disk.sectors[i] = Fit<16>(T(entry));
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
    disk = BlankDisk();  // every sector 16 "@"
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
    disk = BlankDisk();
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
    disk.sectors[s] = Fit<16>(T(sector));
  }
  RebuildClusterTable();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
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

// Columns of a line of UTF-8: its characters (each takes one column here).
int Columns(const std::string& line) {
  int columns = 0;
  for (unsigned char c : line)
    if ((c & 0xC0) != 0x80) ++columns;
  return columns;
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
    Disk before = disk;
    DiskMap map;
    ASSERT_EQ(CaptureConsole([&] { map = MapDisk(); }), "") << "disk " << round;
    for (int s = 0; s < 112; ++s) ASSERT_TRUE(Equal(disk.sectors[s], before.sectors[s])) << s;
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
      disk = before;
      RebuildClusterTable();
    }
  }
}

}  // namespace
}  // namespace tavin
