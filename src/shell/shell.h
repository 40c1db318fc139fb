// The shell: the command loop, the command table and the command handlers.
// It reaches the disk only through the file system.
#pragma once

#include "text/text.h"

namespace tavin {

// The program: loads DISK.TXT, then prompts, reads and runs command lines
// until an empty line.
void RunShell();

// Runs one command line: upper-cases it, looks up its first word in the
// command table and runs that command, or writes "invalid command {word}".
void ExecuteCommand(const LineText& line);

// Splits `word` at its first blank: `rest` gets what follows the blank and
// `word` what precedes it. Without a blank, `rest` becomes empty.
void SplitFirstWord(LineText& word, LineText& rest);

// SplitFirstWord, then both results padded with blanks or cut to 8.
void SplitNames(LineText& first, LineText& second);

}  // namespace tavin
