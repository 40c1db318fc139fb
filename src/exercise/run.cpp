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

bool AddSetup(const CommandInput& command) {
  if (exercise.setup_count == kMaxSetup) return false;
  exercise.setup[exercise.setup_count++] = command;
  Lines printed;
  return Run(command, &printed);
}

bool TakeStep(const CommandInput& command, Verb verb) {
  if (exercise.step_count == kMaxSteps) return false;
  Step& step = exercise.steps[++exercise.step_count];
  step = Step{};
  step.command = command;
  step.verb = verb;
  bool live_before[kDirectoryEntries];
  SectorText entry_before[kDirectoryEntries];
  FileText text_before[kDirectoryEntries];
  for (int i = 0; i < kDirectoryEntries; ++i) {
    live_before[i] = IsLive(i);
    entry_before[i] = ReadDirEntry(i);
    text_before[i] = EntryText(i);
  }
  if (!Run(command, &step.printed)) return false;
  for (int i = 0; i < kDirectoryEntries; ++i) {
    if (live_before[i] && !IsLive(i)) {
      attempt.deleted_text[i] = text_before[i];
      attempt.deleted_name[i] = Typable(Fit<kNameLength>(entry_before[i]));
    }
    // UNERASE changes the first character alone.
    SectorText now = ReadDirEntry(i);
    if (verb == Verb::kUndelete && !live_before[i] && IsLive(i) &&
        Equal(Part(now, 2, kSectorLength), Part(entry_before[i], 2, kSectorLength))) {
      step.brings_back = true;
      step.back_slot = i;
      step.name_now = NameOf(i);
      step.own_text = attempt.deleted_text[i];
    }
  }
  Run(InputLine("XDIR", LineText{}), &step.listing);
  step.table = ReadClusterTable();
  if (step.brings_back) Run(InputLine("TYPE ", step.name_now), &step.type_shown);
  return true;
}

}  // namespace tavin::exercises
