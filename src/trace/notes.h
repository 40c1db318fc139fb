// The trace's notes of consequence, private to the trace: under a command's
// lines, at most three notes on what its change means for the other files,
// each on one screen line:
//
//   » @RAFT's entry is gone: UNERASE can no longer find it
//   » cluster 9 was deleted @RAFT's: its text there is now CAT's
//   » cluster 1 is also CAT's: TYPE BOB shows CAT's text there
//   » MEMO: clusters 0 -> 0 2
//
// Each is said only where the disk as it was before the command and as it is
// after show it true, and each has a short form for a screen too narrow for
// it. And the reads of the entries of a disk given that the notes share with
// the sector lines. Definitions in notes.cpp.
#pragma once

#include "fs/fs.h"
#include "trace/trace.h"

namespace tavin {

// The lowest live slot of `disk` whose entry names cluster c, or else the
// lowest free or deleted one; -1 when none does. `except` is left out.
int Naming(const Disk& disk, int c, int except);

// Whether a live entry of `disk` other than entry i names one of the
// clusters on the disk that entry i names.
bool SharesClusters(const Disk& disk, int i);

// Writes the notes of what `command` changed from `before` to `after`.
void ShowNotes(TracedCommand command, const Disk& before, const Disk& after);

}  // namespace tavin
