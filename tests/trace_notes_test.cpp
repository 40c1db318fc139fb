// What the trace claims (tavin --trace), checked against the disk the session
// really holds: random sessions run through the built tavin, each command
// followed by "save /dev/stdout", which writes the disk as it then stands
// into the output. For every command, the images before and after it and
// the words typed decide, by the plain rules of the disk (a file is its
// entry's clusters joined, as many characters as its length says), whether
// each line the trace wrote under it is true: what each sector was and is,
// what each slot's change is called by the command that made it, the
// table's clusters, and every note of consequence. Every kind of note must
// be written where it is true, unless three are already.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/images.h"
#include "support/random_sessions.h"
#include "support/run.h"
#include "support/text_lines.h"
#include "support/trace_lines.h"
#include "support/trace_session.h"

namespace {

using namespace tavin::testing_support;

constexpr int kSessions = 3000;
constexpr int kShards = 10;

// Whether `text` is the `pieces` with a non-empty hole between each two, and
// the holes then in `holes`; a hole ends where the next piece is first found
// after it (the last piece at the end).
bool Fits(const std::string& text, const std::vector<std::string>& pieces,
          std::vector<std::string>& holes) {
  holes.clear();
  if (text.compare(0, pieces[0].size(), pieces[0]) != 0) return false;
  size_t at = pieces[0].size();
  for (size_t k = 1; k < pieces.size(); ++k) {
    bool last = k + 1 == pieces.size();
    size_t end = last ? text.size() - pieces[k].size() : text.find(pieces[k], at + 1);
    if (end == std::string::npos || end <= at || end > text.size() ||
        text.compare(end, pieces[k].size(), pieces[k]) != 0)
      return false;
    holes.push_back(text.substr(at, end - at));
    at = end + pieces[k].size();
  }
  return at == text.size();
}

// A number written in decimal, or -1.
int NumberIn(const std::string& digits) {
  if (digits.empty() || digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return isdigit(c) != 0; }))
    return -1;
  return std::stoi(digits);
}

// ---- Sector and table lines ---------------------------------------------------------------

bool MakesAFile(const Step& step) {
  return step.word == "create" || step.word == "copy" || step.word == "change";
}

// Whether a live entry of the disk after, other than slot n's, names a cluster
// on the disk that slot n's names.
bool SharesAfter(const Step& step, int n) {
  for (int c : ClustersOf(step.after[n]))
    for (int k = 0; k < 16; ++k)
      if (k != n && c < 48 && IsLive(step.after[k]) && Names(step.after[k], c)) return true;
  return false;
}

// Whether slot n's change from before to after is what `label` says, made by
// the command typed.
bool LabelIsTrue(const Step& step, int n, const std::string& label) {
  const std::string &was = step.before[n], &is = step.after[n];
  bool same_rest = was.substr(8) == is.substr(8) && was.size() == is.size();
  bool deletes = step.word == "del" || step.word == "era" || step.word == "change";
  if (label == "created") return MakesAFile(step) && IsLive(is) && !IsLive(was);
  if (label == "created, hidden") return MakesAFile(step) && !IsLive(is) && !IsLive(was);
  if (label == "deleted, text kept" || label == "deleted")
    return deletes && IsLive(was) && is == "@" + was.substr(1) &&
           SharesAfter(step, n) == (label == "deleted");
  if (label == "undeleted")
    return step.word == "unerase" && !IsLive(was) && IsLive(is) && is.substr(1) == was.substr(1);
  if (step.word == "ren" && same_rest) {
    if (label == "renamed") return IsLive(was) == IsLive(is);
    if (label == "renamed and undeleted") return !IsLive(was) && IsLive(is);
    if (label == "hidden") return IsLive(was) && !IsLive(is);
  }
  bool rewritten = step.word == "change" && IsLive(was) && IsLive(is) && NameOf(was) == NameOf(is);
  if (label == "length changed") return rewritten && was.substr(8, 2) != is.substr(8, 2);
  if (label == "clusters changed")
    return rewritten && was.substr(8, 2) == is.substr(8, 2) && was.substr(10) != is.substr(10);
  return false;
}

// "» B -> A  slot 0, line 1: created" or "» B -> A  cluster 0, 1st half, line
// 17: MEMO": the sector it names was B and is A, its line is its place in the
// image, and what it says of it is true, counted by what it is called in
// `counts`. Gives the sector's number.
int CheckSectorLine(const Step& step, const std::string& line, std::map<std::string, int>& counts) {
  std::string what = line.substr(41);
  std::vector<std::string> hole;
  int n = -1;
  if (Fits(what, {"slot ", ", line ", ": ", ""}, hole)) {
    n = NumberIn(hole[0]);
    EXPECT_EQ(NumberIn(hole[1]), n + 1) << line;
    EXPECT_TRUE(LabelIsTrue(step, n, hole[2])) << line;
    ++counts["called " + hole[2]];
  } else if (Fits(what, {"cluster ", ", ", " half, line ", ""}, hole)) {
    size_t colon = hole[2].find(": ");
    std::string owner = colon == std::string::npos ? "" : hole[2].substr(colon + 2);
    int c = NumberIn(hole[0]);
    n = c < 0 || (hole[1] != "1st" && hole[1] != "2nd") ? -1 : 16 + 2 * c + (hole[1] == "2nd");
    EXPECT_EQ(NumberIn(hole[2].substr(0, colon)), n + 1) << line;
    bool named = false;  // by an entry of the name said, or by none when none is said
    for (const std::string& entry : DirectoryOf(step.after))
      named = named || (Names(entry, c) && (owner.empty() || NameOf(entry) == owner));
    EXPECT_EQ(named, !owner.empty()) << line;
  }
  if (n < 0 || n >= 112) {
    ADD_FAILURE() << "no sector named: " << line;
    return -1;
  }
  EXPECT_EQ(line.substr(3, 16), step.before[n]) << line;
  EXPECT_EQ(line.substr(23, 16), step.after[n]) << line;
  return n;
}

// A "table:" line and those that go on under it: no live file of the disk
// after names a cluster now free, and some entry names each one now used.
void CheckTable(const Step& step, const std::string& numbers, bool used) {
  std::istringstream in(numbers);
  for (int c; in >> c;) {
    bool live = false, any = false;
    for (const std::string& entry : DirectoryOf(step.after)) {
      any = any || Names(entry, c);
      live = live || (Names(entry, c) && IsLive(entry));
    }
    EXPECT_TRUE(used ? any : !live) << "cluster " << c << (used ? " now used" : " now free");
  }
}

// ---- Notes of consequence ---------------------------------------------------------------

// The text the new file of a CREATE, COPY or CHANGE was given.
std::string NewText(const Step& step) {
  if (step.word != "copy") return step.text;
  std::vector<int> sources = SlotsNamed(step.before, step.names[0]);
  return sources.empty() ? "" : TextOf(step.before, step.before[sources[0]]);
}

// "@RAFT's entry is gone": a deleted file of that name is no longer in its slot.
bool EntryGoneIsTrue(const Step& step, const std::string& name) {
  for (int i = 0; i < 16; ++i)
    if (NameOf(step.before[i]) == name && IsDeletedFile(step.before[i]) &&
        NameOf(step.after[i]) != name)
      return MakesAFile(step);
  return false;
}

// "cluster 9 was deleted @RAFT's: its text there is now CAT's": a deleted
// file, in its slot as it was, has cluster 9 in its text, and the new file CAT
// was written there: the cluster holds CAT's text of that place.
bool ClusterTakenIsTrue(const Step& step, int c, const std::string& deleted,
                        const std::string& now) {
  bool was_deleted = false;
  for (int d = 0; d < 16; ++d)
    was_deleted =
        was_deleted || (NameOf(step.after[d]) == deleted && IsDeletedFile(step.after[d]) &&
                        step.after[d] == step.before[d] && PlaceOf(step.after[d], c) >= 0);
  std::string text = NewText(step);
  for (int k = 0; k < 16 && was_deleted && MakesAFile(step); ++k) {
    const std::string& entry = step.after[k];
    std::vector<int> clusters = ClustersOf(entry);
    auto at = std::find(clusters.begin(), clusters.end(), c);
    if (NameOf(entry) != now || entry == step.before[k] || at == clusters.end()) continue;
    std::string piece =
        text.substr(std::min<size_t>(text.size(), 32 * (at - clusters.begin())), 32);
    if (ClusterText(step.after, c) == piece + std::string(32 - piece.size(), '@')) return true;
  }
  return false;
}

// "cluster 1 is also CAT's: TYPE BOB shows CAT's text there": BOB was brought
// back, and its text and the live CAT's both have cluster 1, the same there.
bool ClusterSharedIsTrue(const Step& step, int c, const std::string& other,
                         const std::string& back) {
  if (step.word != "unerase" && step.word != "ren") return false;
  for (int u = 0; u < 16; ++u) {
    const std::string& entry = step.after[u];
    if (IsLive(step.before[u]) || !IsLive(entry) || NameOf(entry) != back || PlaceOf(entry, c) < 0)
      continue;
    for (int o = 0; o < 16; ++o) {
      const std::string& shared = step.after[o];
      if (o == u || !IsLive(shared) || NameOf(shared) != other || PlaceOf(shared, c) < 0) continue;
      std::string mine = TextOf(step.after, entry).substr(PlaceOf(entry, c), 32);
      std::string theirs = TextOf(step.after, shared).substr(PlaceOf(shared, c), 32);
      size_t both = std::min(mine.size(), theirs.size());
      if (mine.substr(0, both) == theirs.substr(0, both)) return true;
    }
  }
  return false;
}

// " 0 2", or " none".
std::string ClusterList(const std::vector<int>& clusters) {
  std::string list;
  for (int c : clusters) list += " " + std::to_string(c);
  return clusters.empty() ? " none" : list;
}

// What "MEMO: clusters 0 -> 0 2" says a CHANGE did: the file's entry named
// those clusters before and names these after. Empty when it changed none.
std::string ClustersMoved(const Step& step) {
  if (step.word != "change" || step.text.empty()) return "";
  std::vector<int> was = SlotsNamed(step.before, step.names[0]);
  std::vector<int> is = SlotsNamed(step.after, step.names[0]);
  if (was.empty() || is.empty()) return "";
  std::vector<int> before = ClustersOf(step.before[was[0]]), after = ClustersOf(step.after[is[0]]);
  if (before == after) return "";
  return kMark + " " + step.names[0] + ": clusters" + ClusterList(before) + " ->" +
         ClusterList(after);
}

// The notes the disk before and after a step calls for, by the rules above.
std::vector<std::string> NotesDue(const Step& step) {
  std::vector<std::string> due;
  const Sectors &was = step.before, &is = step.after;
  if (!ClustersMoved(step).empty()) due.push_back(ClustersMoved(step));
  for (int i = 0; i < 16 && MakesAFile(step); ++i)
    if (IsDeletedFile(was[i]) && NameOf(is[i]) != NameOf(was[i]))
      due.push_back(kMark + " " + NameOf(was[i]) +
                    "'s entry is gone: UNERASE can no longer find it");
  for (int k = 0; k < 16 && MakesAFile(step); ++k) {
    if (is[k] == was[k] || is[k] == "@" + was[k].substr(1)) continue;  // not the new file
    for (int c : ClustersOf(is[k]))
      for (int d = 0; d < 16; ++d)
        if (d != k && c < 48 && is[d] == was[d] && IsDeletedFile(is[d]) && PlaceOf(is[d], c) >= 0)
          due.push_back(kMark + " cluster " + std::to_string(c) + " was deleted " + NameOf(is[d]) +
                        "'s: its text there is now " + NameOf(is[k]) + "'s");
  }
  for (int u = 0; u < 16 && (step.word == "unerase" || step.word == "ren"); ++u) {
    if (IsLive(was[u]) || !IsLive(is[u])) continue;
    std::vector<int> clusters = ClustersOf(is[u]);
    for (size_t j = 0; j < clusters.size(); ++j) {
      int c = clusters[j], o = 0;
      if (PlaceOf(is[u], c) < 0 ||
          std::find(clusters.begin(), clusters.begin() + j, c) != clusters.begin() + j)
        continue;
      while (o < 16 && (o == u || !IsLive(is[o]) || PlaceOf(is[o], c) < 0)) ++o;
      if (o < 16)
        due.push_back(kMark + " cluster " + std::to_string(c) + " is also " + NameOf(is[o]) +
                      "'s: TYPE " + NameOf(is[u]) + " shows " + NameOf(is[o]) + "'s text there");
    }
  }
  return due;
}

// Whether a note is true, counted by its kind in `counts`.
void CheckNote(const Step& step, const std::string& note, std::map<std::string, int>& counts) {
  std::vector<std::string> m;
  bool is_true = false;
  std::string kind;
  if (Fits(note, {kMark + " ", "'s entry is gone: UNERASE can no longer find it"}, m)) {
    kind = "entry gone", is_true = EntryGoneIsTrue(step, m[0]);
  } else if (Fits(note, {kMark + " cluster ", " was deleted ", "'s: its text there is now ", "'s"},
                  m)) {
    kind = "cluster taken", is_true = ClusterTakenIsTrue(step, NumberIn(m[0]), m[1], m[2]);
  } else if (Fits(note, {kMark + " cluster ", " is also ", "'s: TYPE ", " shows ", "'s text there"},
                  m)) {
    kind = "cluster shared";
    is_true = m[1] == m[3] && ClusterSharedIsTrue(step, NumberIn(m[0]), m[1], m[2]);
  } else if (Fits(note, {kMark + " ", ": clusters ", " -> ", ""}, m)) {
    kind = "clusters moved", is_true = note == ClustersMoved(step);
  }
  EXPECT_FALSE(kind.empty()) << "a line the trace has no place for: " << note;
  EXPECT_TRUE(is_true) << note;
  ++counts[kind];
}

// ---- Every line under a command --------------------------------------------------------

// "» B -> A  slot ..." or "» B -> A  cluster ...", of sectors of 16
// characters of one byte each, as every session here has.
bool IsSectorLine(const std::string& line) {
  return line.size() > 41 && line.compare(0, 3, kMark + " ") == 0 &&
         line.compare(19, 4, " -> ") == 0 && line.compare(39, 2, "  ") == 0 &&
         (line.compare(41, 5, "slot ") == 0 || line.compare(41, 8, "cluster ") == 0);
}

// A table line's numbers, gathered over the lines that go on under it, and
// checked at the one that ends with what they now are.
struct TableRun {
  std::string numbers;
  bool open = false;
};

bool TakeTableLine(const Step& step, const std::string& line, TableRun& run) {
  const std::string one = kMark + " table: cluster ", many = kMark + " table: clusters ";
  const std::string under = kMark + std::string(17, ' ');
  std::string rest;
  if (line.rfind(one, 0) == 0 || line.rfind(many, 0) == 0)
    rest = line.substr(line.rfind(many, 0) == 0 ? many.size() : one.size()), run.open = true;
  else if (run.open && line.rfind(under, 0) == 0)
    rest = line.substr(under.size());
  else
    return false;
  for (const char* end : {" now used", " now free"}) {
    if (!rest.ends_with(end)) continue;
    CheckTable(step, run.numbers + " " + rest.substr(0, rest.size() - 9), end[5] == 'u');
    run = TableRun{};
    return true;
  }
  run.numbers += " " + rest;
  return true;
}

void CheckStep(const Step& step, std::map<std::string, int>& counts) {
  std::vector<bool> lined(112, false);
  std::vector<std::string> notes;
  TableRun table;
  for (const std::string& line : step.trace) {
    EXPECT_LE(Columns(line), 80) << line;
    if (TakeTableLine(step, line, table)) continue;
    if (IsSectorLine(line)) {
      int n = CheckSectorLine(step, line, counts);
      if (n >= 0) lined[n] = true;
      continue;
    }
    notes.push_back(line);
    CheckNote(step, line, counts);
  }
  EXPECT_FALSE(table.open) << "a table line with no end";
  for (int n = 0; n < 112; ++n)
    EXPECT_EQ(lined[n], step.before[n] != step.after[n]) << "sector " << n;
  EXPECT_LE(notes.size(), 3u);
  if (notes.size() == 3) {
    ++counts["commands with three notes"];
    return;  // the most there may be: others may be left out
  }
  for (const std::string& due : NotesDue(step))
    EXPECT_NE(std::find(notes.begin(), notes.end(), due), notes.end()) << "missing: " << due;
}

void CheckSession(unsigned seed, std::map<std::string, int>& counts) {
  Session session = AnySession(seed);
  std::string typed = kSave + "\n";
  for (const std::string& command : session.commands) typed += command + "\n" + kSave + "\n";
  TempFolder folder;
  if (!session.image.empty()) WriteHostFile(folder / "DISK.TXT", session.image);
  Result run = RunTavin(folder.path, typed, nullptr, {"--trace"});
  EXPECT_TRUE(run.exited(0)) << run.errors;
  for (const Step& step : StepsOf(session.commands, run.output)) {
    SCOPED_TRACE(step.word + (step.names.empty() ? "" : " " + step.names[0]) +
                 "\n  before: " + OneLine(step.before) + "\n  after:  " + OneLine(step.after));
    CheckStep(step, counts);
  }
}

class TraceClaims : public testing::TestWithParam<int> {};

// Sessions seed, seed + 10, seed + 20, ... up to 3,000 in all shards.
TEST_P(TraceClaims, AreTrueOfTheDiskTheSessionHolds) {
  std::map<std::string, int> counts;
  for (int seed = GetParam(); seed < kSessions && !HasFailure(); seed += kShards) {
    SCOPED_TRACE("session " + std::to_string(seed));
    CheckSession(seed, counts);
  }
  // Every kind of note, and every name of a change, was met often enough to
  // be tested.
  for (const char* kind : {"entry gone", "cluster taken", "cluster shared", "clusters moved"})
    EXPECT_GE(counts[kind], 20) << kind;
  for (const char* label :
       {"created", "created, hidden", "deleted, text kept", "deleted", "undeleted", "renamed",
        "renamed and undeleted", "hidden", "length changed", "clusters changed"})
    EXPECT_GE(counts["called " + std::string(label)], 1) << label;
  for (const auto& [kind, count] : counts) std::printf("%s: %d\n", kind.c_str(), count);
}

INSTANTIATE_TEST_SUITE_P(Shards, TraceClaims, testing::Range(0, kShards),
                         [](const testing::TestParamInfo<int>& info) {
                           return "sessions_from_" + std::to_string(info.param);
                         });

}  // namespace
