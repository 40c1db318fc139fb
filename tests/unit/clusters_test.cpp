// Clusters: two sectors each after the directory, on a disk laid out by hand.
#include "clusters/clusters.h"

#include <gtest/gtest.h>

#include "disk/disk.h"
#include "support/capture.h"
#include "support/images.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::kFreeSector;
using testing_support::S;
using testing_support::T;

// Cluster c lies in sectors 16 + 2c and 17 + 2c, so cluster 0 takes 16 and 17, and cluster 47
// takes 110 and 111, the end of the disk.
TEST(Clusters, MapToTwoSectorsAfterTheDirectory) {
  simulated_disk = BlankDisk();  // every sector 16 "@"
  WriteCluster(0, T(std::string(16, 'a') + std::string(16, 'b')));
  EXPECT_EQ(S(simulated_disk.sectors[16]), std::string(16, 'a'));
  EXPECT_EQ(S(simulated_disk.sectors[17]), std::string(16, 'b'));
  WriteCluster(47, T("LAST"));
  EXPECT_EQ(S(simulated_disk.sectors[110]), "LAST");
  EXPECT_EQ(S(ReadCluster(0)), std::string(16, 'a') + std::string(16, 'b'));
}

TEST(Clusters, ShortDataLeavesTheSecondSectorEmptyAndLongDataIsCut) {
  simulated_disk = BlankDisk();
  WriteCluster(1, T(std::string(20, 'x')));
  EXPECT_EQ(S(simulated_disk.sectors[18]), std::string(16, 'x'));
  EXPECT_EQ(S(simulated_disk.sectors[19]), "xxxx");
  // Ten characters fit in the first sector, so the "xxxx" from the write before must be cleared
  // from the second, or a read would join it to the new text.
  WriteCluster(1, T("0123456789"));
  EXPECT_EQ(S(simulated_disk.sectors[18]), "0123456789");
  EXPECT_EQ(simulated_disk.sectors[19].length, 0);
  WriteCluster(1, T(std::string(32, 'y') + "DROPPED!"));
  EXPECT_EQ(S(ReadCluster(1)), std::string(32, 'y'));
  // Sector 20 starts cluster 2: the eight characters past 32 must not run on into it.
  EXPECT_EQ(S(simulated_disk.sectors[20]), kFreeSector);
  // Set directly, because WriteCluster fills the first sector before it puts anything in the
  // second.
  simulated_disk.sectors[18] = Fit<16>(T("AB"));
  EXPECT_EQ(S(ReadCluster(1)), "AB" + std::string(16, 'y'));  // short sectors simply join
}

// The number is cut to 8 bits before it is mapped: -5 becomes 251, and 16 + 2 * 251 gives sector
// 518.
TEST(Clusters, NumbersOffTheDiskReportBothSectors) {
  simulated_disk = BlankDisk();
  struct Case {
    int cluster;
    const char* report;
  } cases[] = {
      {99, "Bad sector number 214\nBad sector number 215\n"},
      {-5, "Bad sector number 518\nBad sector number 519\n"},
      {-1, "Bad sector number 526\nBad sector number 527\n"},
      {48, "Bad sector number 112\nBad sector number 113\n"},
      {256 + 2, ""},  // only the low 8 bits count: cluster 2
  };
  for (const Case& c : cases) {
    ClusterText got;
    EXPECT_EQ(CaptureConsole([&] { got = ReadCluster(c.cluster); }), c.report) << c.cluster;
    if (*c.report) {
      EXPECT_EQ(got.length, 0);
    }
    // Taken afresh for each case, so a refused write is compared with the disk just before it.
    Disk before = simulated_disk;
    EXPECT_EQ(CaptureConsole([&] { WriteCluster(c.cluster, T(std::string(32, 'z'))); }), c.report);
    if (*c.report) {
      for (int n = 0; n < kSectorCount; ++n)
        EXPECT_TRUE(Equal(simulated_disk.sectors[n], before.sectors[n]));
    }
  }
  // Cluster 258 wrapped to 2, so its write did land, in sector 20.
  EXPECT_EQ(S(simulated_disk.sectors[20]), std::string(16, 'z'));
}

}  // namespace
}  // namespace tavin
