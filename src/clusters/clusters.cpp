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
  ClusterText joined;
  for (int s = FirstSectorOf(c); s <= LastSectorOf(c); ++s) Append(joined, ReadSector(s));
  return joined;
}

void WriteCluster(int c, const ClusterText& data) {
  for (int k = 0; k < kSectorsPerCluster; ++k)
    WriteSector(FirstSectorOf(c) + k, Part(data, k * kSectorLength + 1, kSectorLength));
}

}  // namespace tavin
