// The clusters layer: maps a cluster to its sectors and moves its 32
// characters through the disk's range-tested sector access.
#include "clusters/clusters.h"

#include "disk/disk.h"

namespace tavin {

namespace {

int FirstSectorOf(int c) {
  return (c & 0xFF) * kSectorsPerCluster + kDirectorySectors;
}
int LastSectorOf(int c) {
  return FirstSectorOf(c) + kSectorsPerCluster - 1;
}

}  // namespace

ClusterText ReadCluster(int c) {
  // Its two sectors named one by one: each move is then of a size and place
  // known at compile time.
  static_assert(kSectorsPerCluster == 2);
  ClusterText joined = Fit<kClusterLength>(ReadSector(FirstSectorOf(c)));
  Append(joined, ReadSector(LastSectorOf(c)));
  return joined;
}

void WriteCluster(int c, const ClusterText& data) {
  for (int k = 0; k < kSectorsPerCluster; ++k)
    WriteSector(FirstSectorOf(c) + k, Part(data, k * kSectorLength + 1, kSectorLength));
}

}  // namespace tavin
