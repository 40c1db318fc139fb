// The shell layer: the command loop, the dispatcher over the command table,
// the argument helpers, and a handler for each of the 13 commands. Each
// handler is given the argument tail, the rest of the line after the command
// word. A check that fails (a name not found, a name already taken) writes
// its one message line and ends the command. A message written while a text
// is read or stored ("incorrect file length", "Bad sector number") ends
// nothing: the command goes on with what was read, so CHANGE of a file whose
// length field is invalid shows an empty text and still replaces the file.
// The loop then goes on.
#include "shell/shell.h"

#include <cstddef>

#include "console/console.h"
#include "fs/fs.h"
#include "text/bytes.h"
#include "text/utf8.h"
#include "trace/trace.h"

namespace tavin {

namespace {

// ---- Names -------------------------------------------------------------------

// W blanks, and the first W of the `count` characters of `t` from place
// `start` (from 0), upper-cased and padded with blanks to W: a file name, or a
// command word, as it is taken from the line.
template <int W>
constexpr Text<W> kBlanks = PadOrCut(Text<W>{}, W);

template <int W, int C>
Text<W> UpperPadded(const Text<C>& t, int start, int count) {
  Text<W> padded = kBlanks<W>;
  int taken = count < W ? count : W;
  for (int k = 0; k < taken; ++k) padded.chars[k] = UpperCaseChar(t.chars[start + k]);
  return padded;
}

bool IsBlankName(const NameText& name) {
  return Equal(name, kBlanks<kNameLength>);
}

bool FileExists(const NameText& name) {
  if (FindFile(name, false) == -1) return false;
  ConsoleWrite(OnScreen("Файл \""));
  ConsoleWrite(name);
  ConsoleWriteLine(OnScreen("\" уже существует"));
  return true;
}

void EnterTextAndCreate(const NameText& name) {
  ConsoleWriteLine(OnScreen(kTextRequest));
  LineText text = ConsoleReadLine();
  if (text.length > kMaxFileLength) {
    text.length = kMaxFileLength;
    LineText limit;
    AppendNumber(limit, kMaxFileLength);
    ConsoleWrite(OnScreen("Оставлены первые "));
    ConsoleWrite(limit);
    ConsoleWriteLine(OnScreen(" символов"));
  }
  CreateFile(name, text);
}

void MarkDeleted(int i) {
  SectorText entry = ReadDirEntry(i);
  if (entry.length > 0) entry.chars[0] = kFreeMark;
  WriteDirEntry(i, entry);
  RebuildClusterTable();
}

// ---- Listings ----------------------------------------------------------------

void ListDirectory(const LineText&) {
  for (int i = 0; i < kDirectoryEntries; ++i)
    if (IsLiveFile(EntryName(i))) ConsoleWriteLine(EntryName(i));
}

// An XDIR column with no cluster.
constexpr LineText kNoCluster = Literal("  -");

void ListDirectoryLong(const LineText&) {
  ConsoleWriteLine(OnScreen("  Имя    Байт Кластеры"));
  for (int i = 0; i < kDirectoryEntries; ++i) {
    NameText name = EntryName(i);
    if (!IsLiveFile(name)) continue;
    // A row is made whole and written once.
    LineText row = Fit<kMaxText>(name);
    int length = -1;
    if (!EntryLengthValid(i, &length)) {
      // An invalid length field reports itself mid-row, with its own line end.
      ConsoleWrite(row);
      row.length = 0;
      length = EntryLength(i);
    }
    AppendNumber(row, length, 4);
    AppendChar(row, ' ');
    for (int j = 1; j <= kClustersPerFile; ++j) {
      int c = EntryCluster(i, j);
      if (c == -1)
        Append(row, kNoCluster);
      else
        AppendNumber(row, c, 3);
    }
    ConsoleWriteLine(row);
  }
}

// ---- Whole files ---------------------------------------------------------------

void TypeFile(const LineText& tail) {
  int i = FindFile(SplitNames(tail).first, true);
  if (i == -1) return;
  ConsoleWriteLine(ReadFile(i));
}

void CreateTypedFile(const LineText& tail) {
  NameText name = SplitNames(tail).first;
  if (FileExists(name)) return;
  if (IsBlankName(name)) return;
  EnterTextAndCreate(name);
}

void CopyFile(const LineText& tail) {
  FileNames names = SplitNames(tail);
  int i = FindFile(names.first, true);
  if (i == -1) return;
  if (FileExists(names.second)) return;
  if (IsBlankName(names.second)) return;
  CreateFile(names.second, Fit<kMaxText>(ReadFile(i)));
}

// ---- Deleting, undeleting, renaming, changing ------------------------------------

void DeleteFile(const LineText& tail) {
  int i = FindFile(SplitNames(tail).first, true);
  if (i == -1) return;
  MarkDeleted(i);
}

void UndeleteFile(const LineText& tail) {
  NameText name = SplitNames(tail).first;
  // The user types the first letter the file is to get back.
  unsigned char first_letter = name.chars[0];
  name.chars[0] = kFreeMark;
  int i = FindFile(name, true);
  if (i == -1) return;
  WriteDirEntry(i, UnerasedEntry(i, first_letter));
  RebuildClusterTable();
}

void RenameFile(const LineText& tail) {
  FileNames names = SplitNames(tail);
  int i = FindFile(names.first, true);
  if (i == -1) return;
  if (FileExists(names.second)) return;
  if (IsBlankName(names.second)) return;
  SectorText entry = ReadDirEntry(i);
  bool brought_back = IsFreeOrDeleted(entry) && IsLiveFile(names.second);
  for (int k = 0; k < kNameLength; ++k) entry.chars[k] = names.second.chars[k];
  WriteDirEntry(i, entry);
  // A deleted entry made live again names clusters the table counts as free;
  // the next create would write over its text. A REN that hides a file keeps
  // its clusters marked until the next rebuild.
  if (brought_back) RebuildClusterTable();
}

void ChangeFile(const LineText& tail) {
  NameText name = SplitNames(tail).first;
  int i = FindFile(name, true);
  if (i == -1) return;
  ConsoleWriteLine(ReadFile(i));
  MarkDeleted(i);
  // This create always has room: with this file deleted, at most 15 live
  // entries name at most 45 of the 48 clusters, and a text needs at most 3.
  EnterTextAndCreate(name);
}

// ---- Disk images and version ------------------------------------------------------

// The image the command line named, as given; nullptr when it named none.
const char* command_line_image = nullptr;

// Whether the first word of `tail`, as typed, is exactly the path of the image
// the command line named: SAVE and LOAD then take that file as the command
// line did, so that `tavin lesson.txt` and `save lesson.txt` mean one file
// even where LESSON.TXT is there too.
bool NamesCommandLineImage(const LineText& tail) {
  if (command_line_image == nullptr) return false;
  const unsigned char* path = reinterpret_cast<const unsigned char*>(command_line_image);
  int at = 0;
  for (int i = 0; i < tail.length && tail.chars[i] != ' '; ++i) {
    unsigned char utf8[kMaxUtf8Bytes];
    int count = PutUtf8(Cp866Char(tail.chars[i]), utf8);
    for (int k = 0; k < count; ++k, ++at)
      if (path[at] == '\0' || path[at] != utf8[k]) return false;
  }
  return at > 0 && path[at] == '\0';
}

// The host file name: the first word of the tail, not cut to 8, upper-cased.
// Words after it are ignored.
LineText HostName(const LineText& tail) {
  LineText ignored;
  LineText word = UpperCase(tail);
  word.length = SplitFirstWord(word, ignored);
  return word;
}

void SaveCommand(const LineText& tail) {
  LineText name = HostName(tail);
  if (NamesCommandLineImage(tail))
    SaveImageToPath(command_line_image);
  else if (name.length > 0)
    SaveImage(name);
}

void LoadCommand(const LineText& tail) {
  LineText name = HostName(tail);
  if (NamesCommandLineImage(tail))
    LoadImageFromPath(command_line_image);
  else if (name.length > 0)
    LoadImage(name);
}

void VersionCommand(const LineText&) {
  ShowVersion();
}

// ---- The command table ------------------------------------------------------------

// A command word padded with blanks to 8 characters: the longest, UNERASE,
// has 7, so a typed word padded the same way equals at most one of them, and
// each comparison is one step.
constexpr int kWordLength = 8;
using WordText = Text<kWordLength>;

template <std::size_t N>
constexpr WordText Word(const char (&ascii)[N]) {
  static_assert(N <= kWordLength);  // N counts the closing zero
  return PadOrCut(Fit<kWordLength>(Literal(ascii)), kWordLength);
}

struct Command {
  WordText word;
  void (*run)(const LineText& tail);
  TracedCommand traced;  // what the trace calls the changes it makes
};

// The place of a word in this table selects its handler; DEL and ERA share
// one.
constexpr Command kCommandTable[] = {
    {Word("DIR"), ListDirectory, TracedCommand::kReading},       //  1
    {Word("XDIR"), ListDirectoryLong, TracedCommand::kReading},  //  2
    {Word("TYPE"), TypeFile, TracedCommand::kReading},           //  3
    {Word("DEL"), DeleteFile, TracedCommand::kDelete},           //  4
    {Word("ERA"), DeleteFile, TracedCommand::kDelete},           //  5
    {Word("REN"), RenameFile, TracedCommand::kRename},           //  6
    {Word("COPY"), CopyFile, TracedCommand::kCreate},            //  7
    {Word("CHANGE"), ChangeFile, TracedCommand::kChange},        //  8
    {Word("CREATE"), CreateTypedFile, TracedCommand::kCreate},   //  9
    {Word("UNERASE"), UndeleteFile, TracedCommand::kUndelete},   // 10
    {Word("SAVE"), SaveCommand, TracedCommand::kImage},          // 11
    {Word("LOAD"), LoadCommand, TracedCommand::kImage},          // 12
    {Word("VER"), VersionCommand, TracedCommand::kReading},      // 13
};
constexpr int kCommandCount = sizeof kCommandTable / sizeof kCommandTable[0];
static_assert(kCommandCount == 13);

// On a terminal, the line after "invalid command": the 13 command words of
// the table, and the ways on.
constexpr LineText CommandsHint() {
  LineText hint = Literal("Commands:");
  for (const Command& command : kCommandTable) {
    AppendChar(hint, ' ');
    Append(hint, WithoutTrailingBlanks(command.word));
  }
  Append(hint, Literal("; an empty line ends Tavin; tavin --help explains them"));
  return hint;
}
constexpr LineText kCommandsHint = CommandsHint();

// The command of the table whose word is the first `length` characters of
// `line`, upper-cased, or nullptr.
const Command* FindCommand(const LineText& line, int length) {
  if (length >= kWordLength) return nullptr;
  WordText padded = UpperPadded<kWordLength>(line, 0, length);
  for (const Command& command : kCommandTable)
    if (Equal(padded, command.word)) return &command;
  return nullptr;
}

// Where the first blank of `t` is, or its length when it has none.
int FirstBlank(const LineText& t) {
  int at = 0;
  while (at < t.length && t.chars[at] != ' ') ++at;
  return at;
}

// ---- The command loop --------------------------------------------------------------

// Whether an empty line typed now only warns, and does not end Tavin: on a
// terminal, when the disk has changes not saved and the line before was no
// such warning. A pipe, and the end of the input, end at once.
bool EmptyLineWarns(bool warned_just_before) {
  return !warned_just_before && ConsoleOnTerminal() && !ConsoleInputEnded() &&
         DiskHasUnsavedChanges();
}

}  // namespace

int SplitFirstWord(const LineText& line, LineText& rest) {
  int at = FirstBlank(line);
  rest.length = 0;
  if (at == line.length) return at;
  rest.length = line.length - at - 1;
  CopyRun(rest.chars, 0, line.chars, at + 1, rest.length);
  return at;
}

FileNames SplitNames(const LineText& tail) {
  int at = FirstBlank(tail);
  if (at == tail.length)
    return FileNames{UpperPadded<kNameLength>(tail, 0, tail.length), kBlanks<kNameLength>};
  return FileNames{UpperPadded<kNameLength>(tail, 0, at),
                   UpperPadded<kNameLength>(tail, at + 1, tail.length - at - 1)};
}

namespace {

// "invalid command" and the word, the first `length` characters of `line`;
// on a terminal, with a hint for the lost under it.
void RefuseWord(const LineText& line, int length) {
  ConsoleWrite(OnScreen("invalid command "));
  ConsoleWriteLine(UpperCase(Part(line, 1, length)));
  ConsoleWriteHint(kCommandsHint);
}

// The work of ExecuteCommand; gives what the trace calls the changes of the
// command it ran.
TracedCommand RunCommandLine(const LineText& line) {
  // Split as typed, each word upper-cased as it is taken. The tail is a copy:
  // `line` may be the console's, which a command's own reads replace.
  LineText tail;
  int length = SplitFirstWord(line, tail);
  const Command* command = FindCommand(line, length);
  if (command == nullptr) {
    RefuseWord(line, length);
    return TracedCommand::kReading;
  }
  command->run(tail);
  return command->traced;
}

}  // namespace

void ExecuteCommand(const LineText& line) {
  RunCommandLine(line);
}

void ShowVersion() {
  ConsoleWriteLine(OnScreen("TAVIN - a model of a tiny text disk"));
  ConsoleWriteLine(OnScreen("Version - 27.08.04"));
}

namespace {

// Whether the line before was an empty line that only warned.
bool warned_of_unsaved_changes = false;

}  // namespace

void ShellStart(const char* image_path) {
  ConsoleStart();
  command_line_image = image_path;
  bool loaded = LoadImageFromPath(image_path != nullptr ? image_path : "DISK.TXT");
  if (!loaded) ConsoleWriteHint(Literal("Tavin starts on a blank disk"));
  TraceCommand(TracedCommand::kImage);
  warned_of_unsaved_changes = false;
}

bool ShellStep() {
  ConsoleWrite(OnScreen("TAVIN>"));
  const LineText& line = ConsoleReadLine();
  // Taken first: a command may read lines of its own (CREATE's text).
  bool last = line.length == 0;
  if (last && EmptyLineWarns(warned_of_unsaved_changes)) {
    ConsoleWriteLine(
        OnScreen("Changes not saved: an empty line again ends Tavin; SAVE keeps them"));
    ConsoleNewLine();
    warned_of_unsaved_changes = true;
    return true;
  }
  warned_of_unsaved_changes = false;
  if (!last) {
    TraceCommand(RunCommandLine(line));  // what it changed, under its own output
  }
  ConsoleNewLine();
  return !last;
}

void ShellStop() {
  ConsoleStop();
}

void RunShell(const char* image_path) {
  ShellStart(image_path);
  while (ShellStep()) {
  }
  ShellStop();
}

}  // namespace tavin
