// Whether the sheet decides a step it leaves out. The question "which command
// was step k?" has one answer only when no other command, typed in its
// place, leaves what the sheet shows of it: XDIR before and after, that it
// printed nothing, and whatever more the question shows (what TYPE of a file
// showed after it, or which clusters the table held free). A CREATE of a new
// name with a text of the same length lists like a COPY, a REN of a deleted
// entry like a COPY into its slot, a REN to an "@" name like a DEL: so every
// other command is tried, with the shell, on the disk as it stood before the
// step.
//
// The commands tried: every command word, with every name the exercise types
// or its directory holds, the "@" form of each, and every text it types.
// SAVE and LOAD touch host files and are not run: a SAVE changes nothing in
// memory and is tried as that; a LOAD could only bring the setup's disk, the
// one image the exercise hands out, and is tried as that.
#include "exercise/exercise_parts.h"

namespace tavin::exercises {

namespace {

constexpr int kMaxNames = 80;
struct Names {
  LineText name[kMaxNames];
  int count = 0;
};

constexpr int kMaxTexts = kMaxSetup + kMaxSteps;
struct Texts {
  LineText text[kMaxTexts];
  int count = 0;
};

void AddName(Names& names, const LineText& name) {
  if (name.length == 0) return;
  for (int i = 0; i < names.count; ++i)
    if (Equal(names.name[i], name)) return;
  if (names.count < kMaxNames) names.name[names.count++] = name;
}

// The names a command line types: the words after its first.
void AddNamesOf(Names& names, const LineText& line) {
  int at = AfterBlanks(line.chars, line.length, 0);
  while (at < line.length && line.chars[at] != ' ') ++at;  // the command word
  for (at = AfterBlanks(line.chars, line.length, at); at < line.length;) {
    int end = at;
    while (end < line.length && line.chars[end] != ' ') ++end;
    AddName(names, Part(line, at + 1, end - at));
    at = AfterBlanks(line.chars, line.length, end);
  }
}

// The names and texts tried, here rather than on the stack: some 27 KiB.
constinit Names tried_names;
constinit Texts tried_texts;

// Every name the exercise types, every name the directory holds before step k
// and after it, and the "@" form of each, into tried_names.
void CollectNames(int k) {
  Names& names = tried_names;
  names.count = 0;
  for (int i = 0; i < exercise.setup_count; ++i) AddNamesOf(names, exercise.setup[i].line);
  for (int j = 1; j <= exercise.step_count; ++j) AddNamesOf(names, exercise.steps[j].command.line);
  FileSystemState now = KeepFileSystemState();
  const FileSystemState& after = k < exercise.step_count ? exercise.steps[k + 1].before : now;
  const FileSystemState* moments[] = {&exercise.steps[k].before, &after};
  for (const FileSystemState* moment : moments) {
    PutBackFileSystemState(*moment);
    for (int i = 0; i < kDirectoryEntries; ++i) AddName(names, NameOf(i));
  }
  PutBackFileSystemState(now);
  for (int i = 0, typed = names.count; i < typed; ++i) {
    LineText deleted = names.name[i];
    deleted.chars[0] = kFreeMark;
    AddName(names, deleted);
  }
}

void AddText(Texts& texts, const CommandInput& input) {
  if (!input.has_text) return;
  for (int i = 0; i < texts.count; ++i)
    if (Equal(texts.text[i], input.text)) return;
  if (texts.count < kMaxTexts) texts.text[texts.count++] = input.text;
}

// Every text the exercise types, into tried_texts.
void CollectTexts() {
  tried_texts.count = 0;
  for (int i = 0; i < exercise.setup_count; ++i) AddText(tried_texts, exercise.setup[i]);
  for (int j = 1; j <= exercise.step_count; ++j) AddText(tried_texts, exercise.steps[j].command);
}

bool SameTable(const ClusterTable& a, const ClusterTable& b) {
  for (int c = 0; c < kClusterCount; ++c)
    if (a.in_use[c] != b.in_use[c]) return false;
  return true;
}

// What the sheet shows of a step, read from the disk in memory after it:
// XDIR, the table and what TYPE showed.
struct Shown {
  Lines listing;
  ClusterTable table;
  Lines type_shown;
};

Shown ShownNow(const Evidence& evidence) {
  Shown shown;
  Run(InputLine("XDIR", LineText{}), &shown.listing);
  shown.table = ReadClusterTable();
  if (evidence.type) Run(InputLine("TYPE ", evidence.name), &shown.type_shown);
  return shown;
}

bool SameShown(const Shown& a, const Shown& b, const Evidence& evidence) {
  return SameLines(a.listing, b.listing) && (!evidence.table || SameTable(a.table, b.table)) &&
         (!evidence.type || SameLines(a.type_shown, b.type_shown));
}

// A command line as the shell takes it: DEL and ERA are one command.
LineText AsTaken(const LineText& line) {
  LineText taken = UpperCase(line);
  if (taken.length >= 4 && Equal(Part(taken, 1, 4), Literal("ERA "))) {
    RemoveFirst(taken, 4);
    taken = Join(Literal("DEL "), taken);
  }
  return taken;
}

// The search for another command that leaves what the step left: it printed
// nothing, and the rest is `step`.
struct Search {
  const FileSystemState* before;
  const Evidence* evidence;
  Shown step;
  LineText answer;  // the step's own command, as taken
  bool other_fits = false;
};

// Whether the disk `from`, after `input` (none: a command that changes
// nothing in memory), shows what the step showed.
bool Fits(const Search& search, const FileSystemState& from, const CommandInput* input) {
  PutBackFileSystemState(from);
  if (input != nullptr) {
    Lines printed;
    Run(*input, &printed);
    if (printed.count > 0) return false;
  }
  return SameShown(ShownNow(*search.evidence), search.step, *search.evidence);
}

void Try(Search& search, const CommandInput& input) {
  if (search.other_fits || Equal(AsTaken(input.line), search.answer)) return;
  search.other_fits = Fits(search, *search.before, &input);
}

void TryEveryCommand(Search& search, const Names& names, const Texts& texts) {
  // SAVE, as a command that changes nothing in memory; LOAD of the setup's disk.
  search.other_fits =
      Fits(search, *search.before, nullptr) || Fits(search, exercise.steps[1].before, nullptr);
  for (const char* word : {"DIR", "XDIR", "VER"}) Try(search, InputLine(word, LineText{}));
  for (int a = 0; a < names.count; ++a) {
    for (const char* word : {"TYPE ", "DEL ", "ERA ", "UNERASE "})
      Try(search, InputLine(word, names.name[a]));
    for (int t = 0; t < texts.count; ++t)
      for (const char* word : {"CREATE ", "CHANGE "})
        Try(search, WithText(InputLine(word, names.name[a]), texts.text[t]));
    for (int b = 0; b < names.count; ++b)
      for (const char* word : {"COPY ", "REN "})
        Try(search, InputLine(word, names.name[a], names.name[b]));
  }
}

}  // namespace

bool Decides(int k, Evidence& evidence) {
  const Step& step = exercise.steps[k];
  FileSystemState end = KeepFileSystemState();
  CollectNames(k);
  CollectTexts();
  PutBackFileSystemState(step.before);
  Lines printed;
  Run(step.command, &printed);
  Search search{&step.before, &evidence, ShownNow(evidence), AsTaken(step.command.line)};
  evidence.type_shown = search.step.type_shown;
  if (printed.count == 0) TryEveryCommand(search, tried_names, tried_texts);
  PutBackFileSystemState(end);
  return printed.count == 0 && !search.other_fits;
}

}  // namespace tavin::exercises
