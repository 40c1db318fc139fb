// Choosing the questions of an exercise from the steps it kept: what TYPE
// shows of the file brought back, the step left out, XDIR after a step, the
// clusters the table holds free, and the steps refused.
#include "exercise/exercise_parts.h"
#include "shell/shell.h"

namespace tavin::exercises {

void MessagesOf(const Step& step, Lines* messages) {
  constexpr LineText kRequest = Cp866(kTextRequest);
  const Lines& printed = step.printed;
  messages->count = 0;
  for (int i = 0; i < printed.count; ++i) {
    if (Equal(printed.line[i], kRequest)) {
      ++i;  // and the echo of the text
      continue;
    }
    if (step.verb == Verb::kChange && i + 1 < printed.count && Equal(printed.line[i + 1], kRequest))
      continue;
    messages->line[messages->count++] = printed.line[i];
  }
}

bool Refused(const Step& step) {
  Lines messages;
  MessagesOf(step, &messages);
  return messages.count > 0;
}

OwnText HowMuchOwn(const Step& step) {
  const LineText& shown = step.type_shown.count > 0 ? step.type_shown.line[0] : LineText{};
  int own = 0, pieces = 0;
  for (int at = 0; at < step.own_text.length; at += kClusterLength, ++pieces)
    if (Equal(Part(shown, at + 1, kClusterLength), Part(step.own_text, at + 1, kClusterLength)))
      ++own;
  if (own == pieces) return OwnText::kAll;
  return own == 0 ? OwnText::kNone : OwnText::kPart;
}

namespace {

// Whether the table holds a cluster free below one in use: a hole a new file
// fills first.
bool HasHole(const ClusterTable& table) {
  bool free_seen = false;
  for (bool used : table.in_use) {
    if (!used) free_seen = true;
    if (used && free_seen) return true;
  }
  return false;
}

// ---- What the sheet shows, and what it must not answer ----------------------------

// Whether the sheet prints XDIR after step k: the setup's (k = 0), and the
// question on the step left out shows it before that step and after it.
bool ListingPrinted(int k) {
  int left = exercise.left_out;
  return k == 0 || (left != 0 && (k == left || k == left - 1));
}

// Whether XDIR after step k is one the sheet prints.
bool ListingGivenAway(int k) {
  for (int p = 0; p <= exercise.step_count; ++p)
    if (ListingPrinted(p) && SameLines(exercise.steps[k].listing, exercise.steps[p].listing))
      return true;
  return false;
}

// Whether the clusters the table holds free after step k can be read off
// the sheet: they are the ones no file in a listing it prints names, or the
// ones it prints as free after the step left out.
bool FreeGivenAway(int k) {
  const ClusterTable& table = exercise.steps[k].table;
  for (int p = 0; p <= exercise.step_count; ++p) {
    bool shown = exercise.evidence.table && p == exercise.left_out;
    bool same = true;
    for (int c = 0; c < kClusterCount; ++c) {
      bool read = shown ? exercise.steps[p].table.in_use[c] : exercise.steps[p].named[c];
      same = same && read == table.in_use[c];
    }
    if ((ListingPrinted(p) || shown) && same) return true;
  }
  return false;
}

// ---- The step left out --------------------------------------------------------------

// A step a question may leave out: a DEL, ERA, REN or COPY that printed
// nothing and changed what XDIR shows. Not an UNERASE, which leaves the disk
// a REN of the deleted entry to that name would leave, nor a REN that hides
// a file, which REN to any other "@" name would do as well.
bool MayLeaveOut(int k) {
  const Step& step = exercise.steps[k];
  bool verb = step.verb == Verb::kDelete || step.verb == Verb::kErase ||
              step.verb == Verb::kRename || step.verb == Verb::kCopy;
  return verb && step.printed.count == 0 && !SameLines(step.listing, exercise.steps[k - 1].listing);
}

// The last word of a command line: the name a COPY made.
LineText LastName(const LineText& line) {
  int start = line.length;
  while (start > 0 && line.chars[start - 1] != ' ') --start;
  return Part(line, start + 1, line.length - start);
}

// Whether what TYPE showed in `evidence` is what the TYPE question on the
// file brought back would answer.
bool TypeGivenAway(const Evidence& evidence) {
  const Step& back = exercise.steps[attempt.undelete_step];
  return attempt.undelete_step > 0 && back.brings_back &&
         SameLines(evidence.type_shown, back.type_shown);
}

// What the sheet shows of step k to decide it, into `evidence`: XDIR before
// and after alone when that does, else for a COPY what TYPE of the copy
// shows, for a DEL or ERA the table's free clusters (a REN to an "@" name
// lists the same, but keeps the clusters). False when nothing decides it.
bool FindEvidence(int k, Evidence* evidence) {
  const Step& step = exercise.steps[k];
  *evidence = Evidence{};
  if (Decides(k, *evidence)) return true;
  if (step.verb == Verb::kCopy) {
    evidence->type = true;
    evidence->name = LastName(step.command.line);
    return Decides(k, *evidence) && !TypeGivenAway(*evidence);
  }
  if (step.verb == Verb::kDelete || step.verb == Verb::kErase) {
    evidence->table = true;
    return Decides(k, *evidence);
  }
  return false;
}

// Drawn from `steps`, the first the sheet can decide, with its evidence; 0
// when none.
int FirstDecided(int* steps, int count, Evidence* evidence) {
  while (count > 0) {
    int drawn = Below(count);
    if (FindEvidence(steps[drawn], evidence)) return steps[drawn];
    steps[drawn] = steps[--count];
  }
  return 0;
}

// The step left out: one chosen to be, when the sheet can decide it; else
// any other it can.
int ChooseLeftOut() {
  int meant[kMaxSteps + 1], others[kMaxSteps + 1];
  int meant_count = 0, other_count = 0;
  for (int k = 1; k <= exercise.step_count; ++k) {
    if (!MayLeaveOut(k)) continue;
    if (exercise.steps[k].meant_as_other)
      meant[meant_count++] = k;
    else
      others[other_count++] = k;
  }
  Evidence evidence;
  int k = FirstDecided(meant, meant_count, &evidence);
  if (k == 0) k = FirstDecided(others, other_count, &evidence);
  exercise.evidence = evidence;
  return k;
}

// ---- The other questions -------------------------------------------------------------

int PickStep(const int* steps, int count) {
  return count == 0 ? 0 : steps[Below(count)];
}

void AddQuestion(Ask ask, int step) {
  if (exercise.question_count < kMaxQuestions)
    exercise.questions[exercise.question_count++] = Question{ask, step};
}

bool Asked(Ask ask, int step) {
  for (int i = 0; i < exercise.question_count; ++i)
    if (exercise.questions[i].ask == ask && exercise.questions[i].step == step) return true;
  return false;
}

// The step whose XDIR is asked: the UNERASE of the lesson, the new file that
// took the lower slot, or the last step; else any. None whose XDIR the sheet
// prints; 0 when every one is.
int ChooseListingStep(bool brought_back) {
  int n = exercise.step_count;
  int u = attempt.undelete_step, a = attempt.allocate_step;
  int candidates[kMaxSteps + 1];
  int count = 0;
  if (brought_back && !ListingGivenAway(u)) candidates[count++] = u;
  if (a > 0 && a <= n && !ListingGivenAway(a)) candidates[count++] = a;
  if (!ListingGivenAway(n)) candidates[count++] = n;
  if (count == 0)
    for (int k = 1; k <= n; ++k)
      if (!ListingGivenAway(k)) candidates[count++] = k;
  return PickStep(candidates, count);
}

// The step whose free clusters are asked: a REN that hid a file, else one
// whose table has a hole (not the listing's), else any. None whose free
// clusters the sheet shows; 0 when every one's are.
int ChooseFreeStep(int listing) {
  int n = exercise.step_count;
  int candidates[kMaxSteps + 1];
  int count = 0;
  for (int k = 1; k <= n; ++k)
    if (exercise.steps[k].verb == Verb::kHide && !Refused(exercise.steps[k]) && !FreeGivenAway(k))
      candidates[count++] = k;
  if (count == 0)
    for (int k = 1; k <= n; ++k)
      if (HasHole(exercise.steps[k].table) && k != listing && !FreeGivenAway(k))
        candidates[count++] = k;
  if (count == 0)
    for (int k = 1; k <= n; ++k)
      if (!FreeGivenAway(k)) candidates[count++] = k;
  return PickStep(candidates, count);
}

// One more question, on the last step: its free clusters or its XDIR,
// whichever is not asked and not shown; false when neither can be.
bool AddOnLastStep(bool free_first) {
  int n = exercise.step_count;
  bool free = !Asked(Ask::kFree, n) && !FreeGivenAway(n);
  bool listing = !Asked(Ask::kListing, n) && !ListingGivenAway(n);
  if (free && (free_first || !listing)) {
    AddQuestion(Ask::kFree, n);
  } else if (listing) {
    AddQuestion(Ask::kListing, n);
  }
  return free || listing;
}

// In the order of their steps; at one step, in the order asked.
void SortQuestions() {
  for (int i = 1; i < exercise.question_count; ++i)
    for (int k = i; k > 0 && exercise.questions[k].step < exercise.questions[k - 1].step; --k) {
      Question swap = exercise.questions[k];
      exercise.questions[k] = exercise.questions[k - 1];
      exercise.questions[k - 1] = swap;
    }
}

}  // namespace

// The questions: what TYPE shows of the target after its UNERASE, the step
// left out, XDIR after a step, the free clusters where the table has a hole,
// and the messages; at level 2 now and then a sixth, at level 3 always, on
// the last step. Level 1 asks three: the step left out, what TYPE shows, and
// XDIR or the free clusters after a step. In the order of their steps, the
// messages last.
bool ChooseQuestions() {
  exercise.question_count = 0;
  exercise.left_out = ChooseLeftOut();
  int u = attempt.undelete_step;
  bool brought_back = u > 0 && exercise.steps[u].brings_back;
  int listing = ChooseListingStep(brought_back);
  int free = ChooseFreeStep(listing);
  bool full = exercise.left_out > 0 && brought_back && listing > 0 && free > 0;
  if (exercise.level == 1) {
    if (Chance(50))
      AddQuestion(Ask::kListing, listing);
    else
      AddQuestion(Ask::kFree, free);
  } else {
    if (listing > 0) AddQuestion(Ask::kListing, listing);
    if (free > 0) AddQuestion(Ask::kFree, free);
  }
  if (brought_back) AddQuestion(Ask::kType, u);
  if (exercise.left_out > 0) AddQuestion(Ask::kCommand, exercise.left_out);
  if (exercise.level == 3)
    full = AddOnLastStep(true) && full;
  else if (exercise.level == 2 && Chance(50))
    AddOnLastStep(Chance(50));
  SortQuestions();
  if (exercise.level > 1) AddQuestion(Ask::kMessages, 0);
  return full;
}

}  // namespace tavin::exercises
