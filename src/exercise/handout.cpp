// Writing an exercise within 80 columns, as the student's sheet or as the
// key (--answers):
//
//   Tavin exercise 42 (level 2)          the key: "Answer key: Tavin ..."
//
//   Setup       the lines that make the starting disk on a blank one, each
//               from the first column as it is typed, the command that writes
//               that disk to a file instead, and the XDIR it shows
//   History     the steps typed after them, each under its number, one of
//               them left out for a question to find
//   Questions   3 to 6; on the sheet room to answer after each, on the key
//               each answer under its question
//   a closing tip on how Tavin itself checks each answer of the sheet
//
// A class set is one sheet a seed, a form feed between two. Every answer
// written is one of the outputs kept when the exercise was run.
#include <cerrno>

#include "console/console.h"
#include "exercise/exercise.h"
#include "exercise/exercise_parts.h"

namespace tavin {

namespace exercises {

void WriteLine(const LineText& line) {
  ConsoleWriteLine(line);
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

LineText Number(long long value) {
  LineText text;
  AppendNumber(text, value);
  return text;
}

LineText WordAndNumber(const char* word, long long value) {
  return Join(FromAscii(word), Number(value));
}

namespace {

void WriteAscii(const char* ascii) {
  WriteLine(FromAscii(ascii));
}

// A paragraph of plain text.
void WriteParagraph(const char* ascii) {
  WriteWrapped(LineText{}, FromAscii(ascii), 0);
}

void WriteHeading(const char* title) {
  LineText rule;
  for (int i = 0; title[i] != '\0'; ++i) AppendChar(rule, '-');
  WriteAscii(title);
  WriteLine(rule);
}

// "tavin --exercise 42" with " --level 3" where the level is not 2.
LineText ExerciseCommand() {
  LineText command = WordAndNumber("tavin --exercise ", exercise.seed);
  if (exercise.level != 2) Append(command, WordAndNumber(" --level ", exercise.level));
  return command;
}

// ---- The questions -------------------------------------------------------------------

// The question as asked: "3. What does XDIR show after step 7?".
void WriteAsked(int number, const Question& question) {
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
                  FromAscii(" is left out of the history. It printed nothing. XDIR before it "
                            "and after it:"));
      break;
  }
  WriteWrapped(first, text, 3);
}

// What else the question on the step left out shows: what TYPE of a file
// showed after it, or the clusters the table held free.
void WriteEvidence(int k) {
  const Evidence& evidence = exercise.evidence;
  if (evidence.type) {
    ConsoleNewLine();
    WriteLine(Join(Join(Literal("   After it, TYPE "), evidence.name), Literal(" showed:")));
    WriteTypeShown(evidence.type_shown);
  }
  if (evidence.table) {
    ConsoleNewLine();
    WriteWrapped(Literal("   After it, the cluster-use table held free: "),
                 FreeClusters(exercise.steps[k].table), 3);
  }
}

// The question on the step left out shows XDIR before it and after it, side
// by side, and asks for the command.
void WriteBeforeAndAfter(int k) {
  constexpr int kIndent = 5, kColumn = 26;
  const Lines& before = exercise.steps[k - 1].listing;
  const Lines& after = exercise.steps[k].listing;
  ConsoleNewLine();
  WriteIndented(kIndent, Join(PadOrCut(FromAscii("Before"), kColumn), FromAscii("After")));
  for (int i = 0; i < before.count || i < after.count; ++i) {
    LineText row = PadOrCut(i < before.count ? before.line[i] : LineText{}, kColumn);
    if (i < after.count) Append(row, after.line[i]);
    WriteIndented(kIndent, WithoutTrailingBlanks(row));
  }
  WriteEvidence(k);
  ConsoleNewLine();
  WriteIndented(3, Join(WordAndNumber("Which command was step ", k), FromAscii("?")));
}

// On the sheet, room to write the answer after a question; on the key, the
// answer.
constexpr int kRoomToAnswer = 2;

void WriteQuestion(int number, const Question& question, bool answers) {
  WriteAsked(number, question);
  if (question.ask == Ask::kCommand) WriteBeforeAndAfter(question.step);
  if (answers) {
    WriteAnswer(question);
  } else {
    for (int i = 0; i < kRoomToAnswer; ++i) ConsoleNewLine();
  }
}

// ---- The sheet -------------------------------------------------------------------------

void WriteTitle(bool answers) {
  LineText title = Join(answers ? Literal("Answer key: ") : LineText{},
                        WordAndNumber("Tavin exercise ", exercise.seed));
  Append(title, WordAndNumber(" (level ", exercise.level));
  AppendChar(title, ')');
  WriteLine(title);
  ConsoleNewLine();
}

void WriteSetup() {
  WriteHeading("Setup");
  WriteParagraph(
      "Start Tavin in an empty folder, so that it begins on a blank disk, and type "
      "these lines (the line after a CREATE is the text typed for it):");
  ConsoleNewLine();
  for (int i = 0; i < exercise.setup_count; ++i) {
    WriteLine(exercise.setup[i].line);
    if (exercise.setup[i].has_text) WriteLine(exercise.setup[i].text);
  }
  ConsoleNewLine();
  LineText disk = Join(Literal("Or skip the typing: "), ExerciseCommand());
  Append(disk, Literal(" --disk FILE writes the disk these lines make into a new file FILE, "
                       "to start Tavin on (tavin FILE) or to LOAD."));
  WriteWrapped(LineText{}, disk, 0);
  ConsoleNewLine();
  WriteAscii("XDIR then shows:");
  ConsoleNewLine();
  WriteBlock(4, exercise.steps[0].listing);
  ConsoleNewLine();
}

void WriteHistory() {
  WriteHeading("History");
  WriteParagraph(
      "Then these steps are typed, one after another, each under its number (the "
      "line under a CREATE or a CHANGE is the text typed for it):");
  ConsoleNewLine();
  int left_out_question = 0;
  for (int i = 0; i < exercise.question_count; ++i)
    if (exercise.questions[i].ask == Ask::kCommand) left_out_question = i + 1;
  for (int k = 1; k <= exercise.step_count; ++k) {
    LineText label = WordAndNumber("Step ", k);
    const Step& step = exercise.steps[k];
    if (k == exercise.left_out) {
      Append(label, WordAndNumber(": left out; question ", left_out_question));
      WriteLine(Join(label, Literal(" asks what it was")));
      continue;
    }
    WriteLine(Join(label, Literal(":")));
    WriteLine(step.command.line);
    if (step.command.has_text) WriteLine(step.command.text);
  }
  ConsoleNewLine();
}

bool AsksAny(Ask ask) {
  for (int i = 0; i < exercise.question_count; ++i)
    if (exercise.questions[i].ask == ask) return true;
  return false;
}

// How Tavin itself checks each answer the sheet asks for.
void WriteTip() {
  LineText tip = Literal(
      "To check an answer, start Tavin on the setup's disk (or type the setup in an empty "
      "folder), then type the steps up to the question's, and XDIR or TYPE.");
  if (AsksAny(Ask::kCommand))
    Append(tip, Literal(" For the step left out, type your answer in its place."));
  WriteWrapped(LineText{}, tip, 0);
  if (AsksAny(Ask::kFree))
    WriteWrapped(LineText{},
                 Literal("The cluster-use table is in memory only: tavin --trace FILE says after "
                         "each step which clusters it made used or free (its \"table:\" lines), "
                         "and at the start those in use are the ones XDIR lists."),
                 0);
}

}  // namespace

void WriteExercise(bool answers) {
  WriteTitle(answers);
  WriteSetup();
  WriteHistory();
  WriteHeading("Questions");
  for (int i = 0; i < exercise.question_count; ++i) {
    WriteQuestion(i + 1, exercise.questions[i], answers);
    ConsoleNewLine();
  }
  WriteTip();
}

}  // namespace exercises

// ---- The face ----------------------------------------------------------------------

int RunExercises(const ExerciseRequest& request, int* disk_error) {
  // Plain characters and LF line ends, colour or not.
  ConsoleStartOutput();
  *disk_error = 0;
  for (std::uint64_t seed = request.first_seed; seed <= request.last_seed; ++seed) {
    exercises::MakeExercise(static_cast<std::uint32_t>(seed), request.level);
    if (request.disk_path != nullptr) *disk_error = exercises::WriteSetupDisk(request.disk_path);
    ConsoleEndInMemory();
    if (*disk_error != 0) return *disk_error == EEXIST ? 2 : 1;
    if (seed > request.first_seed) {
      constexpr unsigned char kFormFeed = '\f';  // a page of its own
      ConsoleWriteShown(&kFormFeed, 1, &kFormFeed, 0);
    }
    exercises::WriteExercise(request.answers);
  }
  ConsoleStop();
  return 0;
}

}  // namespace tavin
