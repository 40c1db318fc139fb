// Clusters: the file texts' unit of storage, two consecutive sectors after
// the directory. Cluster c lies on sectors 2c + 16 and 2c + 17, so clusters 0
// to 47 fill the disk. This layer knows nothing of files or the directory.
#pragma once

#include "text/text.h"

namespace tavin {

inline constexpr int kClusterCount = 48;
inline constexpr int kClusterLength = 32;

// The two sectors of cluster c joined, at most 32 characters. Only the low 8
// bits of c count (-1 is 255); a cluster off the disk reports each of its
// sectors as a bad sector number and reads as empty text.
ClusterText ReadCluster(int c);

// Stores the first 32 characters of `data` in cluster c: 16 in its first
// sector and the rest in its second; a sector whose share is empty becomes
// empty text.
void WriteCluster(int c, const LineText& data);
template <int C>
void WriteCluster(int c, const Text<C>& data) {
  WriteCluster(c, Fit<kMaxText>(data));
}

}  // namespace tavin
