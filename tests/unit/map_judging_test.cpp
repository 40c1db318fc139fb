// The disk map's judgments, held against what the file system and the shell
// say of the same disk: what DIR lists, what XDIR reports, what TYPE shows and
// which clusters the table marks; that judging only reads; and that what the
// map says UNERASE would give is what the command gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "disk/disk.h"
#include "fs/fs.h"
#include "map/map.h"
#include "shell/shell.h"
#include "support/capture.h"
#include "support/images.h"
#include "support/map_disks.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::kFreeSector;
using testing_support::RandomDisk;
using testing_support::S;
using testing_support::SetEntry;
using testing_support::T;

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

// MapDisk only reads: the directory and every cluster as they were, nothing
// written, and the table as it stood.
TEST_F(MapOnRandomDisks, OnlyReads) {
  int hidden = 0;
  for (int round = 0; round < kDisks; ++round) {
    RandomDisk(random);
    // A file hidden by REN keeps its clusters marked until the next rebuild.
    CaptureConsole([] { ExecuteCommand(T("REN MEMO @HIDDEN")); });
    Disk before = simulated_disk;
    ClusterTable table = ReadClusterTable();
    bool named[48] = {};  // what a rebuild would mark
    for (int i = 0; i < 16; ++i)
      for (int j = 1; j <= 3 && IsLiveFile(EntryName(i)); ++j)
        if (ClusterOnDisk(EntryCluster(i, j))) named[EntryCluster(i, j)] = true;
    for (int c = 0; c < 48; ++c) hidden += table.in_use[c] != named[c];
    ASSERT_EQ(CaptureConsole([] { MapDisk(); }), "") << "disk " << round;
    for (int s = 0; s < 112; ++s)
      ASSERT_TRUE(Equal(simulated_disk.sectors[s], before.sectors[s]))
          << "disk " << round << ", " << s;
    for (int c = 0; c < 48; ++c)
      ASSERT_EQ(table.in_use[c], ReadClusterTable().in_use[c]) << "disk " << round << ", " << c;
  }
  EXPECT_GT(hidden, 50) << "tables that differ from a rebuild";
}

// What the map says UNERASE would give is what the command gives: for each
// deleted slot that a typed name reaches, UNERASE writes the entry that
// WhatUneraseGives foretold, changes no other sector, and TYPE then shows the
// text it foretold, of the length the map gives.
TEST_F(MapOnRandomDisks, UneraseGivesWhatTheMapSays) {
  int checked = 0;
  for (int round = 0; round < kDisks; ++round) {
    RandomDisk(random);
    DiskMap map = MapDisk();
    const Disk before = simulated_disk;
    for (int i = 0; i < 16; ++i) {
      if (!map.slots[i].deleted) continue;
      std::string rest = S(EntryName(i)).substr(1);
      while (!rest.empty() && rest.back() == ' ') rest.pop_back();
      std::string typed = "Q" + rest;
      // Only where the typed name, upper-cased and cut at its first blank,
      // finds this slot first.
      NameText reached = Fit<8>(PadOrCut(T("@" + rest), 8));
      if (rest.find_first_of(" abcdefghijklmnopqrstuvwxyz") != std::string::npos ||
          FindFile(reached, false) != i)
        continue;
      SCOPED_TRACE("disk " + std::to_string(round) + ", slot " + std::to_string(i));
      Unerased foretold = WhatUneraseGives(i, 'Q');
      EXPECT_EQ(map.slots[i].undeleted_length, foretold.text.length);
      EXPECT_EQ(CaptureConsole([&] { ExecuteCommand(T("UNERASE " + typed)); }), "");
      for (int s = 0; s < 112; ++s)
        EXPECT_TRUE(Equal(simulated_disk.sectors[s], s == i ? foretold.entry : before.sectors[s]))
            << "sector " << s;
      std::string shown;
      CaptureConsole([&] { shown = S(ReadFile(i)); });
      EXPECT_EQ(shown, S(foretold.text));
      simulated_disk = before;
      RebuildClusterTable();
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
}

}  // namespace
}  // namespace tavin
