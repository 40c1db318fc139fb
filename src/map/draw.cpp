// Drawing the picture: the layout a screen's width makes, the title, the
// parts in their order, and the form that fits a screen. On 80 columns:
//
//   Map of DISK.TXT
//   Slot Name    Size Clusters   State    Text
//      0 README    89   0  1  2  file     Welcome to Tavin! DIR or XDIR lists t...
//      3 @RAFT     59   9 10  -  deleted  An old draft. It was deleted; UNERASE...
//        UNERASE: 59 characters, all its own
//   4-15  free
//
//   Clusters  +0    +1    +2    +3    +4    +5    +6    +7    +8    +9   +10   +11
//     0-11     0     0     0     1     1     1     2     2     2   (3)   (3)     .
//    12-47  free
//
//        0  cluster 0: README's
//      (3)  cluster 9: deleted @RAFT's, its text still there
//
// and under 60 columns each text on a line of its own under its slot and the
// grid 6 clusters to a row. Every cell and column is plain text; colour only
// adds to it.
//
// A wide picture taller than a screen of 24 rows (a lesson's disk of 8 slots,
// 4 of them deleted) takes the compact form when that makes it fit: each
// deleted file's UNERASE line in short words in its row, in the place of its
// text,
//
//      3 @RAFT     59   9 10  -  deleted  UNERASE: 59 characters, all its own
//
// The rows are counted by drawing the picture on a page that only counts.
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
// With 8 or 16 colours six, repeating: blue, red, green, magenta, brown, cyan
// of the text palette, none the terminal's own text colour.
constexpr int kSlotColours16[] = {1, 4, 2, 5, 6, 3};
constexpr int kSlotColours16Count = sizeof kSlotColours16 / sizeof kSlotColours16[0];

int SlotColour(int slot, const Layout& layout) {
  return layout.many_colours ? kSlotColours256[slot] : kSlotColours16[slot % kSlotColours16Count];
}

}  // namespace map_parts

namespace {

// Wider screens get the picture for 80 columns; under 60 the narrow one.
constexpr int kWidest = 80;
constexpr int kNarrowBelow = 60;

// The rows of a screen of 24 above the shell's prompt: a picture of as many
// fits one screen.
constexpr int kScreenRows = 23;

constexpr int kTextWidth = 40;             // the text column of the slot list, at its widest
constexpr int kNarrowIndent = 4;           // a text or an UNERASE line under its slot, narrow
constexpr int kWideIndent = kNumberWidth;  // the same on a wide screen: under the name

Layout LayoutFor(int columns, int colours) {
  Layout layout = {};
  if (columns > kWidest) columns = kWidest;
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

// "Map of the disk in memory, last loaded from DISK.TXT": what a session's
// picture is of.
Flow TitleOfSession(const Layout& layout) {
  const ImageReport& image = LastImageReport();
  Flow title = StartFlow(0, 0, layout.limit);
  Say(title, "Map of the disk in memory");
  if (image.count == 0) {
    Say(title, ": no image loaded or saved");
    return title;
  }
  Say(title, image.saved ? ", last saved as " : ", last loaded from ");
  Say(title, WithStandIns(image.host_name));
  return title;
}

// The whole picture in `layout`, under `title`.
void Draw(const DiskMap& map, const Flow& title, const Layout& layout) {
  Flow heading = title;
  EndFlow(heading);
  WriteSlots(map, layout);
  EndLine();
  WriteGrid(map, layout);
  WriteTableLine(map, layout);
  EndLine();
  WriteLegend(map, layout);
}

// How many rows the picture takes in `layout`.
int Rows(const DiskMap& map, const Flow& title, const Layout& layout) {
  StartPage(PageSink::kCount, 0, nullptr, 0);
  Draw(map, title, layout);
  return PageRows();
}

// The layout the picture is drawn in for a screen of `columns` and `rows` (0
// for a pipe, which counts as 24). Taller than the screen: the compact form,
// when that makes it fit. A picture that takes more rows either way is to be
// scrolled, and keeps its UNERASE lines in full.
Layout FittingLayout(const DiskMap& map, const Flow& title, int columns, int rows, int colours) {
  int room = rows > 0 ? rows : kScreenRows;
  Layout layout = LayoutFor(columns, colours);
  if (!layout.narrow && Rows(map, title, layout) > room) {
    Layout compact = layout;
    compact.compact = true;
    if (Rows(map, title, compact) <= room) layout = compact;
  }
  return layout;
}

}  // namespace

void ShowMap(const DiskMap& map, const char* image_path, int columns, int colours) {
  Flow title = TitleOfImage(image_path, LayoutFor(columns, colours));
  Layout layout = FittingLayout(map, title, columns, 0, colours);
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
  ConsoleStartOutput(colour);
  // Messages are no part of the picture: they go to standard error.
  ConsoleToStandardError(true);
  if (!LoadImageFromPath(image_path)) {
    ConsoleStop();
    return 1;
  }
  ConsoleToStandardError(false);
  ShowMap(MapDisk(), image_path, ConsoleColumns(), colour ? ConsoleColourCount() : 0);
  ConsoleStop();
  return 0;
}

}  // namespace tavin
