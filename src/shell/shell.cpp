// The shell layer: the command loop, the dispatcher over the command table,
// the argument helpers, and a handler for each of the 13 commands. Handlers
// take their names from the argument tail and report their own failures with
// one message line; the loop then goes on.
#include "shell/shell.h"

#include "console/console.h"
#include "fs/fs.h"

namespace tavin {

namespace {

// The rest of the command line after the command word, for the handler.
LineText argument_tail;

constexpr unsigned char kFree = '@';

// ---- Names -------------------------------------------------------------------

// The file name and the second name of the argument tail, each 8 characters.
struct Names {
  NameText first;
  NameText second;
};

Names TakeNames() {
  LineText first = argument_tail;
  SplitNames(first, argument_tail);
  return Names{Fit<kNameLength>(first), Fit<kNameLength>(argument_tail)};
}

bool IsBlankName(const NameText& name) {
  return Equal(name, PadOrCut(NameText{}, kNameLength));
}

bool FileExists(const NameText& name) {
  if (FindFile(name, false) == -1) return false;
  ConsoleWrite(OnScreen("Файл \""));
  ConsoleWrite(name);
  ConsoleWriteLine(OnScreen("\" уже существует"));
  return true;
}

void EnterTextAndCreate(const NameText& name) {
  ConsoleWriteLine(OnScreen("Введите текст файла:"));
  LineText text = ConsoleReadLine();
  if (text.length > kMaxFileLength) {
    text.length = kMaxFileLength;
    ConsoleWrite(OnScreen("Оставлены первые "));
    ConsoleWriteNumber(kMaxFileLength);
    ConsoleWriteLine(OnScreen(" символов"));
  }
  CreateFile(name, text);
}

void MarkDeleted(int i) {
  SectorText entry = ReadDirEntry(i);
  if (entry.length > 0) entry.chars[0] = kFree;
  WriteDirEntry(i, entry);
  RebuildClusterTable();
}

// ---- Listings ----------------------------------------------------------------

bool IsListed(const NameText& name) {
  return name.length > 0 && name.chars[0] != kFree;
}

void ListDirectory() {
  for (int i = 0; i < kDirectoryEntries; ++i)
    if (IsListed(EntryName(i))) ConsoleWriteLine(EntryName(i));
}

void ListDirectoryLong() {
  ConsoleWriteLine(OnScreen("  Имя    Байт Кластеры"));
  for (int i = 0; i < kDirectoryEntries; ++i) {
    NameText name = EntryName(i);
    if (!IsListed(name)) continue;
    ConsoleWrite(name);
    // An invalid length field reports itself here, mid-line, with its own line end.
    ConsoleWriteNumber(EntryLength(i), 4);
    ConsoleWrite(OnScreen(" "));
    for (int j = 1; j <= kClustersPerFile; ++j) {
      int c = EntryCluster(i, j);
      if (c == -1)
        ConsoleWrite(OnScreen("  -"));
      else
        ConsoleWriteNumber(c, 3);
    }
    ConsoleNewLine();
  }
}

// ---- Whole files ---------------------------------------------------------------

void TypeFile() {
  int i = FindFile(TakeNames().first, true);
  if (i == -1) return;
  ConsoleWriteLine(ReadFile(i));
}

void CreateTypedFile() {
  NameText name = TakeNames().first;
  if (FileExists(name)) return;
  if (IsBlankName(name)) return;
  EnterTextAndCreate(name);
}

void CopyFile() {
  Names names = TakeNames();
  int i = FindFile(names.first, true);
  if (i == -1) return;
  if (FileExists(names.second)) return;
  if (IsBlankName(names.second)) return;
  CreateFile(names.second, Fit<kMaxText>(ReadFile(i)));
}

// ---- Deleting, undeleting, renaming, changing ------------------------------------

void DeleteFile() {
  int i = FindFile(TakeNames().first, true);
  if (i == -1) return;
  MarkDeleted(i);
}

void UndeleteFile() {
  NameText name = TakeNames().first;
  // The user types the first letter the file is to get back.
  unsigned char first_letter = name.chars[0];
  name.chars[0] = kFree;
  int i = FindFile(name, true);
  if (i == -1) return;
  SectorText entry = ReadDirEntry(i);
  entry.chars[0] = first_letter;
  WriteDirEntry(i, entry);
  RebuildClusterTable();
}

void RenameFile() {
  Names names = TakeNames();
  int i = FindFile(names.first, true);
  if (i == -1) return;
  if (FileExists(names.second)) return;
  if (IsBlankName(names.second)) return;
  SectorText entry = ReadDirEntry(i);
  bool brought_back = entry.chars[0] == kFree && names.second.chars[0] != kFree;
  for (int k = 0; k < kNameLength; ++k) entry.chars[k] = names.second.chars[k];
  WriteDirEntry(i, entry);
  // A deleted entry made live again names clusters the table counts as free;
  // the next create would write over its text. A REN that hides a file keeps
  // its clusters marked until the next rebuild.
  if (brought_back) RebuildClusterTable();
}

void ChangeFile() {
  NameText name = TakeNames().first;
  int i = FindFile(name, true);
  if (i == -1) return;
  ConsoleWriteLine(ReadFile(i));
  MarkDeleted(i);
  // This create always has room: with this file deleted, at most 15 live
  // entries name at most 45 of the 48 clusters, and a text needs at most 3.
  EnterTextAndCreate(name);
}

// ---- Disk images and version ------------------------------------------------------

// The host file name: the first word of the tail, not cut to 8.
LineText TakeHostName() {
  LineText word = argument_tail;
  SplitFirstWord(word, argument_tail);
  return word;
}

void SaveCommand() {
  LineText name = TakeHostName();
  if (name.length > 0) SaveImage(name);
}

void LoadCommand() {
  LineText name = TakeHostName();
  if (name.length > 0) LoadImage(name);
}

// ---- The command table ------------------------------------------------------------

struct Command {
  LineText word;
  void (*run)();
};

// The position of a word in this table (1 to 13) selects its handler; DEL and
// ERA share one.
constexpr Command kCommandTable[] = {
    {Literal("DIR"), ListDirectory},       //  1
    {Literal("XDIR"), ListDirectoryLong},  //  2
    {Literal("TYPE"), TypeFile},           //  3
    {Literal("DEL"), DeleteFile},          //  4
    {Literal("ERA"), DeleteFile},          //  5
    {Literal("REN"), RenameFile},          //  6
    {Literal("COPY"), CopyFile},           //  7
    {Literal("CHANGE"), ChangeFile},       //  8
    {Literal("CREATE"), CreateTypedFile},  //  9
    {Literal("UNERASE"), UndeleteFile},    // 10
    {Literal("SAVE"), SaveCommand},        // 11
    {Literal("LOAD"), LoadCommand},        // 12
    {Literal("VER"), ShowVersion},         // 13
};
constexpr int kCommandCount = sizeof kCommandTable / sizeof kCommandTable[0];
static_assert(kCommandCount == 13);

// The position (1 to 13) of `word` in the table, or -1.
int FindCommand(const LineText& word) {
  for (int k = 0; k < kCommandCount; ++k)
    if (Equal(word, kCommandTable[k].word)) return k + 1;
  return -1;
}

}  // namespace

void SplitFirstWord(LineText& word, LineText& rest) {
  rest.length = 0;
  for (int p = 0; p < word.length; ++p) {
    if (word.chars[p] == ' ') {
      rest.length = word.length - p - 1;
      for (int i = 0; i < rest.length; ++i) rest.chars[i] = word.chars[p + 1 + i];
      word.length = p;
      return;
    }
  }
}

void SplitNames(LineText& first, LineText& second) {
  SplitFirstWord(first, second);
  PadOrCutInPlace(first, kNameLength);
  PadOrCutInPlace(second, kNameLength);
}

void ExecuteCommand(const LineText& line) {
  LineText word = UpperCase(line);
  SplitFirstWord(word, argument_tail);
  int position = FindCommand(word);
  if (position == -1) {
    ConsoleWrite(OnScreen("invalid command "));
    ConsoleWriteLine(word);
    return;
  }
  kCommandTable[position - 1].run();
}

void ShowVersion() {
  ConsoleWriteLine(OnScreen("TAVIN - a model of a tiny text disk"));
  ConsoleWriteLine(OnScreen("Version - 27.08.04"));
}

void RunShell(const LineText& image_name) {
  ConsoleStart();
  // As "load {image_name}" typed at the prompt would, the name as one word.
  LoadImage(UpperCase(image_name));
  for (;;) {
    ConsoleWrite(OnScreen("TAVIN>"));
    LineText line = ConsoleReadLine();
    if (line.length > 0) ExecuteCommand(line);
    ConsoleNewLine();
    if (line.length == 0) break;
  }
  ConsoleStop();
}

}  // namespace tavin
