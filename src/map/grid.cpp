// The grid of the 48 clusters, each cell saying whose its cluster is, rows of
// free clusters folded into one line; and the legend under it, a line for
// each kind of cell this disk shows, with its first cluster of that kind.
#include "map/map_parts.h"

namespace tavin::map_parts {

namespace {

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

// One cell in `width` columns: the blanks before it in whatever colour is in
// force, then each slot number in it in that slot's colour. A cell of one
// slot ("3", "(3)", "(3+)") is all in its colour; "1+7" and "4/3" in two.
void WriteCell(const ClusterView& cell, int width, const Layout& layout) {
  LineText text = CellText(cell);
  WriteBlanks(width - text.length);
  bool two = cell.kind == CellKind::kShared || cell.kind == CellKind::kTaken;
  if (cell.kind == CellKind::kFree) {
    WriteIn(kNoColour, text);
  } else if (!two) {
    WriteIn(SlotColour(cell.slot, layout), text);
  } else {
    LineText first = NumberText(cell.slot);
    WriteIn(SlotColour(cell.slot, layout), first);
    WriteIn(kNoColour, Part(text, first.length + 1, 1));
    WriteIn(SlotColour(cell.other, layout), NumberText(cell.other));
  }
}

// Whether the grid's row from cluster `first` is free clusters only.
bool RowIsFree(const DiskMap& map, int first, const Layout& layout) {
  for (int c = first; c < first + layout.grid_columns; ++c)
    if (map.clusters[c].kind != CellKind::kFree) return false;
  return true;
}

// "Clusters  +0    +1 ...", over the row labels and the cells; on a narrow
// screen "Clusters" is wider than the row labels, and has a line of its own.
void WriteGridHeading(const Layout& layout) {
  const LineText title = Literal("Clusters");
  LineText heading;
  if (layout.narrow) {
    WriteIn(kNoColour, title);
    EndLine();
    heading = RightAligned(LineText{}, layout.label_width);
  } else {
    heading = title;  // over the row labels and the first cell's blanks
  }
  for (int k = 0; k < layout.grid_columns; ++k) {
    LineText offset = Literal("+");
    AppendNumber(offset, k);
    int width = kCellPitch - (k == 0 ? heading.length - layout.label_width : 0);
    Append(heading, RightAligned(offset, width));
  }
  WriteIn(kNoColour, heading);
  EndLine();
}

// A run of rows of free clusters from `first` to before `end`, as one line:
// "12-47  free".
void WriteFreeRows(int first, int end, const Layout& layout) {
  LineText label = NumberText(first);
  AppendChar(label, '-');
  AppendNumber(label, end - 1);
  WriteIn(kNoColour, Join(RightAligned(label, layout.label_width), Literal("  free")));
  EndLine();
}

// "cluster 9: deleted @RAFT's; no other file names it": what cell c says, in
// words, with the names of this disk. Who names it, not who wrote it last:
// the image cannot show that.
void SayCell(Flow& flow, const DiskMap& map, int c) {
  const ClusterView& cell = map.clusters[c];
  Say(flow, Literal("cluster "));
  Say(flow, c);
  Say(flow, Literal(": "));
  switch (cell.kind) {
    case CellKind::kFile:
      SayOwner(flow, cell.slot);
      break;
    case CellKind::kDeleted:
      Say(flow, Literal("deleted "));
      SayOwner(flow, cell.slot);
      Say(flow, Literal("; no other file names it"));
      break;
    case CellKind::kShared:
      Say(flow, Literal("shared by "));
      Say(flow, Called(cell.slot));
      Say(flow, Literal(" and "));
      Say(flow, Called(cell.other));
      if (FilesNaming(map, c, true) > 2) Say(flow, Literal(" and more"));
      Say(flow, Literal(", live files"));
      break;
    case CellKind::kTaken:
      SayOwner(flow, cell.slot);
      Say(flow, Literal("; deleted "));
      Say(flow, Called(cell.other));
      Say(flow, Literal(" names it too"));
      break;
    case CellKind::kDeletedShared:
      Say(flow, Literal("named by deleted "));
      Say(flow, Called(cell.slot));
      Say(flow, Literal(" and "));
      Say(flow, Called(cell.other));
      if (FilesNaming(map, c, false) > 2) Say(flow, Literal(" and more"));
      Say(flow, Literal(", no live file"));
      break;
    case CellKind::kFree:
      Say(flow, Literal("free"));
      break;
  }
}

// "deleted @RAFT's alone": what a kind of cell says in the key, with the
// names of its first cluster c.
void SayKey(Flow& flow, const DiskMap& map, int c) {
  const ClusterView& cell = map.clusters[c];
  bool more = false;
  switch (cell.kind) {
    case CellKind::kFile:
      SayOwner(flow, cell.slot);
      return;
    case CellKind::kDeleted:
      Say(flow, Literal("deleted "));
      SayOwner(flow, cell.slot);
      Say(flow, Literal(" alone"));
      return;
    case CellKind::kShared:
    case CellKind::kDeletedShared:
      more = FilesNaming(map, c, cell.kind == CellKind::kShared) > 2;
      if (cell.kind == CellKind::kDeletedShared) Say(flow, Literal("deleted "));
      SayOwner(flow, cell.slot);
      Say(flow, more ? ", " : " and ");
      SayOwner(flow, cell.other);
      if (more) Say(flow, Literal(" and more"));
      return;
    case CellKind::kTaken:
      SayOwner(flow, cell.slot);
      Say(flow, Literal(" and deleted "));
      SayOwner(flow, cell.other);
      return;
    case CellKind::kFree:
      Say(flow, Literal("free"));
      return;
  }
}

// The kinds of cell in the order the legend and the key explain them.
constexpr CellKind kKinds[] = {CellKind::kFile,  CellKind::kDeleted,       CellKind::kShared,
                               CellKind::kTaken, CellKind::kDeletedShared, CellKind::kFree};

// The first cluster of `kind`, or kClusterCount when the disk has none.
int FirstOfKind(const DiskMap& map, CellKind kind) {
  int c = 0;
  while (c < kClusterCount && map.clusters[c].kind != kind) ++c;
  return c;
}

}  // namespace

// The cells of the grid's row from cluster `first`, labelled. In the tight
// form a row after which every cluster is free ends at its last used cell,
// and the rest follows in words ("24    10  25-47  free", labelled by its
// first cluster alone) where that fits the line. Returns past the last
// cluster the line shows.
int WriteRow(const DiskMap& map, int first, const Layout& layout) {
  int end = first + layout.grid_columns;
  int used_end = first;  // past the last used cell of the row
  for (int c = first; c < end; ++c)
    if (map.clusters[c].kind != CellKind::kFree) used_end = c + 1;
  int free_from = kClusterCount;  // where only free clusters follow
  while (free_from > 0 && map.clusters[free_from - 1].kind == CellKind::kFree) --free_from;
  LineText rest = NumberText(used_end);  // "25-47  free"
  AppendChar(rest, '-');
  AppendNumber(rest, kClusterCount - 1);
  Append(rest, Literal("  free"));
  bool fold =
      layout.tight && free_from == used_end && end < kClusterCount &&
      layout.label_width + (used_end - first) * kCellPitch + 2 + rest.length <= layout.limit;
  LineText label = NumberText(first);
  if (!layout.narrow && !fold) {
    AppendChar(label, '-');
    AppendNumber(label, end - 1);
  }
  WriteIn(kNoColour, RightAligned(label, layout.label_width));
  for (int c = first; c < (fold ? used_end : end); ++c)
    WriteCell(map.clusters[c], kCellPitch, layout);
  if (fold) {
    WriteBlanks(2);
    WriteIn(kNoColour, rest);
  }
  EndLine();
  return fold ? kClusterCount : end;
}

void WriteGrid(const DiskMap& map, const Layout& layout) {
  if (!layout.bare_grid) WriteGridHeading(layout);
  for (int first = 0; first < kClusterCount;) {
    int end = first;  // past a run of rows of free clusters
    while (end < kClusterCount && RowIsFree(map, end, layout)) end += layout.grid_columns;
    if (end > first) {
      WriteFreeRows(first, end, layout);
      first = end;
      continue;
    }
    first = WriteRow(map, first, layout);
  }
}

void WriteTableLine(const DiskMap& map, const Layout& layout) {
  int unnamed[kClusterCount], count = 0;
  for (int c = 0; c < kClusterCount; ++c)
    if (map.clusters[c].marked && FilesNaming(map, c, true) == 0) unnamed[count++] = c;
  if (count == 0) return;
  Flow flow = StartFlow(0, 0, layout.limit);
  Say(flow, count > 1 ? "The table still marks clusters " : "The table still marks cluster ");
  SayList(flow, unnamed, count);
  Say(flow, count > 1 ? " used; no live file names them" : " used; no live file names it");
  EndFlow(flow);
}

void WriteLegend(const DiskMap& map, const Layout& layout) {
  for (CellKind kind : kKinds) {
    int c = FirstOfKind(map, kind);
    if (c == kClusterCount) continue;
    WriteCell(map.clusters[c], kLegendIndent - 2, layout);
    WriteIn(kNoColour, Literal("  "));
    Flow flow = StartFlow(kLegendIndent, kLegendIndent, layout.limit);
    SayCell(flow, map, c);
    EndFlow(flow);
  }
}

void WriteKey(const DiskMap& map, const Layout& layout) {
  constexpr int kGap = 2;  // between two kinds on a line
  int column = 0;
  for (CellKind kind : kKinds) {
    int c = FirstOfKind(map, kind);
    if (c == kClusterCount) continue;
    int cell = CellText(map.clusters[c]).length;
    Flow words = StartFlow(0, 0, layout.limit);
    SayKey(words, map, c);
    if (column > 0 && column + kGap + cell + 1 + words.length > layout.limit) {
      EndLine();
      column = 0;
    }
    if (column > 0) WriteBlanks(kGap);
    column += (column > 0 ? kGap : 0) + cell + 1;
    WriteCell(map.clusters[c], cell, layout);
    WriteBlanks(1);
    if (column + words.length <= layout.limit) {
      WriteIn(kNoColour, FromBytes<kMaxText>(words.chars, words.length));
      column += words.length;
      continue;
    }
    words.column = words.indent = column;  // longer than the line: its words wrap
    EndFlow(words);
    column = 0;
  }
  if (column > 0) EndLine();
}

}  // namespace tavin::map_parts
