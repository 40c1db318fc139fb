// What the map's files share, private to src/map/: the judgments the words
// need (judge.cpp), the layout a screen makes of the picture (draw.cpp), the
// page the picture is drawn on (page.cpp), and the parts of the picture
// (unerase_words.cpp, slots.cpp, grid.cpp). map.h is the map's face; nothing
// outside src/map/ includes this.
#pragma once

#include "console/console.h"
#include "fs/fs.h"
#include "map/map.h"
#include "text/text.h"

namespace tavin::map_parts {

// ---- Judging (judge.cpp) ---------------------------------------------------------

bool NamesCluster(const SlotView& view, int c);
bool NamesClusterOffDisk(const SlotView& view);

// How many live files (or, not `live`, deleted files) name cluster c.
int FilesNaming(const DiskMap& map, int c, bool live);

// Whether a key types c as a character of a name: not a blank, a control
// character or DEL (which erases), nor a letter upper-casing would change.
bool TypedInAName(unsigned char c);

// Whether a name typed at the prompt reaches a deleted slot by UNERASE.
enum class Reach {
  kTyped,        // a name typed reaches it
  kBlankInside,  // a blank and then more: the typed name would stop at the blank
  kLowerCase,    // a letter a to z: the typed one is upper-cased
  kNoKey,        // a control character or DEL: no key types it
};

// Who else names a cluster of a deleted file: live files, or other deleted
// files, or nobody.
struct Claim {
  bool live;  // a live file names it
  int slot;   // the lowest such file (live, or deleted and not the one asked about); -1 for none
  int other;  // a second live file that names it, or -1
};

bool SameClaim(const Claim& a, const Claim& b);

// What UNERASE would give now of a deleted slot, as facts.
struct UneraseFacts {
  Reach reach;                    // the rest holds only when kTyped
  int before[kDirectoryEntries];  // lower slots of the same name: UNERASE brings them back first
  int before_count;
  int twins[kDirectoryEntries];    // lower live files of its name but the first letter, which TYPE
  int twin_count;                  // of that name finds instead of this one
  int clusters[kClustersPerFile];  // the clusters on the disk it names, each once
  Claim claims[kClustersPerFile];  // who else names each
  int count;
  bool no_other_names;  // it names clusters, and no other file names any of them
  bool all_live;        // it names clusters, and live files name every one of them
  int length;           // the characters TYPE would show once it is back
};

// The facts of UNERASE of deleted slot i of `map`.
UneraseFacts JudgeUnerase(const DiskMap& map, int i);

// ---- The layout: what the screen's width makes of the picture (draw.cpp) ------------

struct Layout {
  int limit;          // the widest line: a column short of the screen, so nothing wraps
  bool narrow;        // a slot's text on a line of its own
  int text_width;     // the text column of a slot's row, when not narrow
  int grid_columns;   // clusters to a row of the grid
  int label_width;    // the grid's row labels
  int indent;         // where the lines under a slot start
  int hang;           // how much further an UNERASE line's further lines start
  bool many_colours;  // a colour for each slot
  int narrower;       // a screen under 40 columns, this one's, drawn for 40; else 0
  // The folds that make a picture fit a screen's height, each on top of the
  // ones before it:
  bool compact;       // each deleted file's UNERASE in its row, in short words (wide only)
  bool tight;         // no blank line between the parts
  bool title_beside;  // the title on the slot list's heading line, at its end, where it fits
  bool key;           // the legend in short words, several kinds of cell to a line
  bool bare_grid;     // no heading over the grid: its rows' labels say which clusters
};

inline constexpr int kNoColour = -1;      // the terminal's own colours
inline constexpr int kSlotRowWidth = 38;  // a slot's row up to its text column
inline constexpr int kNumberWidth = 5;    // a slot's number, right-aligned, and a blank
inline constexpr int kCellPitch = 6;      // a cell of the grid: its text right-aligned in 5,
                                          // and a blank before
inline constexpr int kLegendIndent = 8;   // a legend's words, after the cell they explain

// The colour of slot i's number and name in the list and in the grid.
int SlotColour(int slot, const Layout& layout);

// ---- The page: where the picture's lines go (page.cpp) --------------------------------
//
// The picture is drawn a line at a time by the same code whatever becomes of
// it: written through the console as each line ends, kept in a caller's
// buffer, or only counted, to learn how many rows a layout takes.

enum class PageSink {
  kConsole,  // each line written through the console as it ends
  kBuffer,   // the lines kept in a caller's buffer, each ended by a line feed
  kCount,    // nothing kept: the line ends counted
};

// Begins a page. `colours` says which colour sequences its lines carry: 0
// none, 16 those of the text palette, 256 those of a 256-colour terminal.
// `out` and `capacity` are the buffer of kBuffer, else unused.
void StartPage(PageSink sink, int colours, unsigned char* out, int capacity);

// The line ends so far; and for kBuffer, the bytes kept.
int PageRows();
int PageBytes();

// Writes `text` in `colour` (kNoColour, or a palette number). Blanks written
// with WriteBlanks take whatever colour is in force, so that a run of one
// colour takes one sequence.
void WriteIn(int colour, const LineText& text);
void WriteBlanks(int count);

// Ends the line, in the terminal's own colours.
void EndLine();

// Words written one after another in the terminal's colours, broken into
// lines as text.h breaks them (LineOfWords): the first line from `column`,
// each further one from `indent`, none past `limit`. They are gathered, and
// written at EndFlow. The title's host path is the longest there is: a path
// the host opens is shorter than kMaxPath.
inline constexpr int kMaxPath = 4096;
struct Flow {
  int column;  // where the first line goes on
  int indent;  // where each further line starts
  int limit;   // no line passes it
  unsigned char chars[kMaxPath + 64];
  int length;  // of the words so far
};

Flow StartFlow(int column, int indent, int limit);
void Say(Flow& flow, const LineText& text);
void Say(Flow& flow, const char* ascii);
void Say(Flow& flow, int value);
// Writes the words gathered, and ends the last line.
void EndFlow(Flow& flow);

// "2", "2 and 5", "2, 5 and 7": the first `count` of `values`.
void SayList(Flow& flow, const int* values, int count);

// How slot i is called in words: its name as shown, without the blanks after
// it; "slot N" for a name of blanks.
LineText Called(int i);
// "NEW's".
void SayOwner(Flow& flow, int i);

// `text` with blanks on the left up to `width` characters.
LineText RightAligned(const LineText& text, int width);
LineText NumberText(int value);

// `text` with the bytes that would act on the screen replaced by the stand-in.
template <int C>
Text<C> WithStandIns(Text<C> text) {
  for (int k = 0; k < text.length; ++k) text.chars[k] = ShownInItsColumn(text.chars[k]);
  return text;
}

// ---- The parts of the picture -------------------------------------------------------

// What UNERASE would give now of deleted slot i, in full or in the short
// words of a slot's text column (unerase_words.cpp).
void SayUnerase(Flow& flow, const DiskMap& map, int i, bool short_words);

// The slot list, with its heading line, and `title` at the end of that line
// when it is not empty (slots.cpp).
LineText SlotListHeading(const Layout& layout);
void WriteSlots(const DiskMap& map, const Layout& layout, const LineText& title);

// The grid of clusters with its heading line, and the legend (grid.cpp).
void WriteGrid(const DiskMap& map, const Layout& layout);
void WriteLegend(const DiskMap& map, const Layout& layout);
// The legend as a key: each kind of cell and its files in short words, as
// many to a line as fit.
void WriteKey(const DiskMap& map, const Layout& layout);

// Where the cluster-use table marks clusters used that no live file names, a
// line that says which; nothing elsewhere (grid.cpp).
void WriteTableLine(const DiskMap& map, const Layout& layout);

}  // namespace tavin::map_parts
