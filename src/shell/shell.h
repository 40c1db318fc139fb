// The shell: the command loop, the command table and the command handlers.
// It reaches the disk only through the file system.
#pragma once

#include "text/text.h"

namespace tavin {

// The program: loads the image `image_name` (DISK.TXT unless the user named
// another) as LOAD does, then prompts, reads and runs command lines until an
// empty line.
void RunShell(const LineText& image_name);

// The two lines VER writes: the credit line and "Version - 27.08.04".
void ShowVersion();

// Runs one command line: upper-cases it, looks up its first word in the
// command table and runs that command, or writes "invalid command {word}".
void ExecuteCommand(const LineText& line);

// Splits `word` at its first blank: `rest` gets what follows the blank and
// `word` what precedes it. Without a blank, `rest` becomes empty.
void SplitFirstWord(LineText& word, LineText& rest);

// The file name and the second name of an argument tail: what precedes its
// first blank and what follows that blank, each padded with blanks or cut to
// 8 characters.
struct Names {
  NameText first;
  NameText second;
};
Names SplitNames(const LineText& tail);

}  // namespace tavin
