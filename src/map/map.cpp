// The disk map layer: judges every slot and cluster of the disk in memory
// through the file system's operations, and draws the picture:
//
//   Map of DISK.TXT
//
//   Slot Name    Size Clusters   State    Text
//      0 README    89   0  1  2  file     Welcome to Tavin! DIR or XDIR lists t...
//      3 @RAFT     59   9 10  -  deleted  An old draft. It was deleted; UNERASE...
//      4                         free
//
//   Clusters  +0    +1    +2    +3    +4    +5    +6    +7    +8    +9   +10   +11
//     0-11     0     0     0     1     1     1     2     2     2   (3)   (3)     .
//
// followed by a legend of the cells. Every cell and column is plain text;
// colour only adds to it.
#include "map/map.h"

#include "console/console.h"

namespace tavin {

namespace {

constexpr int kGridColumns = 12;
constexpr int kCellWidth = 5;   // a cell's text, right-aligned; a blank before each
constexpr int kLabelWidth = 6;  // the row label of the grid
constexpr int kTextWidth = 40;  // the text column of the slot list

// Shown for the bytes that act on the screen, so that a text keeps its columns.
constexpr unsigned char kStandIn = Cp866("∙").chars[0];

// Colours of the 16-colour palette: one per live file, by slot, repeating
// after eleven; dark grey for deleted text; light red for what is wrong.
constexpr int kFileColours[] = {11, 14, 13, 10, 9, 15, 3, 6, 5, 2, 7};
constexpr int kFileColourCount = sizeof kFileColours / sizeof kFileColours[0];
constexpr int kDim = 8;
constexpr int kMarked = 12;
constexpr int kNoColour = -1;

int FileColour(int slot) {
  return kFileColours[slot % kFileColourCount];
}

// ---- Judging -------------------------------------------------------------------

bool NamesClusterOffDisk(const SlotView& view) {
  for (int c : view.clusters)
    if (c != -1 && !ClusterOnDisk(c)) return true;
  return false;
}

SlotView JudgeSlot(int i) {
  SlotView view = {};
  for (int j = 1; j <= kClustersPerFile; ++j) view.clusters[j - 1] = EntryCluster(i, j);
  view.length_valid = EntryLengthValid(i, &view.length);
  bool off_disk = NamesClusterOffDisk(view);
  NameText name = EntryName(i);
  if (name.length == 0) {
    view.state = SlotState::kEmpty;
  } else if (name.chars[0] == kFreeMark) {
    view.deleted = view.length_valid;
    view.state =
        !view.deleted ? SlotState::kFree : (off_disk ? SlotState::kInvalid : SlotState::kDeleted);
  } else {
    view.live = true;
    view.state = view.length_valid && !off_disk ? SlotState::kFile : SlotState::kInvalid;
  }
  return view;
}

bool NamesCluster(const SlotView& view, int c) {
  for (int named : view.clusters)
    if (named == c) return true;
  return false;
}

// The claims of live and deleted files on cluster c, the lowest slots first.
ClusterView JudgeCluster(const DiskMap& map, int c) {
  int live[2] = {-1, -1}, deleted[2] = {-1, -1};
  int live_count = 0, deleted_count = 0;
  for (int i = 0; i < kDirectoryEntries; ++i) {
    const SlotView& view = map.slots[i];
    if (!NamesCluster(view, c)) continue;
    if (view.live && live_count++ < 2) live[live_count - 1] = i;
    if (view.deleted && deleted_count++ < 2) deleted[deleted_count - 1] = i;
  }
  if (live_count >= 2) return {CellKind::kShared, live[0], live[1]};
  if (live_count == 1 && deleted_count > 0) return {CellKind::kTaken, live[0], deleted[0]};
  if (live_count == 1) return {CellKind::kFile, live[0], -1};
  if (deleted_count >= 2) return {CellKind::kDeletedShared, deleted[0], deleted[1]};
  if (deleted_count == 1) return {CellKind::kDeleted, deleted[0], -1};
  return {CellKind::kFree, -1, -1};
}

// ---- Writing ---------------------------------------------------------------------

// `text` with the bytes that would act on the screen replaced by the stand-in.
template <int C>
Text<C> WithStandIns(Text<C> text) {
  for (int k = 0; k < text.length; ++k) {
    unsigned char c = text.chars[k];
    if (c == kBell || c == kBackspace || c == kLineFeed || c == kCarriageReturn)
      text.chars[k] = kStandIn;
  }
  return text;
}

// `text` with blanks on the left up to `width` characters.
LineText RightAligned(const LineText& text, int width) {
  LineText aligned;
  for (int k = text.length; k < width; ++k) AppendChar(aligned, ' ');
  Append(aligned, text);
  return aligned;
}

// The colour in force for what is written next. Blanks are written in
// whatever colour is in force, so a run of one colour takes one sequence.
int pen = kNoColour;

void Pen(int colour) {
  if (colour == pen) return;
  if (colour == kNoColour)
    ConsoleResetColour();
  else
    ConsoleSetColour(colour);
  pen = colour;
}

template <int C>
void WriteIn(int colour, const Text<C>& text) {
  Pen(colour);
  ConsoleWrite(text);
}

// Every line ends in the terminal's own colours.
void EndLine() {
  Pen(kNoColour);
  ConsoleNewLine();
}

// ---- The slot list ---------------------------------------------------------------

LineText StateWord(SlotState state) {
  switch (state) {
    case SlotState::kFile:
      return Literal("file");
    case SlotState::kDeleted:
      return Literal("deleted");
    case SlotState::kFree:
      return Literal("free");
    case SlotState::kEmpty:
      return Literal("empty");
    case SlotState::kInvalid:
      return Literal("invalid");
  }
  return LineText{};
}

// What is wrong with an invalid slot.
LineText Problem(const SlotView& view) {
  if (view.deleted) return Literal("deleted; names a cluster off the disk");
  if (!NamesClusterOffDisk(view)) return Literal("length field is not a number");
  if (view.length_valid) return Literal("names a cluster off the disk");
  return Literal("bad length field; cluster off the disk");
}

// The first kTextWidth characters of a file's text, or fewer and "..." when
// there is more.
LineText TextColumn(int i) {
  FileText text = WithStandIns(EntryText(i));
  if (text.length <= kTextWidth) return Fit<kMaxText>(text);
  LineText cut = Fit<kMaxText>(Part(text, 1, kTextWidth - 3));
  Append(cut, Literal("..."));
  return cut;
}

// Name, length and clusters as XDIR shows them, or blanks for a free or empty
// slot.
LineText Fields(int i, const SlotView& view) {
  bool shown = view.state != SlotState::kFree && view.state != SlotState::kEmpty;
  LineText fields = Fit<kMaxText>(shown ? WithStandIns(EntryName(i)) : NameText{});
  fields = PadOrCut(fields, kNameLength);
  if (!shown) return PadOrCut(fields, kNameLength + 4 + 1 + 3 * kClustersPerFile);
  if (view.length_valid)
    AppendNumber(fields, view.length, 4);
  else
    Append(fields, Literal("   ?"));
  AppendChar(fields, ' ');
  for (int c : view.clusters) {
    if (c == -1)
      Append(fields, Literal("  -"));
    else
      AppendNumber(fields, c, 3);
  }
  return fields;
}

void WriteSlot(int i, const SlotView& view) {
  bool dim = view.deleted;
  int name_colour = dim ? kDim : (view.live ? FileColour(i) : kNoColour);
  LineText number;
  AppendNumber(number, i, 4);
  AppendChar(number, ' ');
  LineText fields = Fields(i, view);
  WriteIn(name_colour, Join(number, Part(fields, 1, kNameLength)));
  LineText rest = Part(fields, kNameLength + 1, kMaxText);
  Append(rest, Literal("  "));
  WriteIn(dim ? kDim : kNoColour, rest);
  LineText state = StateWord(view.state);
  LineText after;  // what the text column holds; nothing for a free or empty slot
  if (view.state == SlotState::kInvalid)
    after = Problem(view);
  else if (view.state == SlotState::kFile || view.state == SlotState::kDeleted)
    after = TextColumn(i);
  if (after.length > 0) state = Join(PadOrCut(state, 9), after);
  WriteIn(view.state == SlotState::kInvalid ? kMarked : (dim ? kDim : kNoColour), state);
  EndLine();
}

// ---- The grid --------------------------------------------------------------------

LineText CellText(const ClusterView& cell) {
  LineText text;
  switch (cell.kind) {
    case CellKind::kFree:
      AppendChar(text, '.');
      break;
    case CellKind::kFile:
      AppendNumber(text, cell.slot);
      break;
    case CellKind::kShared:
      AppendNumber(text, cell.slot);
      AppendChar(text, '+');
      AppendNumber(text, cell.other);
      break;
    case CellKind::kDeleted:
      AppendChar(text, '(');
      AppendNumber(text, cell.slot);
      AppendChar(text, ')');
      break;
    case CellKind::kDeletedShared:
      AppendChar(text, '(');
      AppendNumber(text, cell.slot);
      Append(text, Literal("+)"));
      break;
    case CellKind::kTaken:
      AppendNumber(text, cell.slot);
      AppendChar(text, '/');
      AppendNumber(text, cell.other);
      break;
  }
  return text;
}

int CellColour(const ClusterView& cell) {
  switch (cell.kind) {
    case CellKind::kFile:
    case CellKind::kTaken:
      return FileColour(cell.slot);
    case CellKind::kShared:
      return kMarked;
    case CellKind::kDeleted:
    case CellKind::kDeletedShared:
      return kDim;
    case CellKind::kFree:
      break;
  }
  return kNoColour;
}

// One cell in `width` columns: its text in its colour, the blanks before it in
// whatever colour is in force.
void WriteCell(const ClusterView& cell, int width) {
  LineText text = CellText(cell);
  ConsoleWrite(RightAligned(LineText{}, width - text.length));
  WriteIn(CellColour(cell), text);
}

void WriteGrid(const DiskMap& map) {
  const LineText title = Literal("Clusters");  // wider than the row labels under it
  LineText header = title;
  for (int k = 0; k < kGridColumns; ++k) {
    LineText offset = Literal("+");
    AppendNumber(offset, k);
    int width = kCellWidth + 1 - (k == 0 ? title.length - kLabelWidth : 0);
    Append(header, RightAligned(offset, width));
  }
  ConsoleWriteLine(header);
  for (int first = 0; first < kClusterCount; first += kGridColumns) {
    LineText label;
    AppendNumber(label, first);
    AppendChar(label, '-');
    AppendNumber(label, first + kGridColumns - 1);
    ConsoleWrite(RightAligned(label, kLabelWidth));
    for (int c = first; c < first + kGridColumns; ++c) WriteCell(map.clusters[c], kCellWidth + 1);
    EndLine();
  }
}

void WriteLegendLine(const ClusterView& sample, const LineText& meaning) {
  WriteCell(sample, kLabelWidth);
  WriteIn(kNoColour, Join(Literal("  "), meaning));
  EndLine();
}

void WriteLegend() {
  WriteLegendLine({CellKind::kFile, 3, -1}, Literal("a cluster of the file in slot 3"));
  WriteLegendLine({CellKind::kDeleted, 3, -1},
                  Literal("deleted file 3's: its text is still there, UNERASE brings it back"));
  WriteLegendLine({CellKind::kShared, 1, 7},
                  Literal("named by the live files in slots 1 and 7 (and any more): shared"));
  WriteLegendLine({CellKind::kTaken, 4, 3},
                  Literal("file 4's, taken from deleted file 3: that text is gone"));
  WriteLegendLine({CellKind::kDeletedShared, 3, 5},
                  Literal("named by deleted file 3 and others: the text of one at most is there"));
  WriteLegendLine({CellKind::kFree, -1, -1}, Literal("free"));
}

}  // namespace

DiskMap MapDisk() {
  DiskMap map = {};
  for (int i = 0; i < kDirectoryEntries; ++i) map.slots[i] = JudgeSlot(i);
  for (int c = 0; c < kClusterCount; ++c) map.clusters[c] = JudgeCluster(map, c);
  return map;
}

void ShowMap(const DiskMap& map, const char* image_path) {
  ConsoleWrite(Literal("Map of "));
  ConsoleWriteHostName(image_path);
  ConsoleNewLine();
  ConsoleNewLine();
  ConsoleWriteLine(Literal("Slot Name    Size Clusters   State    Text"));
  for (int i = 0; i < kDirectoryEntries; ++i) WriteSlot(i, map.slots[i]);
  ConsoleNewLine();
  WriteGrid(map);
  ConsoleNewLine();
  WriteLegend();
}

int RunMap(const char* image_path) {
  ConsoleStartOutput(ConsoleColourWanted());
  // Messages are no part of the picture: they go to standard error.
  ConsoleToStandardError(true);
  if (!LoadImageFromPath(image_path)) {
    ConsoleStop();
    return 1;
  }
  ConsoleToStandardError(false);
  ShowMap(MapDisk(), image_path);
  ConsoleStop();
  return 0;
}

}  // namespace tavin
