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

// "cluster 9: deleted @RAFT's, its text still there": what cell c says, in
// words, with the names of this disk.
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
      Say(flow, Literal(", its text still there"));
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
      Say(flow, Literal(", over deleted "));
      SayOwner(flow, cell.other);
      Say(flow, Literal(": that text is gone"));
      break;
    case CellKind::kDeletedShared:
      Say(flow, Literal("named by deleted "));
      Say(flow, Called(cell.slot));
      Say(flow, Literal(" and "));
      Say(flow, Called(cell.other));
      if (FilesNaming(map, c, false) > 2) Say(flow, Literal(" and more"));
      Say(flow, Literal(": one text at most is there"));
      break;
    case CellKind::kFree:
      Say(flow, Literal("free"));
      break;
  }
}

}  // namespace

void WriteGrid(const DiskMap& map, const Layout& layout) {
  WriteGridHeading(layout);
  for (int first = 0; first < kClusterCount; first += layout.grid_columns) {
    int end = first;  // past a run of rows of free clusters
    while (end < kClusterCount && RowIsFree(map, end, layout)) end += layout.grid_columns;
    if (end > first) {
      WriteFreeRows(first, end, layout);
      first = end - layout.grid_columns;
      continue;
    }
    LineText label = NumberText(first);
    if (!layout.narrow) {
      AppendChar(label, '-');
      AppendNumber(label, first + layout.grid_columns - 1);
    }
    WriteIn(kNoColour, RightAligned(label, layout.label_width));
    for (int c = first; c < first + layout.grid_columns; ++c)
      WriteCell(map.clusters[c], kCellPitch, layout);
    EndLine();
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
  const CellKind kinds[] = {CellKind::kFile,  CellKind::kDeleted,       CellKind::kShared,
                            CellKind::kTaken, CellKind::kDeletedShared, CellKind::kFree};
  for (CellKind kind : kinds) {
    int c = 0;
    while (c < kClusterCount && map.clusters[c].kind != kind) ++c;
    if (c == kClusterCount) continue;
    WriteCell(map.clusters[c], kLegendIndent - 2, layout);
    WriteIn(kNoColour, Literal("  "));
    Flow flow = StartFlow(kLegendIndent, kLegendIndent, layout.limit);
    SayCell(flow, map, c);
    EndFlow(flow);
  }
}

}  // namespace tavin::map_parts
