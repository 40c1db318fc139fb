// The trace (tavin --trace): after each command line, a few lines that say
// what it did to the disk and to the cluster-use table, and what that means
// for the other files, among the session's own lines:
//
//   TAVIN>create list
//   Введите текст файла:
//   Call Ann
//   » @EMO    0800---- -> LIST    0801----  slot 0, line 1: created
//   » @@@@@@@@@@@@@@@@ -> Call Ann@@@@@@@@  cluster 1, 1st half, line 19: LIST
//   » table: cluster 1 now used
//   » @EMO's entry is gone: UNERASE can no longer find it
//
// A layer between the shell and the file system: the shell calls it once
// after each command, telling it which command ran, and it reads the disk and
// the table through the file system alone, keeping a copy of both as they
// were after the command before. Every line begins with the mark "»", which
// no line of the session can begin with, fits in 80 columns (and a column
// short of a narrower terminal), and is dim when the console wants colour.
// Its parts: trace.cpp (what changed), notes.h (what it means), lines.h (the
// lines as the screen shows them).
#pragma once

namespace tavin {

// Whether the trace is on: set by TraceStart, for the whole run.
extern bool trace_on;

// Turns the trace on, before the session starts: the disk and the table as
// they stand then (blank) are what the first command is compared with. Asks
// the console whether colour is wanted (ConsoleColourWanted), so the colour
// choice must be made before.
void TraceStart();

// The command a line ran, as the trace tells commands apart: what a change
// is called comes from the command that made it, since the fields before and
// after may look alike for changes of other meanings (a new file in a deleted
// file's slot, of its length and in its clusters, is no UNERASE).
enum class TracedCommand {
  kReading,   // DIR, XDIR, TYPE and VER, and a word that is no command
  kCreate,    // CREATE and COPY: a new file in the lowest free slot
  kChange,    // CHANGE: the file deleted, then created again
  kDelete,    // DEL and ERA
  kUndelete,  // UNERASE
  kRename,    // REN
  kImage,     // LOAD and SAVE, and the image loaded at start
};

// Writes what `command` changed since the last call, or since TraceStart:
// one line for a LOAD (and nothing else) or a SAVE that read or wrote an
// image, one line for each sector that changed, then the clusters the table
// now holds used or free. Nothing when nothing changed and no image was read
// or written.
void TraceChanges(TracedCommand command);

// The shell's one call after each command line (and after the start-up load,
// which the session begins with): with the trace off, one flag test.
inline void TraceCommand(TracedCommand command) {
  if (trace_on) TraceChanges(command);
}

}  // namespace tavin
