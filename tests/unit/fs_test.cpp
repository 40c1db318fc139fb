// Directory entries, the cluster table and file texts, on disks laid out by
// hand.
#include "fs/fs.h"

#include <gtest/gtest.h>

#include "clusters/clusters.h"
#include "disk/disk.h"
#include "support/capture.h"
#include "support/images.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::kFreeSector;
using testing_support::S;
using testing_support::T;

const std::string kNoRoom = "Нет места на диске!\n";

int FreeClusters() {
  int count = 0;
  for (bool used : ReadClusterTable().in_use) count += used ? 0 : 1;
  return count;
}

// A freshly loaded empty disk: every sector 16 "@".
void EmptyDisk() {
  simulated_disk = BlankDisk();
  RebuildClusterTable();
}

void SetEntry(int i, const std::string& entry) {
  simulated_disk.sectors[i] = Fit<16>(T(entry));
}

NameText Name(const std::string& name) {
  return PadOrCut(Fit<8>(T(name)), 8);
}

// The text of the file named `name`, which the test has put on the disk.
FileText ReadNamed(const std::string& name) {
  return ReadFile(FindFile(Name(name), false));
}

TEST(DirectoryEntries, FieldsFollowTheNumberRule) {
  EmptyDisk();
  SetEntry(0, "A       05000102");
  SetEntry(1, "B        5$A-5--");
  SetEntry(2, "C       5 99-1 7");
  SetEntry(3, "SHORT");
  SetEntry(4, "TENCHARS10");
  simulated_disk.sectors[5] = SectorText{};
  struct Case {
    int entry;
    const char* name;
    int length, c1, c2, c3;
    bool length_reported;
  } cases[] = {
      {0, "A       ", 5, 0, 1, 2, false},     {1, "B       ", 5, 10, -5, -1, false},
      {2, "C       ", -1, 99, -1, 7, true},   {3, "SHORT", -1, -1, -1, -1, true},
      {4, "TENCHARS", 10, -1, -1, -1, false}, {5, "", -1, -1, -1, -1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(EntryName(c.entry)), c.name);
    int length = 0;
    std::string out = CaptureConsole([&] { length = EntryLength(c.entry); });
    EXPECT_EQ(length, c.length) << c.entry;
    EXPECT_EQ(out, c.length_reported ? "incorrect file length\n" : "") << c.entry;
    EXPECT_EQ(EntryCluster(c.entry, 1), c.c1) << c.entry;
    EXPECT_EQ(EntryCluster(c.entry, 2), c.c2) << c.entry;
    EXPECT_EQ(EntryCluster(c.entry, 3), c.c3) << c.entry;
  }
}

TEST(DirectoryEntries, FindFileMatchesWholeNamesLowestFirst) {
  EmptyDisk();
  SetEntry(2, "TWIN    0000----");
  SetEntry(5, "TWIN    0001----");
  SetEntry(6, "@BC     0002----");
  SetEntry(7, "        0003----");
  EXPECT_EQ(FindFile(Name("TWIN"), false), 2);
  EXPECT_EQ(FindFile(Name("@BC"), false), 6);  // deleted entries are found too
  EXPECT_EQ(FindFile(Name(""), false), 7);
  EXPECT_EQ(FindFile(Name("@@@@@@@@"), false), 0);  // a free slot
  EXPECT_EQ(FindFile(Name("TWI"), false), -1);
  EXPECT_EQ(CaptureConsole([] { FindFile(Name("NONE"), true); }), "Файл \"NONE    \" не найден\n");
  EXPECT_EQ(CaptureConsole([] { FindFile(Name("NONE"), false); }), "");
  // An entry shorter than a name is named by the characters it holds only,
  // whatever its sector keeps past them; a name of fewer than 8 finds it.
  SetEntry(3, "SHORT   0004----");
  simulated_disk.sectors[3].length = 5;
  SetEntry(4, "SHORT");
  EXPECT_EQ(FindFile(Name("SHORT"), false), -1);
  EXPECT_EQ(FindFile(Fit<8>(T("SHORT")), false), 3);
}

TEST(ClusterTable, AllocatesLowestFirstAndRebuildsFromLiveEntries) {
  EmptyDisk();
  EXPECT_EQ(AllocateCluster(), 0);
  EXPECT_EQ(AllocateCluster(), 1);
  SetEntry(0, "A       0001----");
  SetEntry(1, "@DELETED0003----");  // deleted: its cluster is free
  SetEntry(2, "B       3301--47");  // shares cluster 1 with A
  SetEntry(3, "C       0099-5$2");  // off the disk and negative: ignored; $2 is 2
  RebuildClusterTable();
  EXPECT_EQ(FreeClusters(), kClusterCount - 3);  // 1, 2 and 47; 1 counted once
  EXPECT_EQ(AllocateCluster(), 0);
  EXPECT_EQ(AllocateCluster(), 3);
  EXPECT_EQ(AllocateCluster(), 4);
  for (int c = 0; c < kClusterCount; ++c)
    EXPECT_EQ(ReadClusterTable().in_use[c], c <= 4 || c == 47) << c;
  EXPECT_EQ(FreeClusters(), kClusterCount - 6);
}

TEST(ClusterTable, FullTableIsReported) {
  EmptyDisk();
  for (int c = 0; c < 48; ++c) ASSERT_EQ(AllocateCluster(), c);
  int got = 0;
  EXPECT_EQ(CaptureConsole([&] { got = AllocateCluster(); }), kNoRoom);
  EXPECT_EQ(got, -1);
}

TEST(Files, CreateLaysOutEntryAndClusters) {
  EmptyDisk();
  CreateFile(Name("A"), T("HELLO"));
  EXPECT_EQ(S(simulated_disk.sectors[0]), "A       0500----");
  EXPECT_EQ(S(simulated_disk.sectors[16]), "HELLO@@@@@@@@@@@");
  EXPECT_EQ(S(simulated_disk.sectors[17]), kFreeSector);
  EXPECT_EQ(S(ReadNamed("A")), "HELLO");

  CreateFile(Name("EMPTY"), T(""));
  EXPECT_EQ(S(simulated_disk.sectors[1]), "EMPTY   0001----");
  EXPECT_EQ(S(ReadCluster(1)), std::string(32, '@'));

  std::string text33(33, 't');
  CreateFile(Name("TWO"), T(text33));
  EXPECT_EQ(S(simulated_disk.sectors[2]), "TWO     330203--");
  EXPECT_EQ(S(ReadCluster(3)), "t" + std::string(31, '@'));
  EXPECT_EQ(S(ReadNamed("TWO")), text33);

  std::string text100;
  for (int k = 0; k < 100; ++k) text100 += static_cast<char>('0' + k % 10);
  CreateFile(Name("LONGNAME1"), T(text100));
  EXPECT_EQ(S(simulated_disk.sectors[3]), "LONGNAME96040506");
  EXPECT_EQ(S(ReadNamed("LONGNAME")), text100.substr(0, 96));
}

TEST(Files, CreateTakesTheLowestFreeSlotAndAnAtNameIsDeletedAtOnce) {
  EmptyDisk();
  SetEntry(0, "LIVE    0000----");
  SetEntry(1, "@OLD    0001----");
  RebuildClusterTable();
  CreateFile(Name("@X"), T("hidden"));
  EXPECT_EQ(S(simulated_disk.sectors[1]), "@X      0601----");  // over the deleted file
  RebuildClusterTable();
  EXPECT_FALSE(ReadClusterTable().in_use[1]);
}

TEST(Files, ReadFileHonoursTheLengthField) {
  EmptyDisk();
  SetEntry(0, "LONG    5000----");
  SetEntry(1, "BAD     xx01----");
  SetEntry(2, "NEG     -300----");
  SetEntry(3, "GAP     050199--");
  WriteCluster(0, T("0123456789012345678901234567@@@@"));
  WriteCluster(1, T("abcde"));
  EXPECT_EQ(S(ReadNamed("LONG")), "0123456789012345678901234567@@@@");
  FileText got;
  EXPECT_EQ(CaptureConsole([&] { got = ReadNamed("BAD"); }), "incorrect file length\n");
  EXPECT_EQ(got.length, 0);
  EXPECT_EQ(ReadNamed("NEG").length, 0);
  EXPECT_EQ(CaptureConsole([&] { got = ReadNamed("GAP"); }),
            "Bad sector number 214\nBad sector number 215\n");
  EXPECT_EQ(S(got), "abcde");
}

// A create that cannot complete changes nothing: no cluster written, no flag
// set, so a deleted file in those clusters can still be undeleted.
TEST(Files, CreateIsAllOrNothing) {
  EmptyDisk();
  for (int i = 0; i < 15; ++i) {
    char entry[17];
    snprintf(entry, sizeof entry, "F%-7d96%02d%02d%02d", i, 3 * i, 3 * i + 1, 3 * i + 2);
    SetEntry(i, entry);
  }
  SetEntry(15, "@ELETED 0547----");  // a deleted file in cluster 47
  WriteCluster(47, T("undelete me"));
  RebuildClusterTable();
  AllocateCluster();  // 45 and 46 taken: one cluster is left for a file of three
  AllocateCluster();
  Disk before = simulated_disk;
  ClusterTable table_before = ReadClusterTable();
  EXPECT_EQ(CaptureConsole([] { CreateFile(Name("BIG"), T(std::string(96, 'b'))); }), kNoRoom);
  for (int n = 0; n < kSectorCount; ++n)
    EXPECT_TRUE(Equal(simulated_disk.sectors[n], before.sectors[n]));
  EXPECT_EQ(memcmp(&ReadClusterTable(), &table_before, sizeof table_before), 0);

  SetEntry(15, "LIVE    0546----");  // now the directory is full
  RebuildClusterTable();
  before = simulated_disk;
  table_before = ReadClusterTable();
  EXPECT_EQ(CaptureConsole([] { CreateFile(Name("NEW"), T("x")); }), "Too many files!\n");
  for (int n = 0; n < kSectorCount; ++n)
    EXPECT_TRUE(Equal(simulated_disk.sectors[n], before.sectors[n]));
  EXPECT_EQ(memcmp(&ReadClusterTable(), &table_before, sizeof table_before), 0);
}

TEST(Files, NeverLoadedDiskHasNoFreeSlot) {
  simulated_disk = Disk{};
  RebuildClusterTable();
  EXPECT_EQ(CaptureConsole([] { CreateFile(Name("A"), T("text")); }), "Too many files!\n");
  for (int n = 0; n < kSectorCount; ++n) EXPECT_EQ(simulated_disk.sectors[n].length, 0);
  EXPECT_FALSE(ReadClusterTable().in_use[0]);
}

// The unsaved changes are the sectors that differ from the disk of the last
// LOAD that read a file or the last SAVE that wrote one; a failed LOAD or
// SAVE moves nothing, and bytes written back as they were are no change.
TEST(UnsavedChanges, AreTheSectorsThatDifferFromTheLastLoadOrSaveThatWorked) {
  testing_support::TempFolder folder;
  EmptyDisk();
  CaptureConsole([&] { SaveImage(T(folder / "A.TXT")); });
  EXPECT_FALSE(DiskHasUnsavedChanges()) << "just saved";

  CaptureConsole([] { CreateFile(Name("MEMO"), T("text")); });
  EXPECT_TRUE(DiskHasUnsavedChanges()) << "a new file";
  EXPECT_EQ(CaptureConsole([&] { SaveImage(T(folder / "NO/SUCH/X.TXT")); }), "Write error\n");
  EXPECT_TRUE(DiskHasUnsavedChanges()) << "after a failed SAVE";
  EXPECT_EQ(CaptureConsole([&] { LoadImage(T(folder / "MISSING.TXT")); }),
            "File \"" + folder / "MISSING.TXT\" not found\n");
  EXPECT_TRUE(DiskHasUnsavedChanges()) << "after a LOAD that found nothing";
  CaptureConsole([&] { SaveImage(T(folder / "A.TXT")); });
  EXPECT_FALSE(DiskHasUnsavedChanges()) << "saved";

  // Deleted and given its letter back: the same bytes as saved.
  SectorText entry = ReadDirEntry(0);
  SectorText deleted = entry;
  deleted.chars[0] = '@';
  WriteDirEntry(0, deleted);
  EXPECT_TRUE(DiskHasUnsavedChanges()) << "deleted";
  WriteDirEntry(0, entry);
  EXPECT_FALSE(DiskHasUnsavedChanges()) << "the same bytes written back";

  // A sector's length is part of it: empty is not 16 "@".
  simulated_disk.sectors[111] = SectorText{};
  EXPECT_TRUE(DiskHasUnsavedChanges()) << "an emptied sector";

  // A LOAD that read a file is the new reference, whatever the disk was.
  testing_support::WriteHostFile(folder / "B.TXT", "OTHER   0000----\r\n");
  CaptureConsole([&] { LoadImage(T(folder / "B.TXT")); });
  EXPECT_FALSE(DiskHasUnsavedChanges()) << "just loaded";
  simulated_disk.sectors[111] = SectorText{};
  EXPECT_TRUE(DiskHasUnsavedChanges());
  CaptureConsole([&] { LoadImageFromPath((folder / "A.TXT").c_str()); });
  EXPECT_FALSE(DiskHasUnsavedChanges()) << "loaded by a host path";
  EXPECT_EQ(S(EntryName(0)), "MEMO    ");
}

}  // namespace
}  // namespace tavin
