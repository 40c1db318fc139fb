// Running command lines on the disk in memory: each goes through the shell,
// on keys the console reads from memory, and what it printed is kept from
// what the console kept, with the XDIR and the cluster-use table it left.
// Every answer of an exercise is one of these outputs: nothing here works out
// what a command would do.
#include "console/console.h"
#include "exercise/exercise_parts.h"
#include "shell/shell.h"

namespace tavin::exercises {

CommandInput InputLine(const char* word, const LineText& name) {
  CommandInput input;
  input.line = Join(FromAscii(word), name);
  return input;
}

CommandInput InputLine(const char* word, const LineText& first, const LineText& second) {
  CommandInput input = InputLine(word, first);
  AppendChar(input.line, ' ');
  Append(input.line, second);
  return input;
}

CommandInput WithText(CommandInput input, const LineText& text) {
  input.text = text;
  input.has_text = true;
  return input;
}

bool SameLines(const Lines& a, const Lines& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i)
    if (!Equal(a.line[i], b.line[i])) return false;
  return true;
}

namespace {

// What the console kept in memory, cut at its line ends, each line taken back
// from the screen's UTF-8 into code page 866.
void TakeWritten(Lines* lines) {
  int length = 0;
  const unsigned char* bytes = ConsoleWritten(&length);
  lines->count = 0;
  int start = 0;
  for (int i = 0; i <= length; ++i) {
    if (i < length && bytes[i] != '\n') continue;
    if ((i < length || i > start) && lines->count < kMaxLines)
      lines->line[lines->count++] = Cp866FromUtf8(bytes + start, i - start);
    start = i + 1;
  }
}

// A name as typed: without the blanks that pad it.
LineText Typable(const NameText& padded) {
  return WithoutTrailingBlanks(Fit<kMaxText>(padded));
}

}  // namespace

bool Run(const CommandInput& input, Lines* printed) {
  unsigned char keys[kMaxText + 1];
  int count = 0;
  if (input.has_text) {
    for (int i = 0; i < input.text.length; ++i) keys[count++] = input.text.chars[i];
    keys[count++] = '\n';
  }
  ConsoleStartInMemory(keys, count);
  ExecuteCommand(input.line);
  bool all_taken = ConsoleInputLeft() == 0;
  TakeWritten(printed);
  return all_taken;
}

// ---- The disk as it stands, read through the file system ----------------------------

bool IsLive(int slot) {
  return IsLiveFile(EntryName(slot));
}

LineText NameOf(int slot) {
  return Typable(EntryName(slot));
}

LineText DeletedNameOf(int slot) {
  LineText name = NameOf(slot);
  if (name.length > 0) name.chars[0] = kFreeMark;
  return name;
}

int ClusterCount(int slot) {
  int count = 0;
  for (int j = 1; j <= kClustersPerFile; ++j)
    if (EntryCluster(slot, j) != -1) ++count;
  return count;
}

bool NameTaken(const LineText& name) {
  return FindFile(PadOrCut(Fit<kNameLength>(name), kNameLength), false) != -1;
}

int ClustersFor(int length) {
  return (length - 1) / kClusterLength + 1;
}

// ---- Setup and steps ------------------------------------------------------------------

namespace {

// The directory before a command, to tell what the command did.
struct Before {
  bool live[kDirectoryEntries];
  SectorText entry[kDirectoryEntries];
  FileText text[kDirectoryEntries];
};

Before ReadBefore() {
  Before before;
  for (int i = 0; i < kDirectoryEntries; ++i) {
    before.live[i] = IsLive(i);
    before.entry[i] = ReadDirEntry(i);
    before.text[i] = EntryText(i);
  }
  return before;
}

// What a command that may write texts (`writes`: a CREATE, COPY or CHANGE)
// left in each slot: a file it made, or a live file whose text it changed,
// has that text as its own; a file that went from live to not keeps the name
// it had, for an UNERASE to use.
void NoteChanges(const Before& before, bool writes) {
  for (int i = 0; i < kDirectoryEntries; ++i) {
    bool live = IsLive(i);
    if (before.live[i] && !live)
      attempt.deleted_name[i] = Typable(Fit<kNameLength>(before.entry[i]));
    if (!live) continue;
    FileText text = EntryText(i);
    if ((writes && !before.live[i]) || (before.live[i] && !Equal(text, before.text[i])))
      attempt.written_text[i] = text;
  }
}

// Whether the step made the deleted entry in slot i live again, as UNERASE
// does: its first character alone changed.
bool BroughtBack(const Before& before, int i) {
  SectorText now = ReadDirEntry(i);
  return !before.live[i] && IsLive(i) &&
         Equal(Part(now, 2, kSectorLength), Part(before.entry[i], 2, kSectorLength));
}

}  // namespace

bool AddSetup(const CommandInput& command) {
  if (exercise.setup_count == kMaxSetup) return false;
  exercise.setup[exercise.setup_count++] = command;
  Before before = ReadBefore();
  Lines printed;
  bool taken = Run(command, &printed);
  NoteChanges(before, true);
  return taken;
}

bool TakeStep(const CommandInput& command, Verb verb) {
  if (exercise.step_count == kMaxSteps) return false;
  Step& step = exercise.steps[++exercise.step_count];
  step = Step{};
  step.command = command;
  step.verb = verb;
  step.before = KeepFileSystemState();
  Before before = ReadBefore();
  if (!Run(command, &step.printed)) return false;
  NoteChanges(before, verb == Verb::kCreate || verb == Verb::kCopy || verb == Verb::kChange);
  for (int i = 0; i < kDirectoryEntries && verb == Verb::kUndelete; ++i) {
    if (!BroughtBack(before, i)) continue;
    step.brings_back = true;
    step.back_slot = i;
    step.name_now = NameOf(i);
    step.own_text = attempt.written_text[i];
  }
  KeepWhatStepLeft(step);
  return true;
}

void KeepWhatStepLeft(Step& step) {
  Run(InputLine("XDIR", LineText{}), &step.listing);
  step.table = ReadClusterTable();
  for (int i = 0; i < kDirectoryEntries; ++i)
    for (int j = 1; j <= kClustersPerFile && IsLive(i); ++j)
      if (ClusterOnDisk(EntryCluster(i, j))) step.named[EntryCluster(i, j)] = true;
  if (step.brings_back) Run(InputLine("TYPE ", step.name_now), &step.type_shown);
}

int WriteSetupDisk(const char* path) {
  FormatDisk();
  for (int i = 0; i < exercise.setup_count; ++i) {
    Lines printed;
    Run(exercise.setup[i], &printed);
  }
  return SaveImageToNewFile(path);
}

}  // namespace tavin::exercises
