// Clusters: the file texts' unit of storage, two consecutive sectors after
// the directory. Cluster c lies on sectors 2c + 16 and 2c + 17, so clusters 0
// to 47 fill the disk. This layer knows nothing of files or the directory.
#pragma once

#include "disk/disk.h"
#include "text/text.h"

namespace tavin {

inline constexpr int kSectorsPerCluster = 2;
inline constexpr int kClusterLength = kSectorsPerCluster * kSectorLength;
// The clusters that fit after the directory: 0 to 47.
inline constexpr int kClusterCount = (kSectorCount - kDirectorySectors) / kSectorsPerCluster;
static_assert(ClusterText::kCapacity == kClusterLength);
static_assert(kDirectorySectors + kClusterCount * kSectorsPerCluster == kSectorCount);

// The two sectors of cluster c joined, at most 32 characters. Only the low 8
// bits of c count (-1 is 255); a cluster off the disk reports each of its
// sectors as a bad sector number and reads as empty text.
ClusterText ReadCluster(int c);

// Stores the first 32 characters of `data` in cluster c: 16 in its first
// sector and the rest in its second; a sector whose share is empty becomes
// empty text.
void WriteCluster(int c, const ClusterText& data);
template <int C>
void WriteCluster(int c, const Text<C>& data) {
  WriteCluster(c, Fit<kClusterLength>(data));
}

}  // namespace tavin
