// Judging the disk: every slot and cluster of the disk in memory, by the file
// system's own rules and through its reads alone, and for each deleted file
// the facts of what UNERASE would give now. Nothing here writes, on the disk
// or on the screen; the words are the drawing's (unerase_words.cpp).
#include "map/map_parts.h"

namespace tavin {

namespace map_parts {

bool NamesCluster(const SlotView& view, int c) {
  for (int named : view.clusters)
    if (named == c) return true;
  return false;
}

bool NamesClusterOffDisk(const SlotView& view) {
  for (int c : view.clusters)
    if (c != -1 && !ClusterOnDisk(c)) return true;
  return false;
}

int FilesNaming(const DiskMap& map, int c, bool live) {
  int count = 0;
  for (const SlotView& view : map.slots)
    if ((live ? view.live : view.deleted) && NamesCluster(view, c)) ++count;
  return count;
}

bool TypedInAName(unsigned char c) {
  return c > ' ' && c != kDelete && UpperCaseChar(c) == c;
}

}  // namespace map_parts

using namespace map_parts;

namespace {

// Put in the place of a deleted entry's first character to bring it back: the
// first letter the user would type is not known, and the text does not hang
// on it.
constexpr unsigned char kAnyFirstLetter = 'A';

SlotView JudgeSlot(int i) {
  SlotView view = {};
  for (int j = 1; j <= kClustersPerFile; ++j) view.clusters[j - 1] = EntryCluster(i, j);
  view.length_valid = EntryLengthValid(i, &view.length);
  view.undeleted_length = -1;
  bool off_disk = NamesClusterOffDisk(view);
  NameText name = EntryName(i);
  if (name.length == 0) {
    view.state = SlotState::kEmpty;
  } else if (IsFreeOrDeleted(name)) {
    view.deleted = HoldsDeletedFile(i);
    view.state =
        !view.deleted ? SlotState::kFree : (off_disk ? SlotState::kInvalid : SlotState::kDeleted);
    if (view.deleted) view.undeleted_length = WhatUneraseGives(i, kAnyFirstLetter).text.length;
  } else {
    view.live = true;
    view.state = view.length_valid && !off_disk ? SlotState::kFile : SlotState::kInvalid;
  }
  return view;
}

// The claims of live and deleted files on cluster c, the lowest slots first.
ClusterView JudgeCluster(const DiskMap& map, int c) {
  int live[2] = {-1, -1}, deleted[2] = {-1, -1};
  int live_count = 0, deleted_count = 0;
  for (int i = 0; i < kDirectoryEntries; ++i) {
    const SlotView& view = map.slots[i];
    if (!NamesCluster(view, c)) continue;
    if (view.live && live_count++ < 2) live[live_count - 1] = i;
    if (view.deleted && deleted_count++ < 2) deleted[deleted_count - 1] = i;
  }
  if (live_count >= 2) return {CellKind::kShared, live[0], live[1], false};
  if (live_count == 1 && deleted_count > 0) return {CellKind::kTaken, live[0], deleted[0], false};
  if (live_count == 1) return {CellKind::kFile, live[0], -1, false};
  if (deleted_count >= 2) return {CellKind::kDeletedShared, deleted[0], deleted[1], false};
  if (deleted_count == 1) return {CellKind::kDeleted, deleted[0], -1, false};
  return {CellKind::kFree, -1, -1, false};
}

// ---- How UNERASE reaches a deleted slot
//
// UNERASE takes the name typed, upper-cased, puts "@" in the place of its
// first letter and brings back the lowest slot of that name. So a deleted
// slot is reached when the seven characters after its "@" can be typed:
// characters a key gives, then only blanks (a typed name ends at a blank and
// is padded with them), none that upper-casing changes.

Reach HowReached(const NameText& name) {
  bool blank_seen = false;
  Reach reach = Reach::kTyped;
  for (int k = 1; k < name.length; ++k) {
    unsigned char c = name.chars[k];
    if (c == ' ') {
      blank_seen = true;
    } else if (blank_seen) {
      return Reach::kBlankInside;
    } else if (UpperCaseChar(c) != c) {
      reach = Reach::kLowerCase;
    } else if (!TypedInAName(c) && reach == Reach::kTyped) {
      reach = Reach::kNoKey;
    }
  }
  return reach;
}

// Whether names a and b are the same after their first characters.
bool SameAfterFirst(const NameText& a, const NameText& b) {
  if (a.length != b.length) return false;
  for (int k = 1; k < a.length; ++k)
    if (a.chars[k] != b.chars[k]) return false;
  return true;
}

// The slots below deleted slot i that matter to UNERASE of its name: those of
// the same name, which UNERASE brings back first, and the live files of the
// name but its first letter that TYPE of that name finds (the lowest entry of
// a name: this one only when lower).
void FindLowerSlots(const DiskMap& map, int i, UneraseFacts& facts) {
  NameText name = EntryName(i);
  for (int j = 0; j < i; ++j) {
    NameText other = EntryName(j);
    if (Equal(other, name)) facts.before[facts.before_count++] = j;
    if (map.slots[j].live && other.length > 0 && TypedInAName(other.chars[0]) &&
        SameAfterFirst(other, name) && FindFile(other, false) == j)
      facts.twins[facts.twin_count++] = j;
  }
}

// Whose else cluster c of deleted slot i is: live files that name it, or
// other deleted files that name it too, or nobody's.
Claim ClaimOnCluster(const DiskMap& map, int c, int i) {
  const ClusterView& cell = map.clusters[c];
  if (cell.kind == CellKind::kTaken) return {true, cell.slot, -1};
  if (cell.kind == CellKind::kShared) return {true, cell.slot, cell.other};
  for (int j = 0; j < kDirectoryEntries; ++j)
    if (j != i && map.slots[j].deleted && NamesCluster(map.slots[j], c)) return {false, j, -1};
  return {false, -1, -1};
}

// The clusters on the disk that slot i names, each once, in its order, and
// the claims of others on each.
void FindClaims(const DiskMap& map, int i, UneraseFacts& facts) {
  for (int c : map.slots[i].clusters) {
    if (!ClusterOnDisk(c)) continue;
    bool seen = false;
    for (int k = 0; k < facts.count; ++k) seen = seen || facts.clusters[k] == c;
    if (seen) continue;
    facts.clusters[facts.count] = c;
    facts.claims[facts.count++] = ClaimOnCluster(map, c, i);
  }
  int unclaimed = 0, live = 0;
  for (int k = 0; k < facts.count; ++k) {
    unclaimed += facts.claims[k].slot == -1;
    live += facts.claims[k].live;
  }
  facts.no_other_names = facts.count > 0 && unclaimed == facts.count;
  facts.all_live = facts.count > 0 && live == facts.count;
}

}  // namespace

namespace map_parts {

bool SameClaim(const Claim& a, const Claim& b) {
  return a.live == b.live && a.slot == b.slot && a.other == b.other;
}

UneraseFacts JudgeUnerase(const DiskMap& map, int i) {
  UneraseFacts facts = {};
  facts.reach = HowReached(EntryName(i));
  if (facts.reach != Reach::kTyped) return facts;
  FindLowerSlots(map, i, facts);
  FindClaims(map, i, facts);
  facts.length = map.slots[i].undeleted_length;
  return facts;
}

}  // namespace map_parts

DiskMap MapDisk() {
  DiskMap map = {};
  for (int i = 0; i < kDirectoryEntries; ++i) map.slots[i] = JudgeSlot(i);
  const ClusterTable& table = ReadClusterTable();
  for (int c = 0; c < kClusterCount; ++c) {
    map.clusters[c] = JudgeCluster(map, c);
    map.clusters[c].marked = table.in_use[c];
  }
  return map;
}

}  // namespace tavin
