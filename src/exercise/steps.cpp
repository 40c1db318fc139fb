// The steps of an exercise, each chosen from the disk as it stands (which
// files are live, which deleted) and taken by running it (run.cpp): a
// CREATE, COPY, REN, CHANGE, DEL or ERA, UNERASE, a REN that hides a file,
// or a command the shell refuses with a message. The names and texts they
// use are here too.
#include "exercise/exercise_parts.h"

namespace tavin::exercises {

namespace {

// ---- Names and texts ---------------------------------------------------------

// File names of at most 8 letters. No two have the same letters after the
// first, so no two deleted names ("@EMO") are alike.
constexpr const char* kNames[] = {
    "MEMO",   "PLAN",   "LIST", "NOTES", "LETTER", "DRAFT", "POEM",   "RECIPE", "BUDGET",
    "DIARY",  "REPORT", "SONG", "IDEAS", "GAMES",  "KEYS",  "TODO",   "STORY",  "PHOTOS",
    "CLUB",   "TRIP",   "SHOP", "WORK",  "BOOKS",  "FILMS", "GARDEN", "MUSIC",  "BIRDS",
    "CHORES", "VISITS", "QUIZ", "MAPS",  "HOBBY",  "PETS",  "CAKES",  "JOKES",  "RULES",
};
static_assert(sizeof kNames / sizeof kNames[0] == kNameCount);

// The texts typed for CREATE and CHANGE: one, two or three clusters' worth.
// ASCII, so that each key typed is its character, and at most 70 characters,
// so that a text fits a line of the handout under its command.
constexpr int kLongestText = 70;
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
static_assert(sizeof kTexts / sizeof kTexts[0] == kTextCount);

constexpr int LengthOf(const char* ascii) {
  int n = 0;
  while (ascii[n] != '\0') ++n;
  return n;
}

constexpr bool TextsFit() {
  for (const char* text : kTexts) {
    int n = LengthOf(text);
    if (n == 0 || n > kLongestText) return false;
    for (int i = 0; i < n; ++i)
      if (text[i] < ' ' || text[i] > '~') return false;
  }
  return true;
}
static_assert(TextsFit());
static_assert(kLongestText <= kMaxFileLength);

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

}  // namespace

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

int SomeClusters() {
  int draw = Below(100);
  return draw < 45 ? 1 : (draw < 80 ? 2 : 3);
}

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

// ---- The steps, chosen from the disk as it stands ------------------------------------------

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
            InputLine(Chance(25) ? "ERA " : "DEL ", attempt.deleted_name[deleted[Below(count)]]),
            Verb::kDelete);
      }
      case 1: {  // UNERASE finds only a deleted entry
        a = SomeLiveSlot();
        if (a < 0) break;
        LineText deleted = DeletedNameOf(a);
        if (NameTaken(deleted)) break;
        return TakeStep(InputLine("UNERASE ", NameOf(a)), Verb::kUndelete);
      }
      case 2:
        if (!TwoLiveSlots(&a, &b)) break;
        return TakeStep(InputLine("REN ", NameOf(a), NameOf(b)), Verb::kRename);
      case 3:
        if (!TwoLiveSlots(&a, &b)) break;
        return TakeStep(InputLine("COPY ", NameOf(a), NameOf(b)), Verb::kCopy);
      case 4: {
        LineText missing = FreshName(false);
        LineText other = FreshName(false);
        if (missing.length == 0 || Equal(missing, other)) break;
        return TakeStep(InputLine("COPY ", missing, other), Verb::kCopy);
      }
      default: {
        LineText missing = FreshName(false);
        if (missing.length == 0) break;
        return TakeStep(InputLine(Chance(25) ? "ERA " : "DEL ", missing), Verb::kDelete);
      }
    }
  }
  // Always to be had: a name never used.
  LineText missing = FreshName(false);
  if (missing.length == 0) missing = FromAscii("NOSUCH");
  return TakeStep(InputLine("DEL ", missing), Verb::kDelete);
}

bool TakeCreate(int clusters) {
  LineText name = FreshName(true);
  if (name.length == 0) return TakeRefusal();
  return TakeStep(WithText(InputLine("CREATE ", name), FreshText(clusters)), Verb::kCreate);
}

bool TakeCopy() {
  int source = SomeLiveSlot();
  LineText name = FreshName(true);
  if (source < 0 || name.length == 0) return TakeRefusal();
  return TakeStep(InputLine("COPY ", NameOf(source), name), Verb::kCopy);
}

bool TakeRename() {
  int slot = SomeLiveSlot();
  LineText name = FreshName(true);
  if (slot < 0 || name.length == 0) return TakeRefusal();
  return TakeStep(InputLine("REN ", NameOf(slot), name), Verb::kRename);
}

bool TakeChange() {
  int slot = SomeLiveSlot();
  if (slot < 0) return TakeRefusal();
  int clusters = SomeClusters();
  if (clusters == ClusterCount(slot)) clusters = clusters % 3 + 1;
  return TakeStep(WithText(InputLine("CHANGE ", NameOf(slot)), FreshText(clusters)), Verb::kChange);
}

bool TakeDelete(int slot) {
  bool erase = Chance(25);
  return TakeStep(InputLine(erase ? "ERA " : "DEL ", NameOf(slot)),
                  erase ? Verb::kErase : Verb::kDelete);
}

// REN to a name that begins with "@": the entry looks deleted, but the table
// keeps its clusters until the next rebuild.
bool TakeHide() {
  int slot = SomeLiveSlot();
  if (slot < 0 || NameTaken(DeletedNameOf(slot))) return TakeRefusal();
  return TakeStep(InputLine("REN ", NameOf(slot), DeletedNameOf(slot)), Verb::kHide);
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
  bool taken = TakeStep(InputLine("UNERASE ", name), Verb::kUndelete);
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

}  // namespace tavin::exercises
