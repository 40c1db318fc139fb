// Writing an exercise as a handout, within 80 columns:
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
// Every answer written is one of the outputs kept when the exercise was run.
#include "console/console.h"
#include "exercise/exercise.h"
#include "exercise/exercise_parts.h"

namespace tavin {

namespace exercises {

namespace {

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
  const LineText& shown = step.type_shown.count > 0 ? step.type_shown.line[0] : LineText{};
  int own = 0, pieces = 0;
  for (int at = 0; at < step.own_text.length; at += kClusterLength, ++pieces)
    if (Equal(Part(shown, at + 1, kClusterLength), Part(step.own_text, at + 1, kClusterLength)))
      ++own;
  if (own == pieces) return "all of its own text:";
  if (own == 0) return "none of its own text; all of it is another file's:";
  return "part of its own text; the rest is another file's:";
}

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
                  FromAscii(" is left out of the history. XDIR before it and after it:"));
      break;
  }
  WriteWrapped(first, text, 3);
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
  ConsoleNewLine();
  WriteIndented(3, Join(WordAndNumber("Which command was step ", k), FromAscii("?")));
}

// Every step's messages, each on a line of its own after its step number.
void WriteMessages() {
  for (int k = 1; k <= exercise.step_count; ++k) {
    Lines messages;
    MessagesOf(exercise.steps[k], &messages);
    for (int i = 0; i < messages.count; ++i)
      WriteIndented(5, Join(Join(WordAndNumber("step ", k), FromAscii(": ")), messages.line[i]));
  }
}

// The command of the step left out. DEL and ERA are one command: either is
// the answer, and the other is given beside it.
LineText LeftOutCommand(const Step& step) {
  LineText line = step.command.line;
  if (step.verb == Verb::kDelete || step.verb == Verb::kErase) {
    LineText other = step.command.line;
    RemoveFirst(other, 4);
    Append(line, FromAscii(step.verb == Verb::kDelete ? " (or ERA " : " (or DEL "));
    Append(line, other);
    AppendChar(line, ')');
  }
  return line;
}

void WriteAnswer(const Question& question) {
  const Step& step = exercise.steps[question.step];
  const LineText kAnswer = FromAscii("   Answer:");
  const LineText kAnswerAnd = FromAscii("   Answer: ");
  ConsoleNewLine();
  switch (question.ask) {
    case Ask::kListing:
      WriteLine(kAnswer);
      WriteBlock(5, step.listing);
      break;
    case Ask::kFree:
      WriteWrapped(kAnswerAnd, FreeClusters(step.table), 3);
      break;
    case Ask::kType:
      WriteWrapped(kAnswerAnd, FromAscii(Verdict(step)), 3);
      WriteBlock(5, step.type_shown);
      break;
    case Ask::kMessages:
      WriteLine(kAnswer);
      WriteMessages();
      break;
    case Ask::kCommand:
      WriteLine(Join(kAnswerAnd, LeftOutCommand(step)));
      break;
  }
}

void WriteQuestion(int number, const Question& question, bool answers) {
  WriteAsked(number, question);
  if (question.ask == Ask::kCommand) WriteBeforeAndAfter(question.step);
  if (answers) WriteAnswer(question);
}

void WriteSetup() {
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
}

void WriteHistory() {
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
}

}  // namespace

void WriteExercise(bool answers) {
  LineText seed = Number(exercise.seed);
  WriteLine(Join(FromAscii("Tavin exercise "), seed));
  LineText command = Join(FromAscii("Its answers: tavin --exercise "), seed);
  Append(command, FromAscii(" --answers"));
  WriteLine(command);
  ConsoleNewLine();
  WriteSetup();
  WriteHistory();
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

}  // namespace exercises

int RunExercise(std::uint32_t seed, bool answers) {
  // A handout: plain characters and LF line ends, colour or not.
  ConsoleStartOutput(false);
  exercises::MakeExercise(seed);
  ConsoleEndInMemory();
  exercises::WriteExercise(answers);
  ConsoleStop();
  return 0;
}

}  // namespace tavin
