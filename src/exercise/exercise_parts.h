// What the files of the exercise layer share; private to src/exercise/, whose
// face is exercise.h. An exercise is made by running it, and each file does
// one part of that:
//
//   generator.cpp  the seeded numbers, the setup, and the attempts until one
//                  keeps its lesson and gives questions the sheet decides
//   plan.cpp       the plan of a history with its lesson, at each level
//   steps.cpp      the names and texts, and each step chosen from the disk as
//                  it stands
//   run.cpp        running a command line through the shell on the disk in
//                  memory, and keeping what it printed and left
//   decide.cpp     whether what a sheet shows of a step left out decides it:
//                  every other command that could fit, tried with the shell
//   questions.cpp  choosing the questions from the steps kept, none that the
//                  sheet answers itself
//   handout.cpp    writing the sheet and the key
//   answers.cpp    writing each answer
#pragma once

#include <cstdint>

#include "fs/fs.h"
#include "text/text.h"

namespace tavin::exercises {

// ---- The seeded numbers (generator.cpp) ----

// The next number of the sequence the seed began.
std::uint32_t NextRandom();

// A number from 0 to n - 1, n from 1.
int Below(int n);

// True in `percent` cases of 100.
bool Chance(int percent);

// ---- A command line run in memory (run.cpp) ----

// A command as the student types it: its line, and the line typed after it
// when it asks for a text (CREATE, CHANGE).
struct CommandInput {
  LineText line;
  LineText text;
  bool has_text = false;
};

// "DEL MEMO": the command word (with its blank) and a name; and with a second
// name after a blank, "REN MEMO PLAN".
CommandInput InputLine(const char* word, const LineText& name);
CommandInput InputLine(const char* word, const LineText& first, const LineText& second);

// `input` with `text` as the line typed after it.
CommandInput WithText(CommandInput input, const LineText& text);

// Lines as the screen showed them, in code page 866. XDIR of 16 files is 17.
inline constexpr int kMaxLines = 20;
struct Lines {
  LineText line[kMaxLines];
  int count = 0;
};

bool SameLines(const Lines& a, const Lines& b);

// Runs `input` through the shell on the disk in memory, with its text as the
// keys typed after it; what it printed goes into `printed`. Gives whether it
// took every key: a CREATE refused at once never asks for its text.
bool Run(const CommandInput& input, Lines* printed);

// ---- The exercise ----

// The command a step is, as it was chosen; what it did, the shell decided.
enum class Verb { kCreate, kCopy, kRename, kHide, kChange, kDelete, kErase, kUndelete };

struct Step {
  CommandInput command;
  Verb verb = Verb::kCreate;
  bool meant_as_other = false;     // chosen to be the step a question leaves out
  FileSystemState before = {};     // the disk and the table before it
  Lines printed;                   // what it printed
  Lines listing;                   // XDIR after it
  ClusterTable table = {};         // the cluster-use table after it
  bool named[kClusterCount] = {};  // the clusters live entries name after it
  bool brings_back = false;        // an UNERASE made a slot live again:
  int back_slot = 0;               // that slot
  LineText name_now;               // that file's name now, for TYPE
  FileText own_text;               // the text its file last wrote, by its own command
  Lines type_shown;                // what TYPE of it showed after this step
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

inline constexpr int kMaxSetup = 16;  // commands: 14 or 15 files at most
inline constexpr int kMinSteps = 4;
inline constexpr int kMaxSteps = 12;
inline constexpr int kMaxQuestions = 6;

// What the sheet shows of the step left out, besides XDIR before it and
// after it and that it printed nothing: enough to decide it.
struct Evidence {
  bool type = false;  // what TYPE of `name` showed after it
  LineText name;
  Lines type_shown;
  bool table = false;  // which clusters the table held free after it
};

struct Exercise {
  std::uint32_t seed = 0;
  int level = 0;  // 1 to 3, set by MakeExercise; 0 here keeps the record in zeroed memory
  CommandInput setup[kMaxSetup];
  int setup_count = 0;
  // steps[1] to steps[step_count] are the history; steps[0] holds the
  // listing and the table the setup left.
  Step steps[kMaxSteps + 1];
  int step_count = 0;
  Question questions[kMaxQuestions];
  int question_count = 0;
  int left_out = 0;   // the step a kCommand question asks for; 0 for none
  Evidence evidence;  // what the question shows of it
};

// The exercise being made or written (generator.cpp).
extern Exercise exercise;

// ---- One attempt at an exercise ----

inline constexpr int kNameCount = 36;  // the file names steps.cpp offers
inline constexpr int kTextCount = 34;  // and the texts

// What an attempt keeps besides the exercise.
struct Attempt {
  bool name_used[kNameCount] = {};
  bool text_used[kTextCount] = {};
  bool full = false;  // the setup nearly fills the directory
  // and its files nearly fill the disk: three clusters each, but one of two
  bool full_disk = false;
  // The two files of the lesson: `lower` in a lower slot than `target`, both
  // made in the setup; left alone until `target` is brought back.
  int lower = 0;
  int target = 0;
  LineText target_name;
  bool spare_lesson = false;  // lower and target are not to be touched
  bool in_window = false;     // from the first of their deletions to the UNERASE: nothing allocates
  int undelete_step = 0;
  int allocate_step = 0;
  // Each slot's name when it last went from live to not.
  LineText deleted_name[kDirectoryEntries];
  // Each slot's text as its file last wrote it: by the CREATE, COPY or
  // CHANGE that made it, what is its own.
  FileText written_text[kDirectoryEntries];
};

// The attempt being made (generator.cpp).
extern Attempt attempt;

// ---- The disk as it stands, read through the file system (run.cpp) ----

bool IsLive(int slot);

// The name in `slot` as typed: without the blanks that pad it.
LineText NameOf(int slot);

// That name with "@" for its first letter, as DEL leaves it.
LineText DeletedNameOf(int slot);

// How many clusters the entry in `slot` names.
int ClusterCount(int slot);

// Whether a file or deleted entry is named exactly `name`.
bool NameTaken(const LineText& name);

// How many clusters a text of `length` characters takes.
int ClustersFor(int length);

// ---- Setup and steps, run and kept (run.cpp) ----

// Runs a command of the setup and keeps it; false when it left a key untaken.
bool AddSetup(const CommandInput& command);

// Runs `command` as the next step of the history and keeps it, with what it
// printed, the listing and the table after it, and, for an UNERASE that
// brought a file back, what TYPE shows of it. False when the history is full
// or the command left a key untaken.
bool TakeStep(const CommandInput& command, Verb verb);

// XDIR, the table and the clusters named after a step, and for a step that
// brought a file back what TYPE shows of it: into `step`.
void KeepWhatStepLeft(Step& step);

// The disk the setup makes, written as SAVE writes it into a new host file at
// `path`: 0, or the host's error code (SaveImageToNewFile).
int WriteSetupDisk(const char* path);

// ---- Names, texts and steps chosen from the disk as it stands (steps.cpp) ----

// A name not used in this exercise yet, taken when `take`; empty when none is
// left.
LineText FreshName(bool take);

// A text of `clusters` clusters, one not used yet when there is one.
LineText FreshText(int clusters);

// 1 to 3 clusters, the smaller more often.
int SomeClusters();

// A live slot chosen at random, the lesson's two left out while they are
// spared; -1 when there is none.
int SomeLiveSlot();

// Each takes one step of its kind, or a refusal where the disk has no room
// for it; false as TakeStep gives it.
bool TakeRefusal();
bool TakeCreate(int clusters);
bool TakeCopy();
bool TakeRename();
bool TakeChange();
bool TakeDelete(int slot);
bool TakeHide();
bool TakeUndelete(int slot, const LineText& old_name);
bool TakeSomeUndelete();

// ---- The questions (questions.cpp) ----

// The messages a step printed: its lines but for what CREATE and CHANGE
// always print (the request for the text and the text's echo, and the old
// text CHANGE shows first).
void MessagesOf(const Step& step, Lines* messages);

// Whether a step printed a message.
bool Refused(const Step& step);

// How much of its own text a file brought back shows: its text now compared
// cluster by cluster with the text it last wrote itself.
enum class OwnText { kAll, kPart, kNone };
OwnText HowMuchOwn(const Step& step);

// Chooses the questions of the exercise from its steps, and the step left
// out with what the sheet shows of it; only questions the sheet decides and
// does not answer itself. False when the level's questions cannot all be
// asked so.
bool ChooseQuestions();

// ---- Whether the evidence decides the step left out (decide.cpp) ----

// Whether what the sheet shows of step k, left out (XDIR before and after
// it, that it printed nothing, and `evidence`), leaves no other command that
// could have been typed there: every command word with the exercise's names,
// their "@" forms and its texts is tried on the disk as it stood before the
// step. Fills in what TYPE showed for the evidence that asks it. Leaves the
// disk as it found it.
bool Decides(int k, Evidence& evidence);

// ---- Writing within 80 columns (handout.cpp) ----

inline constexpr int kWidth = 80;

void WriteLine(const LineText& line);
LineText Blanks(int count);
void WriteIndented(int indent, const LineText& line);
void WriteBlock(int indent, const Lines& lines);

// `text` after `first`, broken at blanks into lines of at most 80 columns,
// each line after the first begun with `indent` blanks.
void WriteWrapped(const LineText& first, const LineText& text, int indent);

LineText Number(long long value);

// "Step 4", and the like: a word and a number.
LineText WordAndNumber(const char* word, long long value);

// ---- The answers (answers.cpp) ----

// The free clusters of `table`: "2, 3 and 9 to 47 (41 clusters)."
LineText FreeClusters(const ClusterTable& table);

// What TYPE showed, under an answer or a question, and after it, where a
// run of "@" is too long to count on paper or a blank begins or ends it, the
// same written out: " market.@@@@@@@@@@" as "that is: [blank]market.[10 @]".
void WriteTypeShown(const Lines& shown);

// The answer to `question`, from the empty line before it.
void WriteAnswer(const Question& question);

// ---- The exercise made (generator.cpp, plan.cpp) and written (handout.cpp) ----

// The history by the level's plan, each move taken as a step; false when a
// step could not be taken.
bool TakeHistory();

// Makes the exercise of `seed` at `level` (1 to 3) into `exercise`.
void MakeExercise(std::uint32_t seed, int level);

// Writes `exercise` on the console: the student's sheet, or with `answers`
// the key.
void WriteExercise(bool answers);

}  // namespace tavin::exercises
