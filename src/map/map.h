// The disk map: the whole disk in one picture. Each directory slot with what
// it holds, then the 48 clusters as a grid that says who names each one: a
// live file, a deleted file alone, two live files, a live and a deleted file,
// deleted files alone, or nobody (free). Who names a cluster is what an image
// shows; who wrote it last, it cannot show, and the map does not say.
//
// For each deleted file it says what UNERASE would give now: how many
// characters, and which of its clusters other files name.
//
// A layer of its own above the file system, beside the shell: it judges the
// disk only through the file system's reads and by the same rules (the
// number-field rule, free and deleted entries, clusters off the disk), so the
// map never disagrees with DIR, XDIR and TYPE, and what it says of UNERASE it
// learns where the command does (WhatUneraseGives, of the entry UnerasedEntry
// gives the command). `tavin --map [IMAGE]` prints it and ends.
//
// Its files: judge.cpp judges the disk; draw.cpp lays the picture out and
// holds what this header declares but MapDisk; slots.cpp, grid.cpp and
// unerase_words.cpp draw its parts; page.cpp is the page they are drawn on.
// map_parts.h is what they share.
#pragma once

#include "fs/fs.h"
#include "text/text.h"

namespace tavin {

// What a directory slot holds.
enum class SlotState {
  kFile,     // a live file: DIR lists it and its clusters are in use
  kDeleted,  // "@" first and a valid length field: UNERASE would bring a file back
  kFree,     // "@" first and no valid length field: nothing to bring back
  kEmpty,    // empty text: neither a file nor a free slot
  kInvalid,  // a live file with an invalid length field or a cluster off the
             // disk, or a deleted one with a cluster off the disk
};

struct SlotView {
  SlotState state;
  bool live;                       // DIR lists it: its clusters on the disk are in use
  bool deleted;                    // a deleted file, invalid or not
  bool length_valid;               // the length field reads by the number-field rule
  int length;                      // its value, when valid
  int clusters[kClustersPerFile];  // the cluster fields, -1 for an unused or invalid one
  int undeleted_length;            // a deleted file: the characters TYPE would show once
                                   // UNERASE has brought it back; -1 for any other slot
};

// Who names a cluster (an image cannot show which of them wrote it last).
// `slot` and `other` are directory slots, the lowest first.
enum class CellKind {
  kFree,           // no live or deleted file names it
  kFile,           // live file `slot` alone
  kShared,         // live files `slot`, `other` and perhaps more
  kDeleted,        // deleted file `slot` alone
  kDeletedShared,  // deleted files `slot`, `other` and perhaps more, no live file
  kTaken,          // live file `slot`, and deleted file `other` (and perhaps more)
};

struct ClusterView {
  CellKind kind;
  int slot;     // -1 when none
  int other;    // -1 when none
  bool marked;  // the cluster-use table marks it used (ReadClusterTable): a live
                // file names it, or a REN hid the file that did and the table
                // has not been worked out again since
};

struct DiskMap {
  SlotView slots[kDirectoryEntries];
  ClusterView clusters[kClusterCount];
};

// Judges the disk in memory, slot by slot and cluster by cluster, by reads
// alone: the disk and the table are left as they are, and nothing is written
// on the screen.
DiskMap MapDisk();

// Writes the picture of `map`, titled with the host path `image_path` as the
// console shows a host file name (a character code page 866 lacks as "?"),
// through the console, for a screen of `columns` (80 and more all get the
// picture for 80): no line wider than one column short of the screen, so that
// nothing wraps. Under 60 columns a slot's text has a line of its own and the
// grid 6 clusters to a row; under 40 the picture is the one for 40, and its
// first line says so. Names and texts as the console shows them, with bell,
// backspace, line feed and carriage return as "∙" so that the picture keeps
// its columns. `colours` is 0 for none, or the terminal's
// (ConsoleColourCount): one for each of the 16 slots with 256; with 8 or 16,
// six, for slots 0 to 5 as they are, 6 to 11 underlined and 12 to 15 bold.
// The characters are the same either way.
//
// `rows` is the height the picture may take. Where it is taller it folds, a
// step at a time, until it fits: each deleted file's UNERASE line in its row
// instead, in short words, in the place of its text (at 60 columns and more; an
// invalid one's row says what is wrong, and its line stays); no blank lines
// between the parts, and the free clusters at the end of the grid on the line
// of its last used cell; the title at the end of the slot list's heading line;
// the legend as a key, several kinds of cell to a line; no heading over the
// grid. Nothing of the disk is left out. `rows` 0 is a pipe's: the compact form
// where that fits in 23 rows and the full one does not, and nothing more.
void ShowMap(const DiskMap& map, const char* image_path, int columns, int rows, int colours);

// tavin --map [IMAGE]: starts the console for output, loads the image at host
// path `image_path` (DISK.TXT unless the user named another), used as given
// (LoadImageFromPath), and prints its map for the console's columns, and on a
// terminal to fit above the shell's prompt. Returns the exit status: 0, or 1
// when the image cannot be read (the LOAD message on standard error).
int RunMap(const char* image_path);

// ---- The map of the disk in memory, beside a session (the web edition's pane)

// Room for any picture DrawSessionMap draws.
inline constexpr int kSessionMapBytes = 64 * 1024;

// Draws the picture of the disk in memory as the session has it now (not of an
// image file) into `out`, at most `capacity` bytes, and returns how many bytes
// it put there: the bytes `tavin --map` writes of that disk on a screen of
// `columns` with `colours` (0 for none, 16 or 256, as ShowMap takes them),
// colour sequences and all, each line ended by a line feed. `rows` is the
// height the picture may take, which it folds to fit as ShowMap does; 0 keeps
// the form a pipe gets. Two things an image just loaded never shows: the
// heading names the image last loaded or saved (LastImageReport), as in "Disk
// in memory, last LOAD DISK.TXT", or says that none was; and where the
// cluster-use table marks clusters used that no live file names (a REN to a
// name that begins with "@" leaves them so until the table is next worked out),
// a line under the grid says so. Call it between commands. It writes nothing to
// the console, changes nothing on the disk or in the table, and allocates
// nothing. A picture longer than `capacity` is cut after its last whole line
// that fits.
int DrawSessionMap(unsigned char* out, int capacity, int columns, int rows, int colours);

}  // namespace tavin
