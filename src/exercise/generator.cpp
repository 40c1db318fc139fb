// The exercise layer's generator. From a seed and a level come a setup (3 to
// 5 files, or 14 or 15 for a nearly full directory) and a history that
// follows the level's plan (plan.cpp), each step chosen from the disk as it
// stands and run through the shell (steps.cpp, run.cpp). An attempt whose
// history lost its lesson (nothing brought back, nothing refused), or that
// gives no questions the sheet decides, is made again from the blank disk,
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

// ---- The setup and the attempts --------------------------------------------------

// The lower file's clusters and the target's. At level 2 mostly 1 and 2, so
// that the new file can take all, part or none of the target's; on a full
// disk 2 and 3, the others 3: with the directory filled the disk has 1 free.
// Level 1 has pairs whose new file can take all of the target's or none, and
// level 3 pairs where it can take part.
constexpr int kPairs[][2] = {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2},
                             {1, 3}, {1, 3}, {2, 1}, {2, 1}, {1, 1}, {2, 2}};
constexpr int kFullDiskPair[2] = {2, 3};
constexpr int kFirstPairs[][2] = {{1, 1}, {1, 2}, {2, 1}};
constexpr int kThirdPairs[][2] = {{1, 2}, {1, 2}, {1, 3}, {2, 2}};

const int* LessonPair() {
  if (exercise.level == 1) return kFirstPairs[Below(3)];
  if (exercise.level == 3) return kThirdPairs[Below(4)];
  return attempt.full_disk ? kFullDiskPair : kPairs[Below(sizeof kPairs / sizeof kPairs[0])];
}

// The setup: 3 to 5 files (level 1: 3 or 4, level 3: 4 or 5, and 14 or 15
// for a nearly full directory), each made by CREATE or by a COPY of one
// before it, the lesson's two among them.
bool MakeSetup() {
  int files = exercise.level == 1   ? 3 + Below(2)
              : exercise.level == 3 ? 4 + Below(2)
              : attempt.full        ? 14 + Below(2)
                                    : 3 + Below(3);
  attempt.target = 1 + Below(files - 1);
  attempt.lower = Below(attempt.target);
  const int* pair = LessonPair();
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

// Whether the history keeps its level's lesson: the target brought back by
// the UNERASE the TYPE question asks of, a refusal (levels 2 and 3), as many
// steps as the level has, and at level 1 all of the target's text back or
// none, nothing else brought back; at level 3 part, and a file hidden.
bool KeepsLesson() {
  int n = exercise.step_count;
  int u = attempt.undelete_step;
  if (u == 0 || !exercise.steps[u].brings_back || exercise.steps[u].back_slot != attempt.target)
    return false;
  bool refused = false, hidden = false, other_back = false;
  for (int k = 1; k <= n; ++k) {
    const Step& step = exercise.steps[k];
    refused = refused || Refused(step);
    hidden = hidden || (step.verb == Verb::kHide && !Refused(step));
    other_back = other_back || (k != u && step.brings_back);
  }
  OwnText kept = HowMuchOwn(exercise.steps[u]);
  switch (exercise.level) {
    case 1:
      return n >= kMinSteps && n <= 6 && kept != OwnText::kPart && !other_back;
    case 3:
      return n >= kMaxSteps - 1 && refused && hidden && kept == OwnText::kPart;
    default:
      return n >= kMinSteps && refused;
  }
}

// Makes the exercise from the blank disk, with the numbers that follow;
// false when its history has no lesson in it or no questions can be asked of
// it that the sheet decides.
bool TryAttempt() {
  exercise.setup_count = 0;
  exercise.step_count = 0;
  exercise.question_count = 0;
  exercise.left_out = 0;
  exercise.evidence = Evidence{};
  attempt = Attempt{};
  attempt.spare_lesson = true;
  attempt.full = exercise.level == 2 && Chance(25);
  attempt.full_disk = attempt.full && Chance(40);
  FormatDisk();
  if (!MakeSetup()) return false;
  Step& start = exercise.steps[0];
  start = Step{};
  KeepWhatStepLeft(start);
  return TakeHistory() && KeepsLesson() && ChooseQuestions();
}

// A seed whose attempts all fail is kept to its last one: the questions are
// then those it has the steps for, each one the sheet decides.
constexpr int kMaxAttempts = 1000;

// For DrawSeed: the generator begun from the clock.
void SeedFromClock() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  random_state = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                 static_cast<std::uint64_t>(now.tv_nsec) + static_cast<std::uint64_t>(getpid());
}

}  // namespace

void MakeExercise(std::uint32_t seed, int level) {
  exercise.seed = seed;
  exercise.level = level;
  // Level 2's numbers are the seed's own, as they were before there were
  // levels, so that a sheet handed out then is made again the same; the
  // others have streams of their own.
  random_state = seed;
  if (level != 2) random_state += static_cast<std::uint64_t>(level) << 32;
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
