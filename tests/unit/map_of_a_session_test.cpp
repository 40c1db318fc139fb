// The map of the disk in memory, as a view beside a session draws it
// (DrawSessionMap): the bytes `tavin --map` prints of the same disk, under a
// heading that names the image last loaded or saved; a line where the
// cluster-use table marks clusters that no live file names, held against
// what CREATE then does; and nothing written, changed or allocated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "disk/disk.h"
#include "fs/fs.h"
#include "map/map.h"
#include "shell/shell.h"
#include "support/capture.h"
#include "support/host_files.h"
#include "support/map_disks.h"
#include "support/text_lines.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::Lines;
using testing_support::RandomDisk;
using testing_support::ReadHostFile;
using testing_support::S;
using testing_support::Subfolders;
using testing_support::T;
using testing_support::TempFolder;
using testing_support::WriteHostFile;

const std::string kCases = TAVIN_MAP_CASES;

std::string SessionMap(int columns, int rows, int colours) {
  static unsigned char picture[kSessionMapBytes];
  int length = DrawSessionMap(picture, sizeof picture, columns, rows, colours);
  return std::string(reinterpret_cast<const char*>(picture), length);
}

// The picture from its slot list on, the title aside: the slot list's
// heading line up to its column names, and the lines after it.
std::string FromSlotList(const std::string& picture) {
  size_t at = picture.find("Slot Name");
  if (at == std::string::npos) return "";
  size_t end = picture.find('\n', at);
  std::string heading = picture.substr(at, end - at);
  return heading.substr(0, heading.find("State") + 5) + picture.substr(end);
}

// Types `command` on the disk in memory as the shell does, `keys` the lines
// it reads (CREATE's text), quietly.
void Type(const std::string& command, const std::string& keys = "") {
  CaptureConsole([&] {
    ConsoleStartOutput();
    ConsoleStartInMemory(reinterpret_cast<const unsigned char*>(keys.data()),
                         static_cast<int>(keys.size()));
    ExecuteCommand(T(command));
    ConsoleEndInMemory();
  });
}

// The working folder is `folder` while it lives, and as it was after.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    char before[4096];
    EXPECT_NE(getcwd(before, sizeof before), nullptr);
    before_ = before;
    EXPECT_EQ(chdir(folder.c_str()), 0);
  }
  ~InFolder() { EXPECT_EQ(chdir(before_.c_str()), 0); }

 private:
  std::string before_;
};

// Each golden picture of tests/map, which `tavin --map` printed of its image,
// is the session's picture of that image once LOAD has read it, from the
// slot list on, byte for byte; the heading names the image.
TEST(SessionMap, IsWhatTavinMapPrintsOfTheSameDisk) {
  struct View {
    const char* file;
    int columns;
    int rows;  // what a terminal of 24 leaves above the prompt; 0 for a pipe
    int colours;
  };
  const View views[] = {
      {"plain", 80, 0, 0},         {"plain-80x24", 80, 23, 0}, {"colour", 80, 23, 16},
      {"colour-256", 80, 23, 256}, {"plain-40", 40, 23, 0},    {"colour-256-40", 40, 23, 256},
      {"plain-30", 30, 23, 0},
  };
  int compared = 0;
  for (const std::string& name : Subfolders(kCases)) {
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", ReadHostFile(kCases + "/" + name + "/image"));
    {
      InFolder in(folder.path);
      CaptureConsole([] { LoadImage(T("DISK.TXT")); });
    }
    for (const View& view : views) {
      SCOPED_TRACE(name + " " + view.file);
      std::string picture = SessionMap(view.columns, view.rows, view.colours);
      std::string golden = ReadHostFile(kCases + "/" + name + "/" + view.file);
      EXPECT_NE(picture.find("Disk in memory, last LOAD DISK.TXT\n"), std::string::npos);
      ASSERT_FALSE(FromSlotList(golden).empty());
      EXPECT_EQ(FromSlotList(picture), FromSlotList(golden));
      ++compared;
    }
  }
  EXPECT_EQ(compared, 7 * static_cast<int>(Subfolders(kCases).size()));
}

TEST(SessionMap, HeadingNamesTheImageLastLoadedOrSaved) {
  TempFolder folder;
  WriteHostFile(folder / "LESSON.TXT", ReadHostFile(kCases + "/sample-disk/image"));
  InFolder in(folder.path);
  Type("load lesson.txt");
  EXPECT_EQ(Lines(SessionMap(80, 0, 0))[0], "Disk in memory, last LOAD LESSON.TXT");
  Type("save copy.txt");
  EXPECT_EQ(Lines(SessionMap(80, 0, 0))[0], "Disk in memory, last SAVE COPY.TXT");
  // Beside the slot list's heading, where the screen's height asks for it.
  EXPECT_EQ(Lines(SessionMap(80, 12, 0))[0],
            "Slot Name    Size Clusters   State    Text   Disk in memory, last SAVE COPY.TXT")
      << SessionMap(80, 12, 0);
  Type("load missing.txt");  // a LOAD that fails names nothing
  EXPECT_EQ(Lines(SessionMap(80, 0, 0))[0], "Disk in memory, last SAVE COPY.TXT");
}

// In a process of its own (a death test in the threadsafe style runs the test
// again from the start), where nothing has been loaded or saved yet.
TEST(SessionMapDeathTest, HeadingSaysSoWhenNoImageWasLoadedOrSaved) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FormatDisk();
        std::string heading = Lines(SessionMap(80, 0, 0))[0];
        _exit(heading == "Disk in memory, no LOAD or SAVE yet" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The clusters the table line names, and the cluster CREATE takes next.
std::set<int> ClustersOfTheTableLine(const std::string& picture) {
  std::set<int> said;
  for (const std::string& line : Lines(picture)) {
    if (line.rfind("The table still marks cluster", 0) != 0) continue;
    EXPECT_TRUE(said.empty()) << "one line";
    std::string numbers = line.substr(0, line.find(" used"));
    for (size_t at = 0; (at = numbers.find_first_of("0123456789", at)) != std::string::npos;) {
      size_t end = numbers.find_first_not_of("0123456789", at);
      said.insert(std::stoi(numbers.substr(at, end - at)));
      at = end;
    }
  }
  return said;
}

// The first cluster of a file CREATE makes now, of one character; -1 when
// the directory is full. It stays on the disk, and in the table.
int ClusterOfANewFile(const std::string& name) {
  Type("create " + name, "z\n");
  int slot = FindFile(PadOrCut(Fit<8>(UpperCase(T(name))), 8), false);
  return slot == -1 ? -1 : EntryCluster(slot, 1);
}

// After a REN that hides a file, the line says which clusters the table still
// holds used, and CREATE takes the next free one past them; after a DEL the
// table is worked out again and the line is gone.
TEST(SessionMap, TheTableLineSaysWhichClustersCreateStillPassesBy) {
  FormatDisk();
  Type("create memo", std::string(40, 'm') + "\n");  // clusters 0 and 1
  Type("create plan", "p\n");                        // cluster 2
  EXPECT_EQ(ClustersOfTheTableLine(SessionMap(80, 0, 0)), std::set<int>{});
  Type("ren memo @emo");
  std::string picture = SessionMap(80, 0, 0);
  EXPECT_NE(
      picture.find("\nThe table still marks clusters 0 and 1 used; no live file names them\n"),
      std::string::npos)
      << picture;
  EXPECT_NE(picture.find("  0-11   (0)   (0)     1     .     ."), std::string::npos) << picture;
  EXPECT_EQ(ClusterOfANewFile("note"), 3);  // in slot 0, over @EMO's entry
  EXPECT_NE(SessionMap(40, 0, 0).find("\nThe table still marks clusters 0 and 1\nused; no live "
                                      "file names them\n"),
            std::string::npos)
      << SessionMap(40, 0, 0);
  Type("del plan");
  EXPECT_EQ(ClustersOfTheTableLine(SessionMap(80, 0, 0)), std::set<int>{});
  EXPECT_EQ(ClusterOfANewFile("new"), 0);
}

// In random sessions of commands that hide files now and then, the line names
// exactly the clusters that a new file passes by although no live file names
// them: the first cluster a CREATE takes is the lowest one that neither XDIR
// lists nor the line names.
TEST(SessionMap, TheTableLineIsTrueInRandomSessions) {
  std::mt19937 random(20261226);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F"};
  int lines = 0;
  for (int round = 0; round < 200; ++round) {
    FormatDisk();
    for (int step = 0; step < 12; ++step) {
      std::string a = names[below(6)], b = names[below(6)];
      const std::string commands[] = {"create " + a, "ren " + a + " @" + b, "del " + a,
                                      "unerase " + a, "ren @" + a + " " + b};
      Type(commands[below(5)], std::string(below(97), 't') + "\n");
    }
    std::set<int> said = ClustersOfTheTableLine(SessionMap(80, 0, 0));
    lines += !said.empty();
    std::set<int> listed;  // by the live files, as XDIR lists them
    for (int i = 0; i < 16; ++i)
      for (int j = 1; j <= 3 && IsLiveFile(EntryName(i)); ++j) listed.insert(EntryCluster(i, j));
    int expected = 0;
    while (listed.count(expected) || said.count(expected)) ++expected;
    bool slot_free = false;
    for (int i = 0; i < 16; ++i) slot_free = slot_free || IsFreeOrDeleted(EntryName(i));
    if (expected < 48 && slot_free) {
      EXPECT_EQ(ClusterOfANewFile("zz"), expected) << "round " << round;
    }
  }
  EXPECT_GT(lines, 30) << "sessions that hid files";
}

// Between commands it writes nothing on the screen and changes nothing: not
// the disk, not the table; a buffer too small for it gets its first lines.
TEST(SessionMap, WritesNothingChangesNothingAndCutsAtALine) {
  std::mt19937 random(20261227);
  for (int round = 0; round < 100; ++round) {
    RandomDisk(random);
    Type("ren memo @hidden");
    Disk before = simulated_disk;
    ClusterTable table = ReadClusterTable();
    std::string picture;
    EXPECT_EQ(CaptureConsole([&] { picture = SessionMap(40 + round % 50, round % 30, 256); }), "");
    // The longest there is, narrow and coloured, leaves kSessionMapBytes room to spare.
    EXPECT_LT(SessionMap(20, 0, 256).size(), kSessionMapBytes / 4u);
    for (int s = 0; s < 112; ++s) ASSERT_TRUE(Equal(simulated_disk.sectors[s], before.sectors[s]));
    for (int c = 0; c < 48; ++c) ASSERT_EQ(ReadClusterTable().in_use[c], table.in_use[c]);
    unsigned char small[300];
    int length = DrawSessionMap(small, sizeof small, 40 + round % 50, round % 30, 256);
    std::string cut(reinterpret_cast<const char*>(small), length);
    EXPECT_LE(length, 300);
    EXPECT_EQ(picture.rfind(cut, 0), 0u);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), '\n');
    if (static_cast<size_t>(length) < picture.size()) {  // the next line would not fit
      EXPECT_GT(picture.find('\n', length) + 1, sizeof small);
    }
  }
}

}  // namespace
}  // namespace tavin
