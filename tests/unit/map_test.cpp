// The disk map's judgments, held against what the file system and the shell
// say of the same disk: what DIR lists, what XDIR reports, what TYPE shows and
// which clusters the table marks. And its picture: colour only adds to the
// plain characters, and no line is wider than 79 columns.
#include "map/map.h"

#include <gtest/gtest.h>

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

std::string Picture(bool colour) {
  return CaptureConsole([&] {
    ConsoleStartOutput(colour);
    ShowMap(MapDisk(), "DISK.TXT");
    ConsoleStartOutput(false);
  });
}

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

TEST_F(MapOnRandomDisks, ColourOnlyAddsAndEveryLineFits) {
  for (int round = 0; round < kDisks / 3; ++round) {
    RandomDisk(random);
    std::string plain = Picture(false);
    std::string colour = Picture(true);
    ASSERT_EQ(plain.find('\x1b'), std::string::npos) << "disk " << round << ":\n" << plain;
    ASSERT_EQ(WithoutEscapes(colour), plain) << "disk " << round;
    ASSERT_NE(colour, plain) << "disk " << round;
    std::vector<std::string> lines = Lines(plain);
    ASSERT_EQ(lines.size(), 2u + 17u + 1u + 5u + 1u + 6u) << plain;
    for (const std::string& line : lines) {
      EXPECT_LE(Columns(line), 79) << line;
      EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
    for (const std::string& line : Lines(colour)) {  // every line ends in the terminal's colours
      if (line.find('\x1b') != std::string::npos) {
        EXPECT_EQ(line.rfind('\x1b'), line.rfind("\x1b[0m")) << line;
      }
    }
  }
}

}  // namespace
}  // namespace tavin
