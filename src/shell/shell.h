// The shell: the command loop, the command table and the command handlers.
// It reaches the disk only through the file system.
#pragma once

#include "text/text.h"

namespace tavin {

// The program: loads the image at host path `image_path` (DISK.TXT unless the
// command line named another), used as given (LoadImageFromPath), then
// prompts, reads and runs command lines until an empty line.
void RunShell(const char* image_path);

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
