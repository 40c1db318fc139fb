// The answers of the key, each as a student can write it down: XDIR as it
// showed, the free clusters in ranges, what TYPE showed with long runs of
// "@" counted and a blank at either end made visible, each refused step's
// message with the name's padding taken off and its meaning in English, and
// the command left out. Each is one of the outputs kept when the exercise
// was run.
#include "console/console.h"
#include "exercise/exercise_parts.h"

namespace tavin::exercises {

namespace {

const char* VerdictOf(const Step& step) {
  switch (HowMuchOwn(step)) {
    case OwnText::kAll:
      return "all of its own text:";
    case OwnText::kPart:
      return "part of its own text; the rest is another file's:";
    case OwnText::kNone:
      break;
  }
  return "none of its own text; all of it is another file's:";
}

// Runs of "@" from this long are counted for the reader.
constexpr int kLongRun = 4;

// Holds the blank of "[12 @]" while the line is broken at blanks, so that a
// count stays whole.
constexpr unsigned char kKeptBlank = 0xFF;

// `shown` written out for paper: each long run of "@" as "[12 @]", a blank
// that begins or ends it as "[blank]"; false when there is nothing to write
// out.
bool WrittenOut(const LineText& shown, LineText* out) {
  bool any = false;
  for (int i = 0; i < shown.length;) {
    int run = 0;
    while (i + run < shown.length && shown.chars[i + run] == kFreeMark) ++run;
    bool edge_blank = shown.chars[i] == ' ' && (i == 0 || i + 1 == shown.length);
    if (run >= kLongRun) {
      AppendChar(*out, '[');
      Append(*out, Number(run));
      AppendChar(*out, kKeptBlank);
      Append(*out, Literal("@]"));
      i += run;
    } else {
      Append(*out, edge_blank ? Literal("[blank]") : Part(shown, i + 1, 1));
      ++i;
    }
    any = any || run >= kLongRun || edge_blank;
  }
  return any;
}

// "that is: " and `out`, broken at blanks, each count whole.
void WriteWrittenOut(const LineText& out) {
  constexpr int kIndent = 14;
  LineText line = Literal("     that is: ");
  for (int at = 0; at < out.length;) {
    int count = LineOfWords(out, at, kWidth - line.length);
    LineText part = Part(out, at + 1, count);
    for (int i = 0; i < part.length; ++i)
      if (part.chars[i] == kKeptBlank) part.chars[i] = ' ';
    WriteLine(Join(line, part));
    at = AfterBlanks(out, at + count);
    line = Blanks(kIndent);
  }
}

bool EndsWith(const LineText& text, const LineText& end) {
  return text.length >= end.length &&
         Equal(Part(text, text.length - end.length + 1, end.length), end);
}

// What a refusal's message means, in English.
const char* MeaningOf(const LineText& message) {
  constexpr LineText kNotFound = Cp866("не найден");
  constexpr LineText kExists = Cp866("уже существует");
  constexpr LineText kNoRoom = Cp866("Нет места на диске!");
  if (EndsWith(message, kNotFound)) return "not found";
  if (EndsWith(message, kExists)) return "already exists";
  if (Equal(message, kNoRoom)) return "no room on the disk";
  if (Equal(message, Literal("Too many files!"))) return "no free slot in the directory";
  return nullptr;
}

// A message as an answer: the name in its quotes without the blanks that pad
// it to 8, and what it means beside it: 'Файл "GAMES" не найден (file "GAMES"
// not found)'.
LineText MessageAnswer(const LineText& message) {
  LineText shown, name;
  int quotes = 0;
  for (int i = 0; i < message.length; ++i) {
    unsigned char c = message.chars[i];
    if (c == '"') ++quotes;
    if (quotes == 1 && c != '"') {
      AppendChar(name, c);
      continue;
    }
    if (quotes == 2 && c == '"') Append(shown, WithoutTrailingBlanks(name));
    AppendChar(shown, c);
  }
  const char* meaning = MeaningOf(message);
  if (meaning == nullptr) return shown;
  Append(shown, Literal(" ("));
  if (quotes == 2)
    Append(shown, Join(Join(Literal("file \""), WithoutTrailingBlanks(name)), Literal("\" ")));
  Append(shown, FromAscii(meaning));
  AppendChar(shown, ')');
  return shown;
}

// Every step's messages, each on a line of its own after its step number.
void WriteMessages() {
  for (int k = 1; k <= exercise.step_count; ++k) {
    Lines messages;
    MessagesOf(exercise.steps[k], &messages);
    for (int i = 0; i < messages.count; ++i)
      WriteWrapped(Join(Blanks(5), Join(WordAndNumber("step ", k), Literal(": "))),
                   MessageAnswer(messages.line[i]), 7);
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

}  // namespace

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

void WriteTypeShown(const Lines& shown) {
  WriteBlock(5, shown);
  LineText out;
  if (shown.count == 1 && WrittenOut(shown.line[0], &out)) WriteWrittenOut(out);
}

void WriteAnswer(const Question& question) {
  const Step& step = exercise.steps[question.step];
  constexpr LineText kAnswer = Literal("   Answer:");
  constexpr LineText kAnswerAnd = Literal("   Answer: ");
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
      WriteWrapped(kAnswerAnd, FromAscii(VerdictOf(step)), 3);
      WriteTypeShown(step.type_shown);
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

}  // namespace tavin::exercises
