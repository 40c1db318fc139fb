// The slot list: each slot that holds a file, live, deleted or invalid, with
// its fields as XDIR shows them, its state and the start of its text; runs of
// free or empty slots as one line each; and under each deleted file (or in
// its row, in the compact form) what UNERASE would give.
#include "map/map_parts.h"

namespace tavin::map_parts {

namespace {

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
LineText WhatIsWrong(const SlotView& view) {
  if (view.deleted) return Literal("deleted; names a cluster off the disk");
  if (!NamesClusterOffDisk(view)) return Literal("length field is not a number");
  if (view.length_valid) return Literal("names a cluster off the disk");
  return Literal("bad length field; cluster off the disk");
}

// The first `width` characters of a file's text, or fewer and "..." when
// there is more.
LineText TextColumn(int i, int width) {
  FileText text = WithStandIns(EntryText(i));
  if (text.length <= width) return Fit<kMaxText>(text);
  LineText cut = Fit<kMaxText>(Part(text, 1, width - 3));
  Append(cut, Literal("..."));
  return cut;
}

// Name, length and clusters as XDIR shows them.
LineText Fields(int i, const SlotView& view) {
  LineText fields = PadOrCut(Fit<kMaxText>(WithStandIns(EntryName(i))), kNameLength);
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

// The UNERASE line of deleted slot i, under its row, in full.
void WriteUnerase(const DiskMap& map, int i, const Layout& layout) {
  WriteBlanks(layout.indent);
  Flow flow = StartFlow(layout.indent, layout.indent + layout.hang, layout.limit);
  SayUnerase(flow, map, i, false);
  EndFlow(flow);
}

// The rest of a slot's row on a narrow screen, and its text, or what is
// wrong, on a line of its own.
void WriteNarrowSlot(const SlotView& view, int i, const LineText& rest, const Layout& layout) {
  WriteIn(kNoColour, rest);
  EndLine();
  bool invalid = view.state == SlotState::kInvalid;
  LineText text = invalid ? LineText{} : TextColumn(i, layout.limit - layout.indent);
  if (!invalid && text.length == 0) return;
  WriteBlanks(layout.indent);
  if (!invalid) {
    WriteIn(kNoColour, text);
    EndLine();
    return;
  }
  Flow flow = StartFlow(layout.indent, layout.indent, layout.limit);
  Say(flow, WhatIsWrong(view));
  EndFlow(flow);
}

// The rest of a slot's row on a wide screen: its text, or in the compact
// form what UNERASE would give of a deleted file, or what is wrong with an
// invalid one; the last two under it too where they are too long.
void WriteWideSlot(const DiskMap& map, int i, LineText rest, const Layout& layout) {
  const SlotView& view = map.slots[i];
  bool invalid = view.state == SlotState::kInvalid;
  constexpr int kBeforeText = kSlotRowWidth - kNumberWidth - kNameLength;
  if (!invalid && !(view.deleted && layout.compact)) {
    LineText text = TextColumn(i, layout.text_width);
    if (text.length > 0) {
      PadOrCutInPlace(rest, kBeforeText);
      Append(rest, text);
    }
    WriteIn(kNoColour, rest);
    EndLine();
    return;
  }
  WriteIn(kNoColour, PadOrCut(rest, kBeforeText));
  Flow flow = StartFlow(kSlotRowWidth, kSlotRowWidth, layout.limit);
  if (invalid)
    Say(flow, WhatIsWrong(view));
  else
    SayUnerase(flow, map, i, true);
  EndFlow(flow);
}

// A slot that holds a file: number and name in its colour, then its fields,
// its state, and the rest.
void WriteSlot(const DiskMap& map, int i, const Layout& layout) {
  const SlotView& view = map.slots[i];
  LineText number;
  AppendNumber(number, i, 4);
  AppendChar(number, ' ');
  LineText fields = Fields(i, view);
  WriteIn(SlotColour(i, layout), Join(number, Part(fields, 1, kNameLength)));
  LineText rest = Part(fields, kNameLength + 1, kMaxText);
  Append(rest, Literal("  "));
  Append(rest, StateWord(view.state));
  if (layout.narrow)
    WriteNarrowSlot(view, i, rest, layout);
  else
    WriteWideSlot(map, i, rest, layout);
}

// A run of free or empty slots, from `first` to `last`, as one line.
void WriteRun(int first, int last, SlotState state) {
  LineText label = NumberText(first);
  if (last > first) {
    AppendChar(label, '-');
    AppendNumber(label, last);
  }
  LineText line = RightAligned(label, 4);
  Append(line, Literal("  "));
  Append(line, StateWord(state));
  WriteIn(kNoColour, line);
  EndLine();
}

}  // namespace

LineText SlotListHeading(const Layout& layout) {
  return layout.narrow ? Literal("Slot Name    Size Clusters   State")
                       : Literal("Slot Name    Size Clusters   State    Text");
}

void WriteSlots(const DiskMap& map, const Layout& layout, const LineText& title) {
  LineText heading = SlotListHeading(layout);
  if (title.length > 0) {
    PadOrCutInPlace(heading, layout.limit - title.length);
    Append(heading, title);
  }
  WriteIn(kNoColour, heading);
  EndLine();
  for (int i = 0; i < kDirectoryEntries; ++i) {
    const SlotView& view = map.slots[i];
    if (view.state == SlotState::kFree || view.state == SlotState::kEmpty) {
      int last = i;
      while (last + 1 < kDirectoryEntries && map.slots[last + 1].state == view.state) ++last;
      WriteRun(i, last, view.state);
      i = last;
      continue;
    }
    WriteSlot(map, i, layout);
    // In the compact form a deleted file's UNERASE is in its row; an
    // invalid one's row says what is wrong, and UNERASE has a line under it.
    if (view.deleted && !(layout.compact && view.state == SlotState::kDeleted))
      WriteUnerase(map, i, layout);
  }
}

}  // namespace tavin::map_parts
