// What UNERASE would give now of a deleted file, in words: how many
// characters, and which of its clusters other files name. An image shows who
// names a cluster, not who last wrote it, and so do the words. In full, on a
// line under the slot's row; in short words, for the text column of its row:
//   UNERASE: 59 characters; no other file names its clusters
//   UNERASE: 59; not shared
//   UNERASE: 96 characters; cluster 6 is TODO's too
//   UNERASE: 96; cluster 6 also TODO's
//   UNERASE: 26 characters; every cluster is SUMMARY's too
//   UNERASE: 26; every cluster also SUMMARY's
//   UNERASE after slot 1 is back: 5 characters; cluster 2 is deleted @ote's too
//   UNERASE after slot 1: 5; cluster 2 also @ote's      ("@": a deleted file)
//   ...; TYPE DRAFT would show slot 0
//   ...; TYPE DRAFT: slot 0
//   UNERASE cannot reach it: a typed name ends at a blank
//   No UNERASE: a typed name ends at a blank
// Short words keep "characters" only where nothing follows the count.
#include "map/map_parts.h"

namespace tavin::map_parts {

namespace {

// "UNERASE cannot reach it: a typed name ends at a blank".
void SayUnreachable(Flow& flow, Reach reach, bool short_words) {
  Say(flow, short_words ? "No UNERASE: " : "UNERASE cannot reach it: ");
  if (reach == Reach::kBlankInside)
    Say(flow, Literal("a typed name ends at a blank"));
  else if (reach == Reach::kLowerCase)
    Say(flow, Literal("a typed name is upper-cased"));
  else
    Say(flow, short_words ? "a character no key types" : "no key types a character of its name");
}

// "UNERASE after slots 1 and 3 are back: 5 characters".
void SayCount(Flow& flow, const UneraseFacts& facts, bool short_words) {
  Say(flow, Literal("UNERASE"));
  if (facts.before_count > 0) {
    Say(flow, facts.before_count > 1 ? " after slots " : " after slot ");
    SayList(flow, facts.before, facts.before_count);
    if (!short_words) Say(flow, facts.before_count > 1 ? " are back" : " is back");
  }
  Say(flow, Literal(": "));
  Say(flow, facts.length);
  bool more = facts.before_count > 0 || facts.count > 0 || facts.twin_count > 0;
  if (!short_words || !more) Say(flow, facts.length == 1 ? " character" : " characters");
}

// "; no other file names its clusters"; in short words "; not shared".
void SayNoOtherNames(Flow& flow, const UneraseFacts& facts, bool short_words) {
  if (short_words)
    Say(flow, Literal("; not shared"));
  else
    Say(flow, facts.count == 1 ? "; no other file names its cluster"
                               : "; no other file names its clusters");
}

// "; every cluster is NEW's or OLD's too"; in short words "; every cluster
// also NEW's or OLD's". Which ones the grid shows; the files, here.
void SayEveryClusterNamed(Flow& flow, const UneraseFacts& facts, bool short_words) {
  int owners[2 * kClustersPerFile], owner_count = 0;
  for (int k = 0; k < facts.count; ++k)
    for (int owner : {facts.claims[k].slot, facts.claims[k].other}) {
      bool listed = owner == -1;
      for (int m = 0; m < owner_count; ++m) listed = listed || owners[m] == owner;
      if (!listed) owners[owner_count++] = owner;
    }
  Say(flow, short_words ? "; every cluster also " : "; every cluster is ");
  for (int m = 0; m < owner_count; ++m) {
    if (m > 0) Say(flow, m < owner_count - 1 ? ", " : " or ");
    SayOwner(flow, owners[m]);
  }
  if (!short_words) Say(flow, Literal(" too"));
}

// "clusters 0 and 1 are NEW's too", "cluster 1 is deleted @EW's too"; in
// short words "clusters 0 and 1 also NEW's", "cluster 1 also @EW's" (the "@"
// says it is deleted).
void SayClaim(Flow& flow, const int* clusters, int count, const Claim& claim, bool short_words) {
  Say(flow, count > 1 ? "clusters " : "cluster ");
  SayList(flow, clusters, count);
  if (short_words)
    Say(flow, Literal(" also "));
  else if (claim.live)
    Say(flow, count > 1 ? " are " : " is ");
  else
    Say(flow, count > 1 ? " are deleted " : " is deleted ");
  SayOwner(flow, claim.slot);
  if (claim.other != -1) {
    Say(flow, Literal(" and "));
    SayOwner(flow, claim.other);
  }
  if (!short_words) Say(flow, Literal(" too"));
}

// "; cluster 6 is TODO's too; clusters 7 and 8 ...": each claim once,
// with every cluster it is made on.
void SayClaims(Flow& flow, const UneraseFacts& facts, bool short_words) {
  for (int k = 0; k < facts.count; ++k) {
    if (facts.claims[k].slot == -1) continue;
    bool said = false;
    for (int m = 0; m < k; ++m) said = said || SameClaim(facts.claims[m], facts.claims[k]);
    if (said) continue;
    int same[kClustersPerFile], same_count = 0;
    for (int m = k; m < facts.count; ++m)
      if (SameClaim(facts.claims[m], facts.claims[k])) same[same_count++] = facts.clusters[m];
    Say(flow, Literal("; "));
    SayClaim(flow, same, same_count, facts.claims[k], short_words);
  }
}

}  // namespace

// Said of this slot: when lower slots have its name, UNERASE reaches it after
// them; when a lower live file differs from it only in the first letter, TYPE
// of that name would show that file.
void SayUnerase(Flow& flow, const DiskMap& map, int i, bool short_words) {
  UneraseFacts facts = JudgeUnerase(map, i);
  if (facts.reach != Reach::kTyped) {
    SayUnreachable(flow, facts.reach, short_words);
    return;
  }
  SayCount(flow, facts, short_words);
  if (facts.no_other_names)
    SayNoOtherNames(flow, facts, short_words);
  else if (facts.all_live)
    SayEveryClusterNamed(flow, facts, short_words);
  else
    SayClaims(flow, facts, short_words);
  for (int k = 0; k < facts.twin_count; ++k) {
    Say(flow, Literal("; TYPE "));
    Say(flow, Called(facts.twins[k]));
    Say(flow, short_words ? ": slot " : " would show slot ");
    Say(flow, facts.twins[k]);
  }
}

}  // namespace tavin::map_parts
