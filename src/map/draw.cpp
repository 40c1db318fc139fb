// Drawing the picture: the layout a screen's width makes, the title, the
// parts in their order, and the folds that fit it to a screen's height. On 80
// columns:
//
//   Map of DISK.TXT
//   Slot Name    Size Clusters   State    Text
//      0 README    89   0  1  2  file     Welcome to Tavin! DIR or XDIR lists t...
//      3 @RAFT     59   9 10  -  deleted  An old draft. It was deleted; UNERASE...
//        UNERASE: 59 characters; no other file names its clusters
//   4-15  free
//
//   Clusters  +0    +1    +2    +3    +4    +5    +6    +7    +8    +9   +10   +11
//     0-11     0     0     0     1     1     1     2     2     2   (3)   (3)     .
//    12-47  free
//
//        0  cluster 0: README's
//      (3)  cluster 9: deleted @RAFT's; no other file names it
//
// and under 60 columns each text on a line of its own under its slot and the
// grid 6 clusters to a row; under 40 the picture for 40, under a line that
// says so. Every cell and column is plain text; colour only adds to it.
//
// A picture taller than its screen folds, a step at a time, until it fits:
// each deleted file's UNERASE line in short words in its row, in the place
// of its text (at 60 columns and more),
//
//      3 @RAFT     59   9 10  -  deleted  UNERASE: 59; not shared
//
// then no blank lines between the parts (and the free clusters at the end of
// the grid on the line of the last used one), then the title at the end of the
// slot list's heading line, then the legend as a key, several kinds of cell to
// a line, and last no heading over the grid, whose rows' labels say which
// clusters they hold. Nothing of the disk is left out. Piped, the screen counts
// as 24 rows and only the first fold is taken, as ever. The rows of each form
// are counted by drawing it on a page that only counts.
#include <cstring>

#include "map/map_parts.h"

namespace tavin {

using namespace map_parts;

namespace map_parts {

// The colours of the slots. On a 256-colour terminal one for each of the 16,
// from the colour cube: each of a contrast of 3.5 at least against black and
// against white (relative luminance 0.125 to 0.25), so that it reads on dark
// and light backgrounds alike, none a grey, and chosen far apart in hue.
constexpr int kSlotColours256[kDirectoryEntries] = {32,  160, 28,  199, 94,  131, 61,  29,
                                                    135, 100, 161, 166, 133, 63,  168, 128};
// With 8 or 16 colours six of the text palette, none the terminal's own text
// colour: light blue (the blue of 8 colours is the dimmest of all on a dark
// background), red, green, magenta, brown, cyan. Slots 0 to 5 have them as
// they are, 6 to 11 underlined and 12 to 15 bold, so that slots of one colour
// still differ.
constexpr int kSlotColours16[] = {9, 4, 2, 5, 6, 3};
constexpr int kSlotColours16Count = sizeof kSlotColours16 / sizeof kSlotColours16[0];
constexpr int kSlotStyles16[] = {0, kUnderlined, kBold};

int SlotColour(int slot, const Layout& layout) {
  if (layout.many_colours) return kSlotColours256[slot];
  return kSlotColours16[slot % kSlotColours16Count] | kSlotStyles16[slot / kSlotColours16Count];
}

}  // namespace map_parts

namespace {

// Wider screens get the picture for 80 columns; under 60 the narrow one;
// under 40 the one for 40.
constexpr int kWidest = 80;
constexpr int kNarrowBelow = 60;
constexpr int kNarrowest = 40;

// The rows of a screen of 24 above the shell's prompt: what a pipe counts as.
constexpr int kScreenRows = 23;

constexpr int kTextWidth = 40;             // the text column of the slot list, at its widest
constexpr int kNarrowIndent = 4;           // a text or an UNERASE line under its slot, narrow
constexpr int kWideIndent = kNumberWidth;  // the same on a wide screen: under the name

Layout LayoutFor(int columns, int colours) {
  Layout layout = {};
  if (columns > kWidest) columns = kWidest;
  if (columns < kNarrowest) {
    layout.narrower = columns < 1 ? 1 : columns;
    columns = kNarrowest;
  }
  layout.limit = columns - 1;
  layout.narrow = columns < kNarrowBelow;
  int room = layout.limit - kSlotRowWidth;
  layout.text_width = room < kTextWidth ? room : kTextWidth;
  // 6 + 12 * 6 = 78 columns, 6 + 8 * 6 = 54, 3 + 6 * 6 = 39.
  layout.grid_columns = layout.narrow ? 6 : (columns >= kWidest ? 12 : 8);
  layout.label_width = layout.narrow ? 3 : 6;
  layout.indent = layout.narrow ? kNarrowIndent : kWideIndent;
  layout.hang = layout.narrow ? 2 : 9;  // wide: under the words after "UNERASE: "
  layout.many_colours = colours >= 256;
  return layout;
}

// "Map of PATH": the host path as given, however long, a piece at a time, a
// character code page 866 lacks as "?".
Flow TitleOfImage(const char* image_path, const Layout& layout) {
  Flow title = StartFlow(0, 0, layout.limit);
  Say(title, "Map of ");
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image_path);
  for (int left = static_cast<int>(strlen(image_path)); left > 0;) {
    LineText piece;
    int taken = AppendHostName(piece, bytes, left);
    Say(title, piece);
    bytes += taken;
    left -= taken;
  }
  return title;
}

// "Disk in memory, last LOAD DISK.TXT": what a session's picture is of, in
// few words, so that the title fits beside the slot list's heading as an
// image's does and the two fold alike.
Flow TitleOfSession(const Layout& layout) {
  const ImageReport& image = LastImageReport();
  Flow title = StartFlow(0, 0, layout.limit);
  if (image.count == 0) {
    Say(title, "Disk in memory, no LOAD or SAVE yet");
    return title;
  }
  Say(title, image.saved ? "Disk in memory, last SAVE " : "Disk in memory, last LOAD ");
  Say(title, WithStandIns(image.host_name));
  return title;
}

// "Drawn for 40 columns; the screen has 30": above a picture wider than its
// screen.
void WriteNarrowerMark(const Layout& layout) {
  Flow flow = StartFlow(0, 0, layout.limit);
  Say(flow, "Drawn for 40 columns; the screen has ");
  Say(flow, layout.narrower);
  EndFlow(flow);
}

// The title, where the slot list's heading line has room for it at its end
// in `layout`; else empty, and it has a line of its own.
LineText TitleBeside(const Flow& title, const Layout& layout) {
  int room = layout.limit - SlotListHeading(layout).length - 2;  // two blanks at least
  if (!layout.title_beside || title.length > room) return LineText{};
  return FromBytes<kMaxText>(title.chars, title.length);
}

// The whole picture in `layout`, under `title`.
void Draw(const DiskMap& map, const Flow& title, const Layout& layout) {
  if (layout.narrower > 0) WriteNarrowerMark(layout);
  LineText beside = TitleBeside(title, layout);
  if (beside.length == 0) {
    Flow heading = title;
    EndFlow(heading);
  }
  WriteSlots(map, layout, beside);
  if (!layout.tight) EndLine();
  WriteGrid(map, layout);
  WriteTableLine(map, layout);
  if (!layout.tight) EndLine();
  if (layout.key)
    WriteKey(map, layout);
  else
    WriteLegend(map, layout);
}

// How many rows the picture takes in `layout`.
int Rows(const DiskMap& map, const Flow& title, const Layout& layout) {
  StartPage(PageSink::kCount, 0, nullptr, 0);
  Draw(map, title, layout);
  return PageRows();
}

// The layout `form` folds of the full one, in their order.
Layout Folded(Layout layout, int form) {
  layout.compact = form >= 1 && !layout.narrow;
  layout.tight = form >= 2;
  layout.title_beside = form >= 3;
  layout.key = form >= 4;
  layout.bare_grid = form >= 5;
  return layout;
}
constexpr int kForms = 6;

// The layout the picture is drawn in for a screen of `columns` and `rows`:
// the first form that fits in `rows`, or the last; for a pipe (`rows` 0) the
// full one, or the compact one where that fits in 23 rows and the full one
// does not, and a picture that fits neither way keeps its UNERASE lines in
// full.
Layout FittingLayout(const DiskMap& map, const Flow& title, int columns, int rows, int colours) {
  Layout full = LayoutFor(columns, colours);
  int forms = rows > 0 ? kForms : 2;
  int room = rows > 0 ? rows : kScreenRows;
  for (int form = 0; form < forms; ++form) {
    Layout layout = Folded(full, form);
    if (Rows(map, title, layout) <= room) return layout;
  }
  return rows > 0 ? Folded(full, kForms - 1) : full;
}

}  // namespace

void ShowMap(const DiskMap& map, const char* image_path, int columns, int rows, int colours) {
  Flow title = TitleOfImage(image_path, LayoutFor(columns, colours));
  Layout layout = FittingLayout(map, title, columns, rows, colours);
  StartPage(PageSink::kConsole, colours, nullptr, 0);
  Draw(map, title, layout);
}

int DrawSessionMap(unsigned char* out, int capacity, int columns, int rows, int colours) {
  DiskMap map = MapDisk();
  Flow title = TitleOfSession(LayoutFor(columns, colours));
  Layout layout = FittingLayout(map, title, columns, rows, colours);
  StartPage(PageSink::kBuffer, colours, out, capacity);
  Draw(map, title, layout);
  return PageBytes();
}

int RunMap(const char* image_path) {
  bool colour = ConsoleColourWanted();
  ConsoleStartOutput();
  // Messages are no part of the picture: they go to standard error.
  ConsoleToStandardError(true);
  if (!LoadImageFromPath(image_path)) {
    ConsoleStop();
    return 1;
  }
  ConsoleToStandardError(false);
  // On a terminal the picture fits above the shell's prompt.
  int rows = ConsoleRows() > 1 ? ConsoleRows() - 1 : 0;
  ShowMap(MapDisk(), image_path, ConsoleColumns(), rows, colour ? ConsoleColourCount() : 0);
  ConsoleStop();
  return 0;
}

}  // namespace tavin
