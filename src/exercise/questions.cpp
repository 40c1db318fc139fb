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

// A step a question may leave out: a DEL, ERA, REN, COPY or UNERASE that did
// something XDIR shows, and printed nothing. The REN that hides a file is not
// one: XDIR shows it as a DEL.
bool MayLeaveOut(int k) {
  const Step& step = exercise.steps[k];
  bool verb = step.verb == Verb::kDelete || step.verb == Verb::kErase ||
              step.verb == Verb::kRename || step.verb == Verb::kCopy ||
              step.verb == Verb::kUndelete;
  return verb && k != attempt.undelete_step && !Refused(step) &&
         !SameLines(step.listing, exercise.steps[k - 1].listing);
}

int PickStep(const int* steps, int count) {
  return count == 0 ? 0 : steps[Below(count)];
}

// Whether XDIR after step k is one the left-out question shows: after the
// step left out, or before it.
bool ShownByLeftOut(int k) {
  int left = exercise.left_out;
  return left != 0 && (k == left || k == left - 1);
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

// The step left out: one chosen to be, when it may be; else any that may.
int ChooseLeftOut() {
  int candidates[kMaxSteps + 1];
  int count = 0;
  for (int k = 1; k <= exercise.step_count; ++k)
    if (MayLeaveOut(k) && exercise.steps[k].meant_as_other) candidates[count++] = k;
  if (count == 0)
    for (int k = 1; k <= exercise.step_count; ++k)
      if (MayLeaveOut(k)) candidates[count++] = k;
  return PickStep(candidates, count);
}

// The step whose XDIR is asked: the UNERASE of the lesson, the new file that
// took the lower slot, or the last step, none of them shown by the left-out
// question; else any not shown.
int ChooseListingStep(bool brought_back) {
  int n = exercise.step_count;
  int u = attempt.undelete_step;
  int candidates[kMaxSteps + 1];
  int count = 0;
  if (brought_back && !ShownByLeftOut(u)) candidates[count++] = u;
  if (attempt.allocate_step > 0 && attempt.allocate_step <= n &&
      !ShownByLeftOut(attempt.allocate_step))
    candidates[count++] = attempt.allocate_step;
  if (!ShownByLeftOut(n)) candidates[count++] = n;
  if (count == 0)
    for (int k = 1; k <= n; ++k)
      if (!ShownByLeftOut(k)) candidates[count++] = k;
  return PickStep(candidates, count);
}

// The step whose free clusters are asked: a REN that hid a file, else one
// whose table has a hole (not the listing's), else the last.
int ChooseFreeStep(int listing) {
  int n = exercise.step_count;
  int candidates[kMaxSteps + 1];
  int count = 0;
  for (int k = 1; k <= n; ++k)
    if (exercise.steps[k].verb == Verb::kHide && !Refused(exercise.steps[k]))
      candidates[count++] = k;
  if (count == 0)
    for (int k = 1; k <= n; ++k)
      if (HasHole(exercise.steps[k].table) && k != listing) candidates[count++] = k;
  return count > 0 ? PickStep(candidates, count) : n;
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
// left out, XDIR after a step that shows something (not next to the step
// left out, whose XDIR before and after the question shows), the free
// clusters where the table has a hole, and the messages; now and then a
// sixth on the last step. In the order of their steps, the messages last.
void ChooseQuestions() {
  int n = exercise.step_count;
  exercise.left_out = ChooseLeftOut();
  int u = attempt.undelete_step;
  bool brought_back = u > 0 && exercise.steps[u].brings_back;
  int listing = ChooseListingStep(brought_back);
  int free = ChooseFreeStep(listing);
  if (listing > 0) AddQuestion(Ask::kListing, listing);
  AddQuestion(Ask::kFree, free);
  if (brought_back) AddQuestion(Ask::kType, u);
  if (exercise.left_out > 0) AddQuestion(Ask::kCommand, exercise.left_out);
  if (Chance(50)) {
    if (Chance(50) && !Asked(Ask::kFree, n))
      AddQuestion(Ask::kFree, n);
    else if (!ShownByLeftOut(n) && !Asked(Ask::kListing, n))
      AddQuestion(Ask::kListing, n);
  }
  SortQuestions();
  AddQuestion(Ask::kMessages, 0);
}

}  // namespace tavin::exercises
