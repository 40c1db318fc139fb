// The plan of an exercise's history, at each level: the lesson's moves in
// their order (two files deleted, the one in the lower slot taken by a new
// file, the other brought back by UNERASE), with fillers before, between and
// after them, a refusal and a step for the question that leaves one out. Each
// move is taken as a step chosen from the disk as it stands (steps.cpp).
//
//   level 1   4 to 6 steps; the new file takes as many clusters as the lower
//             file had or as both had, so UNERASE brings back all of the
//             other's text or none; no file is hidden, nothing else undeleted
//   level 2   4 to 12 steps, now and then on a nearly full directory or disk;
//             the file brought back keeps all, part or none of its text
//   level 3   11 or 12 steps; the file brought back keeps part of its text,
//             and a REN to a name that begins with "@" hides another
#include "exercise/exercise_parts.h"

namespace tavin::exercises {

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
  kHide,  // a REN to a name that begins with "@"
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
// as both (it keeps none), as far as 3 allows. Level 1 keeps all or none,
// level 3 part.
int AllocateClusters(int lower_clusters, int target_clusters) {
  bool part = lower_clusters + 1 <= kClustersPerFile && target_clusters >= 2;
  bool none = lower_clusters + target_clusters <= kClustersPerFile;
  if (exercise.level == 3 && part) return lower_clusters + 1;
  if (exercise.level == 1)
    return none && Chance(50) ? lower_clusters + target_clusters : lower_clusters;
  int choices[3];
  int count = 0;
  choices[count++] = lower_clusters;
  if (part) choices[count++] = lower_clusters + 1;
  if (none) choices[count++] = lower_clusters + target_clusters;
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

// After the UNERASE at level 1: no UNERASE and no file hidden.
bool TakeSimpleAfter() {
  int draw = Below(100);
  if (draw < 20) return TakeCreate(SomeClusters());
  if (draw < 35) return TakeCopy();
  if (draw < 50) return TakeRename();
  if (draw < 65) return TakeChange();
  if (draw < 85) {
    int slot = SomeLiveSlot();
    return slot < 0 ? TakeRefusal() : TakeDelete(slot);
  }
  return TakeRefusal();
}

bool TakeAfter() {
  if (exercise.level == 1) return TakeSimpleAfter();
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
    case Move::kHide:
      return TakeHide();
    case Move::kUndeleteTarget:
      attempt.in_window = false;
      attempt.spare_lesson = false;
      return TakeUndelete(attempt.target, attempt.target_name);
  }
  return false;
}

// The lesson's deletions and what comes between them and the UNERASE:
// quiet moves now and then (`quiet` in 100), the new file unless `allocate`
// is false.
void AddLesson(Plan& plan, int quiet, bool allocate) {
  bool lower_first = Chance(50);
  Add(plan, lower_first ? Move::kDeleteLower : Move::kDeleteTarget);
  if (Chance(quiet)) Add(plan, Move::kQuiet);
  Add(plan, lower_first ? Move::kDeleteTarget : Move::kDeleteLower);
  if (allocate) {
    if (Chance(quiet)) Add(plan, Move::kQuiet);
    Add(plan, Move::kAllocate);
  }
  if (Chance(quiet)) Add(plan, Move::kQuiet);
  Add(plan, Move::kUndeleteTarget);
}

void KeepTo(Plan& plan, int most) {
  while (plan.count > most)
    if (!DropLast(plan, Move::kAfter) && !DropLast(plan, Move::kBefore))
      DropLast(plan, Move::kQuiet);
}

// Level 1: the lesson without quiet moves, now and then without the new
// file; one more step after it now and then, and the step to leave out.
Plan MakeFirstPlan() {
  Plan plan;
  AddLesson(plan, 0, Chance(80));
  if (Chance(50)) Add(plan, Move::kAfter);
  Insert(plan, Below(plan.count + 1), Move::kOther);
  return plan;
}

// Level 2: fillers before, between (quiet ones) and after the lesson, one
// refusal at least and one step to leave out.
Plan MakeSecondPlan(int setup_files) {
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
  KeepTo(plan, kMaxSteps);
  return plan;
}

// Level 3: the lesson with the new file and a quiet move between the
// deletions, a file hidden after the UNERASE, a refusal, the step to leave
// out, and fillers to 11 or 12 steps.
Plan MakeThirdPlan() {
  Plan plan;
  int steps = kMaxSteps - 1 + Below(2);
  for (int n = 1 + Below(2); n > 0; --n) Add(plan, Move::kBefore);
  AddLesson(plan, 50, true);
  Add(plan, Move::kHide);
  Insert(plan, Below(plan.count + 1), Move::kRefusal);
  Insert(plan, Below(plan.count + 1), Move::kOther);
  while (plan.count < steps) Add(plan, Move::kAfter);
  KeepTo(plan, steps);
  return plan;
}

}  // namespace

bool TakeHistory() {
  Plan plan = exercise.level == 1   ? MakeFirstPlan()
              : exercise.level == 3 ? MakeThirdPlan()
                                    : MakeSecondPlan(exercise.setup_count);
  for (int i = 0; i < plan.count; ++i)
    if (!TakeMove(plan.moves[i])) return false;
  return true;
}

}  // namespace tavin::exercises
