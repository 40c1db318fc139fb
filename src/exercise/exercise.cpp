// The exercise layer: makes an exercise from a seed by running the shell on a
// disk in memory, and writes it as a handout:
//
//   Tavin exercise 42
//   Its answers: tavin --exercise 42 --answers
//
//   Setup       the commands that make the starting disk on a blank one, and
//               the XDIR they leave
//   History     4 to 12 numbered steps typed after them, one of them perhaps
//               left out for a question to find
//   Questions   5 or 6, with --answers each answer under its question
//
// The exercise is made by running it: each step is chosen from the disk as it
// stands (which files are live, which deleted), run through the shell, and
// kept with what it printed, the XDIR after it and the table after it. The
// history follows a plan with a lesson in it: two files deleted, the one in
// the lower slot taken by a new file that needs more clusters than it had, so
// that the other file's clusters are partly taken too; then that other file
// undeleted. An attempt whose history lost the lesson (nothing brought back,
// nothing refused) is made again from the blank disk, with the numbers that
// follow. Every answer is one of the kept outputs: nothing here works out what
// a command would do.
#include "exercise/exercise.h"

#include <stddef.h>  // first: some C libraries' sys/random.h needs its size_t
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "console/console.h"
#include "fs/fs.h"
#include "shell/shell.h"
#include "text/text.h"

namespace tavin {

namespace {

// ---- The generator -----------------------------------------------------------
//
// SplitMix64, in fixed-width unsigned arithmetic alone: a seed gives the same
// numbers on every machine, compiler and build. The standard library's
// distributions are not used, since they differ between libraries.

std::uint64_t random_state = 0;

std::uint32_t NextRandom() {
  random_state += 0x9E3779B97F4A7C15u;
  std::uint64_t z = random_state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// A number from 0 to n - 1, n from 1: the high half of a product, one draw
// for every n.
int Below(int n) {
  return static_cast<int>((std::uint64_t{NextRandom()} * static_cast<std::uint32_t>(n)) >> 32);
}

bool Chance(int percent) {
  return Below(100) < percent;
}

// ---- Names and texts ---------------------------------------------------------

// File names of at most 8 letters. No two have the same letters after the
// first, so no two deleted names ("@EMO") are alike.
constexpr const char* kNames[] = {
    "MEMO",   "PLAN",   "LIST", "NOTES", "LETTER", "DRAFT", "POEM",   "RECIPE", "BUDGET",
    "DIARY",  "REPORT", "SONG", "IDEAS", "GAMES",  "KEYS",  "TODO",   "STORY",  "PHOTOS",
    "CLUB",   "TRIP",   "SHOP", "WORK",  "BOOKS",  "FILMS", "GARDEN", "MUSIC",  "BIRDS",
    "CHORES", "VISITS", "QUIZ", "MAPS",  "HOBBY",  "PETS",  "CAKES",  "JOKES",  "RULES",
};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

// The texts typed for CREATE and CHANGE: one, two or three clusters' worth.
// ASCII, so that each key typed is its character, and at most 70 characters,
// so that a text fits a line of the handout under its command.
constexpr int kMaxTextTyped = 70;
constexpr const char* kTexts[] = {
    "Buy milk and bread",
    "Call Anna at six",
    "Water the plants",
    "Pay the rent on Friday",
    "Meet Tom at the library",
    "Feed the cat twice a day",
    "Return the books by May",
    "Bring a scarf and gloves",
    "Fix the back light of the bike",
    "Chess club on Tuesday",
    "Send a postcard to Gran",
    "Eggs, flour, sugar, butter",
    "Practise the scales for an hour",
    "Ask about the train times",
    "Paint the fence on Saturday, then wash the car.",
    "The meeting has moved to Thursday at ten, room 4.",
    "Take the 8:15 bus, change at the market, walk north.",
    "Three cups of flour, two eggs and a pinch of salt.",
    "Dear Sam, thank you for the lovely tea set and card.",
    "Chapter two: the lighthouse keeper finds a letter.",
    "Pack the tent, two sleeping bags and the small stove.",
    "Rehearsal at seven; bring the score and a pencil.",
    "Plant the beans in April and the tomatoes in May.",
    "The bridge is closed, so take the ferry after noon.",
    "Spend less on snacks and put ten a week aside.",
    "Tickets: water 8, bread 3, the cinema 12, the bus 2.",
    "Once upon a time a tiny disk held sixteen files and nothing more.",
    "Dear Ann, the garden is full of roses and the pond is full of frogs.",
    "Monday maths, Tuesday French, Wednesday swimming, Thursday the choir.",
    "The treasure lies ten steps north of the old oak, under a flat stone.",
    "Mix the flour and butter, add the milk slowly and bake for an hour.",
    "Remember: every file keeps its clusters until a new file takes them.",
    "Leave the key under the mat and the letters on the kitchen table.",
    "Tomorrow: the dentist at nine, the bank at noon, and football at five.",
};
constexpr int kTextCount = sizeof kTexts / sizeof kTexts[0];

constexpr int LengthOf(const char* ascii) {
  int n = 0;
  while (ascii[n] != '\0') ++n;
  return n;
}

constexpr bool TextsFit() {
  for (const char* text : kTexts) {
    int n = LengthOf(text);
    if (n == 0 || n > kMaxTextTyped) return false;
    for (int i = 0; i < n; ++i)
      if (text[i] < ' ' || text[i] > '~') return false;
  }
  return true;
}
static_assert(TextsFit());
static_assert(kMaxTextTyped <= kMaxFileLength);

int ClustersFor(int length) {
  return (length - 1) / kClusterLength + 1;
}

// ---- Running commands in memory ------------------------------------------------

// A command as typed: its line, and the line typed after it when it asks for a
// text (CREATE, CHANGE).
struct Command {
  LineText line;
  LineText text;
  bool has_text = false;
};

// Lines as the screen showed them, in code page 866. XDIR of 16 files is 17.
constexpr int kMaxLines = 20;
struct Lines {
  LineText line[kMaxLines];
  int count = 0;
};

bool SameLines(const Lines& a, const Lines& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i)
    if (!Equal(a.line[i], b.line[i])) return false;
  return true;
}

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

// Runs `command` through the shell on the disk in memory, with its text as
// the keys typed after it; what it printed goes into `printed`. Gives whether
// it took every key: a CREATE refused at once never asks for its text.
bool Run(const Command& command, Lines* printed) {
  unsigned char keys[kMaxText + 1];
  int count = 0;
  if (command.has_text) {
    for (int i = 0; i < command.text.length; ++i) keys[count++] = command.text.chars[i];
    keys[count++] = '\n';
  }
  ConsoleStartInMemory(keys, count);
  ExecuteCommand(command.line);
  bool all_taken = ConsoleInputLeft() == 0;
  TakeWritten(printed);
  return all_taken;
}

Command Typed(const char* word, const LineText& name) {
  Command command;
  command.line = Join(FromAscii(word), name);
  return command;
}

Command Typed(const char* word, const LineText& first, const LineText& second) {
  Command command = Typed(word, first);
  AppendChar(command.line, ' ');
  Append(command.line, second);
  return command;
}

Command WithText(Command command, const LineText& text) {
  command.text = text;
  command.has_text = true;
  return command;
}

// ---- The exercise ---------------------------------------------------------------

// The command a step is, as it was chosen; what it did, the shell decided.
enum class Verb { kCreate, kCopy, kRename, kHide, kChange, kDelete, kErase, kUndelete };

struct Step {
  Command command;
  Verb verb = Verb::kCreate;
  bool meant_as_other = false;  // chosen to be the step a question leaves out
  Lines printed;                // what it printed
  Lines listing;                // XDIR after it
  ClusterTable table = {};      // the cluster-use table after it
  bool brings_back = false;     // an UNERASE made a slot live again:
  int back_slot = 0;            // that slot
  LineText name_now;            // that file's name now, for TYPE
  FileText own_text;            // its text when it was deleted
  Lines typed;                  // what TYPE of it showed after this step
};

enum class Ask {
  kListing,   // what XDIR shows after the step
  kFree,      // which clusters the table holds free after the step
  kType,      // what TYPE of the file the step brought back shows
  kMessages,  // which steps were refused, and how
  kCommand,   // which command the step, left out of the history, was
};

struct Question {
  Ask ask = Ask::kListing;
  int step = 0;  // 0 for kMessages, which asks about them all
};

constexpr int kMaxSetup = 16;  // commands: 14 or 15 files at most
constexpr int kMinSteps = 4;
constexpr int kMaxSteps = 12;
constexpr int kMaxQuestions = 6;

struct Exercise {
  std::uint32_t seed = 0;
  Command setup[kMaxSetup];
  int setup_count = 0;
  // steps[1] to steps[step_count] are the history; steps[0] holds the
  // listing and the table the setup left.
  Step steps[kMaxSteps + 1];
  int step_count = 0;
  Question questions[kMaxQuestions];
  int question_count = 0;
  int left_out = 0;  // the step a kCommand question asks for; 0 for none
};

// Everything in these two is zero at first, so they are made at compile time,
// in memory no session touches unless it makes an exercise.
constinit Exercise exercise;

// ---- The disk as it stands, read through the file system ----------------------------

bool IsLive(int slot) {
  return IsLiveFile(EntryName(slot));
}

// A name as typed: without the blanks that pad it.
LineText Typable(const NameText& padded) {
  return WithoutTrailingBlanks(Fit<kMaxText>(padded));
}

LineText NameOf(int slot) {
  return Typable(EntryName(slot));
}

int ClusterCount(int slot) {
  int count = 0;
  for (int j = 1; j <= kClustersPerFile; ++j)
    if (EntryCluster(slot, j) != -1) ++count;
  return count;
}

// Whether a file or deleted entry is named exactly `name`.
bool NameTaken(const LineText& name) {
  return FindFile(PadOrCut(Fit<kNameLength>(name), kNameLength), false) != -1;
}

// ---- One attempt ----------------------------------------------------------------------

// What an attempt keeps besides the exercise.
struct Attempt {
  bool name_used[kNameCount] = {};
  bool text_used[kTextCount] = {};
  bool full = false;  // the setup nearly fills the directory
  bool full_disk =
      false;  // and its files nearly fill the disk: three clusters each, but one of two
  // The two files of the lesson: `lower` in a lower slot than `target`, both
  // made in the setup; left alone until `target` is brought back.
  int lower = 0;
  int target = 0;
  LineText target_name;
  bool spare_lesson = false;  // lower and target are not to be touched
  bool in_window = false;     // from the first of their deletions to the UNERASE: nothing allocates
  int undelete_step = 0;
  int allocate_step = 0;
  // Each slot's text and name when it last went from live to not.
  FileText deleted_text[kDirectoryEntries];
  LineText deleted_name[kDirectoryEntries];
};

constinit Attempt attempt;

// A name not used in this exercise yet, taken when `take`; empty when none is
// left.
LineText FreshName(bool take) {
  int free_names[kNameCount];
  int count = 0;
  for (int i = 0; i < kNameCount; ++i)
    if (!attempt.name_used[i] && !NameTaken(FromAscii(kNames[i]))) free_names[count++] = i;
  if (count == 0) return LineText{};
  int chosen = free_names[Below(count)];
  if (take) attempt.name_used[chosen] = true;
  return FromAscii(kNames[chosen]);
}

// A text of `clusters` clusters, one not used yet when there is one.
LineText FreshText(int clusters) {
  int fits[kTextCount], unused[kTextCount];
  int fit_count = 0, unused_count = 0;
  for (int i = 0; i < kTextCount; ++i) {
    if (ClustersFor(LengthOf(kTexts[i])) != clusters) continue;
    fits[fit_count++] = i;
    if (!attempt.text_used[i]) unused[unused_count++] = i;
  }
  int chosen = unused_count > 0 ? unused[Below(unused_count)] : fits[Below(fit_count)];
  attempt.text_used[chosen] = true;
  return FromAscii(kTexts[chosen]);
}

// 1 to 3 clusters, the smaller more often.
int SomeClusters() {
  int draw = Below(100);
  return draw < 45 ? 1 : (draw < 80 ? 2 : 3);
}

// A live slot chosen at random, the lesson's two left out while they are
// spared; -1 when there is none.
int SomeLiveSlot() {
  int slots[kDirectoryEntries];
  int count = 0;
  for (int i = 0; i < kDirectoryEntries; ++i) {
    if (!IsLive(i)) continue;
    if (attempt.spare_lesson && (i == attempt.lower || i == attempt.target)) continue;
    slots[count++] = i;
  }
  return count == 0 ? -1 : slots[Below(count)];
}

// Two different live slots, neither of the lesson's while spared; false when
// there are not two.
bool TwoLiveSlots(int* a, int* b) {
  *a = SomeLiveSlot();
  if (*a < 0) return false;
  for (int tries = 0; tries < 8; ++tries) {
    *b = SomeLiveSlot();
    if (*b != *a) return true;
  }
  return false;
}

// Runs a command of the setup and keeps it; false when it left a key untaken.
bool AddSetup(const Command& command) {
  if (exercise.setup_count == kMaxSetup) return false;
  exercise.setup[exercise.setup_count++] = command;
  Lines printed;
  return Run(command, &printed);
}

// Runs `command` as the next step of the history and keeps it, with what it
// printed, the listing and the table after it, and, for an UNERASE that
// brought a file back, what TYPE shows of it. False when the history is full
// or the command left a key untaken.
bool TakeStep(const Command& command, Verb verb) {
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
  Run(Typed("XDIR", LineText{}), &step.listing);
  step.table = ReadClusterTable();
  if (step.brings_back) Run(Typed("TYPE ", step.name_now), &step.typed);
  return true;
}

// ---- The steps, chosen from the disk as it stands ------------------------------------------

LineText DeletedNameOf(int slot) {
  LineText name = NameOf(slot);
  if (name.length > 0) name.chars[0] = kFreeMark;
  return name;
}

// A command the shell refuses with a message: a file that is not there, or a
// name that is. Chosen from the disk as it stands; the shell has the last
// word, and the answers take what it printed.
bool TakeRefusal() {
  int a = -1, b = -1;
  for (int tries = 0; tries < 6; ++tries) {
    switch (Below(6)) {
      case 0: {  // a deleted file is not found by its name any more
        int deleted[kDirectoryEntries];
        int count = 0;
        for (int i = 0; i < kDirectoryEntries; ++i)
          if (HoldsDeletedFile(i) && attempt.deleted_name[i].length > 0 &&
              !NameTaken(attempt.deleted_name[i]))
            deleted[count++] = i;
        if (count == 0) break;
        return TakeStep(
            Typed(Chance(25) ? "ERA " : "DEL ", attempt.deleted_name[deleted[Below(count)]]),
            Verb::kDelete);
      }
      case 1: {  // UNERASE finds only a deleted entry
        a = SomeLiveSlot();
        if (a < 0) break;
        LineText deleted = DeletedNameOf(a);
        if (NameTaken(deleted)) break;
        return TakeStep(Typed("UNERASE ", NameOf(a)), Verb::kUndelete);
      }
      case 2:
        if (!TwoLiveSlots(&a, &b)) break;
        return TakeStep(Typed("REN ", NameOf(a), NameOf(b)), Verb::kRename);
      case 3:
        if (!TwoLiveSlots(&a, &b)) break;
        return TakeStep(Typed("COPY ", NameOf(a), NameOf(b)), Verb::kCopy);
      case 4: {
        LineText missing = FreshName(false);
        LineText other = FreshName(false);
        if (missing.length == 0 || Equal(missing, other)) break;
        return TakeStep(Typed("COPY ", missing, other), Verb::kCopy);
      }
      default: {
        LineText missing = FreshName(false);
        if (missing.length == 0) break;
        return TakeStep(Typed(Chance(25) ? "ERA " : "DEL ", missing), Verb::kDelete);
      }
    }
  }
  // Always to be had: a name never used.
  LineText missing = FreshName(false);
  if (missing.length == 0) missing = FromAscii("NOSUCH");
  return TakeStep(Typed("DEL ", missing), Verb::kDelete);
}

bool TakeCreate(int clusters) {
  LineText name = FreshName(true);
  if (name.length == 0) return TakeRefusal();
  return TakeStep(WithText(Typed("CREATE ", name), FreshText(clusters)), Verb::kCreate);
}

bool TakeCopy() {
  int source = SomeLiveSlot();
  LineText name = FreshName(true);
  if (source < 0 || name.length == 0) return TakeRefusal();
  return TakeStep(Typed("COPY ", NameOf(source), name), Verb::kCopy);
}

bool TakeRename() {
  int slot = SomeLiveSlot();
  LineText name = FreshName(true);
  if (slot < 0 || name.length == 0) return TakeRefusal();
  return TakeStep(Typed("REN ", NameOf(slot), name), Verb::kRename);
}

bool TakeChange() {
  int slot = SomeLiveSlot();
  if (slot < 0) return TakeRefusal();
  int clusters = SomeClusters();
  if (clusters == ClusterCount(slot)) clusters = clusters % 3 + 1;
  return TakeStep(WithText(Typed("CHANGE ", NameOf(slot)), FreshText(clusters)), Verb::kChange);
}

bool TakeDelete(int slot) {
  bool erase = Chance(25);
  return TakeStep(Typed(erase ? "ERA " : "DEL ", NameOf(slot)),
                  erase ? Verb::kErase : Verb::kDelete);
}

// REN to a name that begins with "@": the entry looks deleted, but the table
// keeps its clusters until the next rebuild.
bool TakeHide() {
  int slot = SomeLiveSlot();
  if (slot < 0 || NameTaken(DeletedNameOf(slot))) return TakeRefusal();
  return TakeStep(Typed("REN ", NameOf(slot), DeletedNameOf(slot)), Verb::kHide);
}

// UNERASE of the deleted entry in `slot`, by the first letter it had or, now
// and then, another.
bool TakeUndelete(int slot, const LineText& old_name) {
  LineText name = old_name;
  if (name.length == 0) return TakeRefusal();
  if (Chance(25)) {
    LineText other = name;
    other.chars[0] = static_cast<unsigned char>('A' + Below(26));
    if (!NameTaken(other)) name = other;
  }
  if (NameTaken(name)) return TakeRefusal();
  int step = exercise.step_count + 1;
  bool taken = TakeStep(Typed("UNERASE ", name), Verb::kUndelete);
  if (slot == attempt.target) attempt.undelete_step = step;
  return taken;
}

bool TakeSomeUndelete() {
  int slots[kDirectoryEntries];
  int count = 0;
  for (int i = 0; i < kDirectoryEntries; ++i)
    if (HoldsDeletedFile(i) && attempt.deleted_name[i].length > 0 &&
        FindFile(EntryName(i), false) == i)  // the first entry of its name: UNERASE finds it
      slots[count++] = i;
  if (count == 0) return TakeRefusal();
  int slot = slots[Below(count)];
  return TakeUndelete(slot, attempt.deleted_name[slot]);
}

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

bool TakeMove(Move move) {
  switch (move) {
    case Move::kBefore: {
      int draw = Below(100);
      if (attempt.full) return draw < 45 ? TakeRename() : TakeChange();
      if (draw < 30) return TakeCreate(SomeClusters());
      if (draw < 55) return TakeCopy();
      if (draw < 75) return TakeRename();
      return TakeChange();
    }
    case Move::kQuiet:
      return Chance(50) ? TakeRename() : TakeRefusal();
    case Move::kAfter: {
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
    case Move::kRefusal:
      return TakeRefusal();
    case Move::kOther: {
      int step = exercise.step_count + 1;
      bool copy = !attempt.in_window && !attempt.full && Chance(50);
      bool taken = copy ? TakeCopy() : TakeRename();
      if (taken && exercise.step_count == step) exercise.steps[step].meant_as_other = true;
      return taken;
    }
    case Move::kFill:
      return TakeCreate(attempt.full_disk ? kClustersPerFile : SomeClusters());
    case Move::kFull:
      // On a full disk a CREATE of three clusters finds no room; a COPY of a
      // file of three is refused the same way.
      if (!attempt.full_disk && Chance(50)) return TakeCopy();
      return TakeCreate(attempt.full_disk ? kClustersPerFile : SomeClusters());
    case Move::kDeleteLower:
    case Move::kDeleteTarget: {
      int slot = move == Move::kDeleteLower ? attempt.lower : attempt.target;
      if (move == Move::kDeleteTarget) attempt.target_name = NameOf(slot);
      attempt.in_window = true;
      return TakeDelete(slot);
    }
    case Move::kAllocate: {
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
        return TakeStep(Typed("COPY ", NameOf(sources[Below(count)]), name), Verb::kCopy);
      return TakeStep(WithText(Typed("CREATE ", name), FreshText(clusters)), Verb::kCreate);
    }
    case Move::kUndeleteTarget: {
      attempt.in_window = false;
      attempt.spare_lesson = false;
      return TakeUndelete(attempt.target, attempt.target_name);
    }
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
    Command command;
    bool lesson = i == attempt.lower || i == attempt.target;
    bool copy = !lesson && i > 0 && (attempt.full ? i >= 2 && Chance(75) : Chance(25));
    int source = copy ? Below(i) : -1;
    if (attempt.full_disk && copy && clusters[source] != kClustersPerFile) copy = false;
    LineText name = FreshName(true);
    if (copy) {
      clusters[i] = clusters[source];
      command = Typed("COPY ", NameOf(source), name);
    } else {
      int others = attempt.full_disk ? kClustersPerFile : SomeClusters();
      clusters[i] = i == attempt.lower ? pair[0] : (i == attempt.target ? pair[1] : others);
      command = WithText(Typed("CREATE ", name), FreshText(clusters[i]));
    }
    if (!AddSetup(command)) return false;
  }
  return true;
}

// The messages a step printed: its lines but for what CREATE and CHANGE
// always print (the request for the text and the text's echo, and the old
// text CHANGE shows first).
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

// The questions: what TYPE shows of the target after its UNERASE, the step
// left out, XDIR after a step that shows something (not next to the step
// left out, whose XDIR before and after the question shows), the free
// clusters where the table has a hole, and the messages; now and then a
// sixth on the last step. In the order of their steps, the messages last.
void ChooseQuestions() {
  int n = exercise.step_count;
  int candidates[kMaxSteps + 1];
  int count = 0;
  for (int k = 1; k <= n; ++k)
    if (MayLeaveOut(k) && exercise.steps[k].meant_as_other) candidates[count++] = k;
  if (count == 0)
    for (int k = 1; k <= n; ++k)
      if (MayLeaveOut(k)) candidates[count++] = k;
  exercise.left_out = PickStep(candidates, count);

  int u = attempt.undelete_step;
  bool brought_back = u > 0 && exercise.steps[u].brings_back;
  count = 0;
  if (brought_back && !ShownByLeftOut(u)) candidates[count++] = u;
  if (attempt.allocate_step > 0 && attempt.allocate_step <= n &&
      !ShownByLeftOut(attempt.allocate_step))
    candidates[count++] = attempt.allocate_step;
  if (!ShownByLeftOut(n)) candidates[count++] = n;
  if (count == 0)
    for (int k = 1; k <= n; ++k)
      if (!ShownByLeftOut(k)) candidates[count++] = k;
  int listing = PickStep(candidates, count);

  count = 0;
  for (int k = 1; k <= n; ++k)
    if (exercise.steps[k].verb == Verb::kHide && !Refused(exercise.steps[k]))
      candidates[count++] = k;
  if (count == 0)
    for (int k = 1; k <= n; ++k)
      if (HasHole(exercise.steps[k].table) && k != listing) candidates[count++] = k;
  int free = count > 0 ? PickStep(candidates, count) : n;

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
  // In the order of their steps; at one step, in the order asked.
  for (int i = 1; i < exercise.question_count; ++i)
    for (int k = i; k > 0 && exercise.questions[k].step < exercise.questions[k - 1].step; --k) {
      Question swap = exercise.questions[k];
      exercise.questions[k] = exercise.questions[k - 1];
      exercise.questions[k - 1] = swap;
    }
  AddQuestion(Ask::kMessages, 0);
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
  Run(Typed("XDIR", LineText{}), &start.listing);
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

void MakeExercise(std::uint32_t seed) {
  exercise.seed = seed;
  random_state = seed;
  for (int i = 0; i < kMaxAttempts; ++i)
    if (TryAttempt()) return;
  if (exercise.question_count == 0) ChooseQuestions();
}

// ---- Writing the handout ------------------------------------------------------------

constexpr int kWidth = 80;

void WriteLine(const LineText& line) {
  ConsoleWriteLine(line);
}

void WriteAscii(const char* ascii) {
  WriteLine(FromAscii(ascii));
}

LineText Blanks(int count) {
  LineText blanks;
  for (int i = 0; i < count; ++i) AppendChar(blanks, ' ');
  return blanks;
}

void WriteIndented(int indent, const LineText& line) {
  WriteLine(Join(Blanks(indent), line));
}

void WriteBlock(int indent, const Lines& lines) {
  for (int i = 0; i < lines.count; ++i) WriteIndented(indent, lines.line[i]);
}

// `text` after `first`, broken at blanks into lines of at most 80 columns,
// each line after the first begun with `indent` blanks.
void WriteWrapped(const LineText& first, const LineText& text, int indent) {
  LineText line = first;
  for (int at = 0; at < text.length;) {
    int count = LineOfWords(text, at, kWidth - line.length);
    Append(line, Part(text, at + 1, count));
    at = AfterBlanks(text, at + count);
    if (at >= text.length) break;
    WriteLine(line);
    line = Blanks(indent);
  }
  WriteLine(line);
}

void WriteWrapped(const char* ascii) {
  WriteWrapped(LineText{}, FromAscii(ascii), 0);
}

LineText Number(long long value) {
  LineText text;
  AppendNumber(text, value);
  return text;
}

// "Step 4", and the like: a word and a number.
LineText WordAndNumber(const char* word, long long value) {
  return Join(FromAscii(word), Number(value));
}

void WriteHeading(const char* title) {
  LineText rule;
  for (int i = 0; title[i] != '\0'; ++i) AppendChar(rule, '-');
  WriteAscii(title);
  WriteLine(rule);
}

// The free clusters of `table`: "2, 3 and 9 to 47 (41 clusters)".
LineText FreeClusters(const ClusterTable& table) {
  LineText items[kClusterCount];
  int count = 0, free = 0;
  for (int c = 0; c < kClusterCount;) {
    if (table.in_use[c]) {
      ++c;
      continue;
    }
    int end = c;
    while (end + 1 < kClusterCount && !table.in_use[end + 1]) ++end;
    free += end - c + 1;
    if (end - c >= 2) {
      items[count] = Number(c);
      Append(items[count], FromAscii(" to "));
      AppendNumber(items[count++], end);
    } else {
      for (int k = c; k <= end; ++k) items[count++] = Number(k);
    }
    c = end + 1;
  }
  if (count == 0) return FromAscii("none: every cluster is in use.");
  LineText text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) Append(text, FromAscii(i + 1 == count ? " and " : ", "));
    Append(text, items[i]);
  }
  Append(text, FromAscii(" ("));
  AppendNumber(text, free);
  Append(text, FromAscii(free == 1 ? " cluster)." : " clusters)."));
  return text;
}

// How much of its own text a file brought back shows: by clusters, each
// compared with what it held when the file was deleted.
const char* Verdict(const Step& step) {
  const LineText& shown = step.typed.count > 0 ? step.typed.line[0] : LineText{};
  int own = 0, pieces = 0;
  for (int at = 0; at < step.own_text.length; at += kClusterLength, ++pieces)
    if (Equal(Part(shown, at + 1, kClusterLength), Part(step.own_text, at + 1, kClusterLength)))
      ++own;
  if (own == pieces) return "all of its own text:";
  if (own == 0) return "none of its own text; all of it is another file's:";
  return "part of its own text; the rest is another file's:";
}

void WriteQuestion(int number, const Question& question, bool answers) {
  LineText first = Number(number);
  Append(first, FromAscii(". "));
  const Step& step = exercise.steps[question.step];
  LineText text;
  switch (question.ask) {
    case Ask::kListing:
      text = Join(WordAndNumber("What does XDIR show after step ", question.step), FromAscii("?"));
      break;
    case Ask::kFree:
      text = Join(WordAndNumber("Which clusters does the cluster-use table hold free after step ",
                                question.step),
                  FromAscii("?"));
      break;
    case Ask::kType:
      text = Join(FromAscii("What does TYPE "), step.name_now);
      Append(text, WordAndNumber(" show after step ", question.step));
      Append(text, FromAscii("? All of the file's own text, part of it, or another file's?"));
      break;
    case Ask::kMessages:
      text = FromAscii("Which steps were refused with a message, and what did each print?");
      break;
    case Ask::kCommand:
      text = Join(WordAndNumber("Step ", question.step),
                  FromAscii(" is left out of the history. XDIR before it and after it:"));
      break;
  }
  WriteWrapped(first, text, 3);
  if (question.ask == Ask::kCommand) {
    constexpr int kIndent = 5, kColumn = 26;
    const Lines& before = exercise.steps[question.step - 1].listing;
    ConsoleNewLine();
    WriteIndented(kIndent, Join(PadOrCut(FromAscii("Before"), kColumn), FromAscii("After")));
    for (int i = 0; i < before.count || i < step.listing.count; ++i) {
      LineText row = PadOrCut(i < before.count ? before.line[i] : LineText{}, kColumn);
      if (i < step.listing.count) Append(row, step.listing.line[i]);
      row = WithoutTrailingBlanks(row);
      WriteIndented(kIndent, row);
    }
    ConsoleNewLine();
    WriteIndented(3, Join(WordAndNumber("Which command was step ", question.step), FromAscii("?")));
  }
  if (!answers) return;
  ConsoleNewLine();
  const LineText kAnswer = FromAscii("   Answer:");
  switch (question.ask) {
    case Ask::kListing:
      WriteLine(kAnswer);
      WriteBlock(5, step.listing);
      break;
    case Ask::kFree:
      WriteWrapped(Join(kAnswer, FromAscii(" ")), FreeClusters(step.table), 3);
      break;
    case Ask::kType:
      WriteWrapped(Join(kAnswer, FromAscii(" ")), FromAscii(Verdict(step)), 3);
      WriteBlock(5, step.typed);
      break;
    case Ask::kMessages: {
      WriteLine(kAnswer);
      for (int k = 1; k <= exercise.step_count; ++k) {
        Lines messages;
        MessagesOf(exercise.steps[k], &messages);
        for (int i = 0; i < messages.count; ++i)
          WriteIndented(5,
                        Join(Join(WordAndNumber("step ", k), FromAscii(": ")), messages.line[i]));
      }
      break;
    }
    case Ask::kCommand: {
      LineText line = Join(kAnswer, FromAscii(" "));
      Append(line, step.command.line);
      if (step.verb == Verb::kDelete || step.verb == Verb::kErase) {
        // DEL and ERA are one command: either is the answer.
        LineText other = step.command.line;
        RemoveFirst(other, 4);
        Append(line, FromAscii(step.verb == Verb::kDelete ? " (or ERA " : " (or DEL "));
        Append(line, other);
        AppendChar(line, ')');
      }
      WriteLine(line);
      break;
    }
  }
}

void WriteExercise(bool answers) {
  LineText seed = Number(exercise.seed);
  WriteLine(Join(FromAscii("Tavin exercise "), seed));
  LineText command = Join(FromAscii("Its answers: tavin --exercise "), seed);
  Append(command, FromAscii(" --answers"));
  WriteLine(command);
  ConsoleNewLine();

  WriteHeading("Setup");
  WriteWrapped(
      "Start Tavin in an empty folder, so that it begins on a blank disk, and type "
      "these lines (the line after a CREATE is the text typed for it):");
  ConsoleNewLine();
  for (int i = 0; i < exercise.setup_count; ++i) {
    WriteIndented(4, exercise.setup[i].line);
    if (exercise.setup[i].has_text) WriteIndented(4, exercise.setup[i].text);
  }
  ConsoleNewLine();
  WriteAscii("XDIR then shows:");
  ConsoleNewLine();
  WriteBlock(4, exercise.steps[0].listing);
  ConsoleNewLine();

  WriteHeading("History");
  WriteWrapped(
      "Then these steps are typed, one after another (the line under a CREATE or a "
      "CHANGE is the text typed for it):");
  ConsoleNewLine();
  int left_out_question = 0;
  for (int i = 0; i < exercise.question_count; ++i)
    if (exercise.questions[i].ask == Ask::kCommand) left_out_question = i + 1;
  for (int k = 1; k <= exercise.step_count; ++k) {
    LineText line;
    AppendNumber(line, k, 4);
    Append(line, FromAscii(". "));
    const Step& step = exercise.steps[k];
    if (k == exercise.left_out) {
      Append(line, FromAscii("?   (question "));
      AppendNumber(line, left_out_question);
      Append(line, FromAscii(" asks what it was)"));
      WriteLine(line);
      continue;
    }
    WriteLine(Join(line, step.command.line));
    if (step.command.has_text) WriteIndented(6, step.command.text);
  }
  ConsoleNewLine();

  WriteHeading("Questions");
  for (int i = 0; i < exercise.question_count; ++i) {
    WriteQuestion(i + 1, exercise.questions[i], answers);
    ConsoleNewLine();
  }
  WriteWrapped(
      "To check an answer, start Tavin in an empty folder and type the setup and the "
      "steps up to the question's, then XDIR or TYPE. Each CREATE takes the lowest free "
      "clusters, so new files of one character show which ones the table holds free.");
}

}  // namespace

std::uint32_t DrawSeed() {
  std::uint32_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed))
    return seed;
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  random_state = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                 static_cast<std::uint64_t>(now.tv_nsec) + static_cast<std::uint64_t>(getpid());
  return NextRandom();
}

int RunExercise(std::uint32_t seed, bool answers) {
  // A handout: plain characters and LF line ends, colour or not.
  ConsoleStartOutput(false);
  MakeExercise(seed);
  ConsoleEndInMemory();
  WriteExercise(answers);
  ConsoleStop();
  return 0;
}

}  // namespace tavin
