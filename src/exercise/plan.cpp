// The exercise layer's generator and plan. From a seed come a setup (3 to 5
// files, or 14 or 15 for a nearly full directory) and a history that follows
// a plan with a lesson in it: two files deleted, the one in the lower slot
// taken by a new file that needs more clusters than it had, so that the
// other file's clusters are partly taken too; then that other file
// undeleted. Each step is chosen from the disk as it stands and run through
// the shell (steps.cpp, run.cpp). An attempt whose history lost the lesson
// (nothing brought back, nothing refused) is made again from the blank disk,
// with the numbers that follow.
#include <stddef.h>  // first: some C libraries' sys/random.h needs its size_t
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "exercise/exercise.h"
#include "exercise/exercise_parts.h"

namespace tavin {

namespace exercises {

// Everything in these is zero at first, so they are made at compile time, in
// memory no session touches unless it makes an exercise.
constinit Exercise exercise;
constinit Attempt attempt;

// ---- The generator -----------------------------------------------------------
//
// SplitMix64, in fixed-width unsigned arithmetic alone: a seed gives the same
// numbers on every machine, compiler and build. The standard library's
// distributions are not used, since they differ between libraries.

namespace {
std::uint64_t random_state = 0;
}  // namespace

std::uint32_t NextRandom() {
  random_state += 0x9E3779B97F4A7C15u;
  std::uint64_t z = random_state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// The high half of a product: one draw for every n.
int Below(int n) {
  return static_cast<int>((std::uint64_t{NextRandom()} * static_cast<std::uint32_t>(n)) >> 32);
}

bool Chance(int percent) {
  return Below(100) < percent;
}

namespace {

// ---- The plan --------------------------------------------------------------------

enum class Move {
  kBefore,   // before the deletions: CREATE, COPY, REN or CHANGE of another file
  kQuiet,    // between the deletions and the UNERASE: a REN or a refusal, which allocate nothing
  kAfter,    // after the UNERASE: any command
  kRefusal,  // a command refused with a message
  kOther,    // a REN or COPY, for a question to leave out
  kFill,     // CREATE into the last free slot of a nearly full directory
  kFull,     // CREATE or COPY refused for a full directory or a full disk
  kDeleteLower,
  kDeleteTarget,
  kAllocate,  // a new file in the lower slot, its clusters the lowest free
  kUndeleteTarget,
};

constexpr int kMaxPlan = 20;
struct Plan {
  Move moves[kMaxPlan];
  int count = 0;
};

void Add(Plan& plan, Move move) {
  if (plan.count < kMaxPlan) plan.moves[plan.count++] = move;
}

void Insert(Plan& plan, int at, Move move) {
  if (plan.count == kMaxPlan) return;
  for (int i = plan.count; i > at; --i) plan.moves[i] = plan.moves[i - 1];
  plan.moves[at] = move;
  ++plan.count;
}

bool Has(const Plan& plan, Move move) {
  for (int i = 0; i < plan.count; ++i)
    if (plan.moves[i] == move) return true;
  return false;
}

// Drops the last move of kind `move`; false when there is none.
bool DropLast(Plan& plan, Move move) {
  for (int i = plan.count - 1; i >= 0; --i) {
    if (plan.moves[i] != move) continue;
    for (int k = i; k + 1 < plan.count; ++k) plan.moves[k] = plan.moves[k + 1];
    --plan.count;
    return true;
  }
  return false;
}

// How many clusters the new file of the lesson takes: as many as the lower
// file had (the target keeps all its text), more (it keeps part), or as many
// as both (it keeps none), as far as 3 allows.
int AllocateClusters(int lower_clusters, int target_clusters) {
  int choices[3];
  int count = 0;
  choices[count++] = lower_clusters;
  if (lower_clusters + 1 <= kClustersPerFile && target_clusters >= 2)
    choices[count++] = lower_clusters + 1;
  if (lower_clusters + target_clusters <= kClustersPerFile)
    choices[count++] = lower_clusters + target_clusters;
  int draw = Below(100);
  // Keeping part or none teaches more than keeping all.
  if (count == 1 || draw < 20) return choices[0];
  return choices[1 + Below(count - 1)];
}

// ---- The moves, each taken as a step ------------------------------------------------

bool TakeBefore() {
  int draw = Below(100);
  if (attempt.full) return draw < 45 ? TakeRename() : TakeChange();
  if (draw < 30) return TakeCreate(SomeClusters());
  if (draw < 55) return TakeCopy();
  if (draw < 75) return TakeRename();
  return TakeChange();
}

bool TakeAfter() {
  int draw = Below(100);
  if (draw < 15) return TakeCreate(SomeClusters());
  if (draw < 27) return TakeCopy();
  if (draw < 39) return TakeRename();
  if (draw < 53) return TakeChange();
  if (draw < 69) {
    int slot = SomeLiveSlot();
    return slot < 0 ? TakeRefusal() : TakeDelete(slot);
  }
  if (draw < 77) return TakeSomeUndelete();
  if (draw < 83) return TakeHide();
  return TakeRefusal();
}

bool TakeOther() {
  int step = exercise.step_count + 1;
  bool copy = !attempt.in_window && !attempt.full && Chance(50);
  bool taken = copy ? TakeCopy() : TakeRename();
  if (taken && exercise.step_count == step) exercise.steps[step].meant_as_other = true;
  return taken;
}

// On a full disk a CREATE of three clusters finds no room; a COPY of a file
// of three is refused the same way.
bool TakeFull() {
  if (!attempt.full_disk && Chance(50)) return TakeCopy();
  return TakeCreate(attempt.full_disk ? kClustersPerFile : SomeClusters());
}

// The new file of the lesson: a CREATE, or now and then a COPY of a file of
// as many clusters.
bool TakeAllocate() {
  int lower = ClusterCount(attempt.lower), target = ClusterCount(attempt.target);
  int clusters = AllocateClusters(lower, target);
  int sources[kDirectoryEntries];
  int count = 0;
  for (int i = 0; i < kDirectoryEntries; ++i)
    if (IsLive(i) && ClusterCount(i) == clusters) sources[count++] = i;
  attempt.allocate_step = exercise.step_count + 1;
  LineText name = FreshName(true);
  if (name.length == 0) return TakeRefusal();
  if (count > 0 && Chance(35))
    return TakeStep(InputLine("COPY ", NameOf(sources[Below(count)]), name), Verb::kCopy);
  return TakeStep(WithText(InputLine("CREATE ", name), FreshText(clusters)), Verb::kCreate);
}

bool TakeMove(Move move) {
  switch (move) {
    case Move::kBefore:
      return TakeBefore();
    case Move::kQuiet:
      return Chance(50) ? TakeRename() : TakeRefusal();
    case Move::kAfter:
      return TakeAfter();
    case Move::kRefusal:
      return TakeRefusal();
    case Move::kOther:
      return TakeOther();
    case Move::kFill:
      return TakeCreate(attempt.full_disk ? kClustersPerFile : SomeClusters());
    case Move::kFull:
      return TakeFull();
    case Move::kDeleteLower:
      attempt.in_window = true;
      return TakeDelete(attempt.lower);
    case Move::kDeleteTarget:
      attempt.target_name = NameOf(attempt.target);
      attempt.in_window = true;
      return TakeDelete(attempt.target);
    case Move::kAllocate:
      return TakeAllocate();
    case Move::kUndeleteTarget:
      attempt.in_window = false;
      attempt.spare_lesson = false;
      return TakeUndelete(attempt.target, attempt.target_name);
  }
  return false;
}

// The plan of a history: the lesson's moves in their order, fillers before,
// between (quiet ones) and after them, one refusal at least and one step for
// the left-out question.
Plan MakePlan(int setup_files) {
  Plan plan;
  if (attempt.full) {
    for (int files = setup_files; files < kDirectoryEntries; ++files) Add(plan, Move::kFill);
    Add(plan, Move::kFull);
  }
  for (int n = Below(3); n > 0; --n) Add(plan, Move::kBefore);
  bool lower_first = Chance(50);
  Add(plan, lower_first ? Move::kDeleteLower : Move::kDeleteTarget);
  if (Chance(25)) Add(plan, Move::kQuiet);
  Add(plan, lower_first ? Move::kDeleteTarget : Move::kDeleteLower);
  if (Chance(85)) {
    if (Chance(25)) Add(plan, Move::kQuiet);
    Add(plan, Move::kAllocate);
  }
  if (Chance(25)) Add(plan, Move::kQuiet);
  Add(plan, Move::kUndeleteTarget);
  for (int n = (attempt.full ? 0 : 1) + Below(3); n > 0; --n) Add(plan, Move::kAfter);
  if (!Has(plan, Move::kFull)) Insert(plan, Below(plan.count + 1), Move::kRefusal);
  Insert(plan, Below(plan.count + 1), Move::kOther);
  while (plan.count > kMaxSteps)
    if (!DropLast(plan, Move::kAfter) && !DropLast(plan, Move::kBefore))
      DropLast(plan, Move::kQuiet);
  return plan;
}

// ---- The setup and the attempts --------------------------------------------------

// The setup: 3 to 5 files (14 or 15 for a nearly full directory), each made
// by CREATE or by a COPY of one before it, the lesson's two among them.
bool MakeSetup() {
  int files = attempt.full ? 14 + Below(2) : 3 + Below(3);
  attempt.target = 1 + Below(files - 1);
  attempt.lower = Below(attempt.target);
  // The lower file's clusters and the target's: mostly 1 and 2, so that the
  // new file can take all, part or none of the target's. On a full disk 2
  // and 3, the others 3: with the directory filled the disk has 1 free.
  constexpr int kPairs[][2] = {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2},
                               {1, 3}, {1, 3}, {2, 1}, {2, 1}, {1, 1}, {2, 2}};
  constexpr int kFullDiskPair[2] = {2, 3};
  const int* pair =
      attempt.full_disk ? kFullDiskPair : kPairs[Below(sizeof kPairs / sizeof kPairs[0])];
  int clusters[kDirectoryEntries];
  for (int i = 0; i < files; ++i) {
    CommandInput command;
    bool lesson = i == attempt.lower || i == attempt.target;
    bool copy = !lesson && i > 0 && (attempt.full ? i >= 2 && Chance(75) : Chance(25));
    int source = copy ? Below(i) : -1;
    if (attempt.full_disk && copy && clusters[source] != kClustersPerFile) copy = false;
    LineText name = FreshName(true);
    if (copy) {
      clusters[i] = clusters[source];
      command = InputLine("COPY ", NameOf(source), name);
    } else {
      int others = attempt.full_disk ? kClustersPerFile : SomeClusters();
      clusters[i] = i == attempt.lower ? pair[0] : (i == attempt.target ? pair[1] : others);
      command = WithText(InputLine("CREATE ", name), FreshText(clusters[i]));
    }
    if (!AddSetup(command)) return false;
  }
  return true;
}

// Makes the exercise from the blank disk, with the numbers that follow;
// false when its history has no lesson in it.
bool TryAttempt() {
  exercise.setup_count = 0;
  exercise.step_count = 0;
  exercise.question_count = 0;
  exercise.left_out = 0;
  attempt = Attempt{};
  attempt.spare_lesson = true;
  attempt.full = Chance(25);
  attempt.full_disk = attempt.full && Chance(40);
  FormatDisk();
  if (!MakeSetup()) return false;
  Step& start = exercise.steps[0];
  start = Step{};
  Run(InputLine("XDIR", LineText{}), &start.listing);
  start.table = ReadClusterTable();
  Plan plan = MakePlan(exercise.setup_count);
  for (int i = 0; i < plan.count; ++i)
    if (!TakeMove(plan.moves[i])) return false;
  int u = attempt.undelete_step;
  bool brought_back =
      u > 0 && exercise.steps[u].brings_back && exercise.steps[u].back_slot == attempt.target;
  bool refused = false;
  for (int k = 1; k <= exercise.step_count; ++k) refused = refused || Refused(exercise.steps[k]);
  if (!brought_back || !refused || exercise.step_count < kMinSteps) return false;
  ChooseQuestions();
  return exercise.left_out > 0;
}

// A seed whose attempts all fail is kept to its last one: the questions are
// then those it has the steps for.
constexpr int kMaxAttempts = 1000;

// For DrawSeed: the generator begun from the clock.
void SeedFromClock() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  random_state = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                 static_cast<std::uint64_t>(now.tv_nsec) + static_cast<std::uint64_t>(getpid());
}

}  // namespace

void MakeExercise(std::uint32_t seed) {
  exercise.seed = seed;
  random_state = seed;
  for (int i = 0; i < kMaxAttempts; ++i)
    if (TryAttempt()) return;
  if (exercise.question_count == 0) ChooseQuestions();
}

}  // namespace exercises

std::uint32_t DrawSeed() {
  std::uint32_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed))
    return seed;
  exercises::SeedFromClock();
  return exercises::NextRandom();
}

}  // namespace tavin
