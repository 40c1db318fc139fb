// The shell: the command loop, the command table and the command handlers.
// It reaches the disk only through the file system.
#pragma once

#include "text/text.h"

namespace tavin {

// The program: loads the image at host path `image_path`, the one the command
// line named (DISK.TXT when it is nullptr: none named), used as given
// (LoadImageFromPath), then prompts, reads and runs command lines until an
// empty line. A SAVE or LOAD whose name is typed exactly as `image_path`
// takes that file as the command line did; every other name is upper-cased
// and found as the prompt finds names. It is ShellStart, ShellStep until it
// gives false, and ShellStop.
void RunShell(const char* image_path);

// The session a step at a time, for a front end that does something between
// two command lines (the web page redraws its map there):
//   ShellStart  prepares the console and loads the image, as RunShell does;
//   ShellStep   shows the prompt, reads one line and runs it; false when the
//               line ended the session (an empty line, or the end of input);
//   ShellStop   flushes the output and restores the terminal.
void ShellStart(const char* image_path);
bool ShellStep();
void ShellStop();

// The line CREATE and CHANGE write before they read the file's text (UTF-8
// here, as the screen shows it): what tells a reader of the session's lines
// that the next line is a typed text.
inline constexpr char kTextRequest[] = "Введите текст файла:";

// The two lines VER writes: the credit line and "Version - 27.08.04".
void ShowVersion();

// Runs one command line: looks up its first word, upper-cased, in the command
// table and runs that command, or writes "invalid command {WORD}". The command
// takes its names from the rest of the line, upper-cased as well.
void ExecuteCommand(const LineText& line);

// Splits `line` at its first blank: `rest` gets what follows the blank, and
// the length of what precedes it is returned (the whole length, and `rest`
// empty, without a blank). `rest` may not be `line`.
[[nodiscard]] int SplitFirstWord(const LineText& line, LineText& rest);

// The file name and the second name of an argument tail: what precedes its
// first blank and what follows that blank, each padded with blanks or cut to
// 8 characters, and upper-cased.
struct FileNames {
  NameText first;
  NameText second;
};
FileNames SplitNames(const LineText& tail);

}  // namespace tavin
