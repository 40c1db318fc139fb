// The disk map layer: judges every slot and cluster of the disk in memory
// through the file system's operations, tries UNERASE on each deleted file,
// and draws the picture. On 80 columns:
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
// grid 6 clusters to a row. The legend names only the kinds of cell the disk
// shows, each with the first cluster of that kind. Every cell and column is
// plain text; colour only adds to it.
//
// A wide picture taller than a screen of 24 rows (a lesson's disk of 8 slots,
// 4 of them deleted) takes the compact form when that makes it fit: each
// deleted file's UNERASE line in short words in its row, in the place of its
// text,
//
//      3 @RAFT     59   9 10  -  deleted  UNERASE: 59 characters, all its own
//
// The rows are counted by drawing the picture with nothing written.
#include "map/map.h"

#include <cstring>

#include "console/console.h"

namespace tavin {

namespace {

// Wider screens get the picture for 80 columns; under 60 the narrow one.
constexpr int kWidest = 80;
constexpr int kNarrowBelow = 60;

// The rows of a screen of 24 above the shell's prompt: a picture of as many
// fits one screen.
constexpr int kScreenRows = 23;

constexpr int kCellWidth = 5;  // a cell's text, right-aligned; a blank before each
constexpr int kCellPitch = kCellWidth + 1;
constexpr int kTextWidth = 40;         // the text column of the slot list, at its widest
constexpr int kNumberWidth = 5;        // a slot's number, right-aligned, and a blank
constexpr int kSlotRowWidth = 38;      // a slot's row up to its text column
constexpr int kIndent = kNumberWidth;  // a text or an UNERASE line under its slot: under the name
constexpr int kNarrowIndent = 4;       // the same on a narrow screen: a column to the left
constexpr int kLegendIndent = 8;       // a legend's words, after the cell they explain

// Put in the place of a deleted entry's first character to bring it back: the
// first letter the user would type is not known, and the text does not hang
// on it.
constexpr unsigned char kAnyFirstLetter = 'A';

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
constexpr int kNoColour = -1;

// What the screen's width makes of the picture.
struct Layout {
  int limit;          // the widest line: a column short of the screen, so nothing wraps
  bool narrow;        // a slot's text on a line of its own
  int text_width;     // the text column of a slot's row, when not narrow
  int grid_columns;   // clusters to a row of the grid
  int label_width;    // the grid's row labels
  int indent;         // where the lines under a slot start
  int hang;           // how much further an UNERASE line's further lines start
  bool many_colours;  // a colour for each slot
  bool compact;       // each deleted file's UNERASE in its row, in short words
};

Layout LayoutFor(int columns) {
  Layout layout = {};
  if (columns > kWidest) columns = kWidest;
  layout.limit = columns - 1;
  layout.narrow = columns < kNarrowBelow;
  int room = layout.limit - kSlotRowWidth;
  layout.text_width = room < kTextWidth ? room : kTextWidth;
  // 6 + 12 * 6 = 78 columns, 6 + 8 * 6 = 54, 3 + 6 * 6 = 39.
  layout.grid_columns = layout.narrow ? 6 : (columns >= kWidest ? 12 : 8);
  layout.label_width = layout.narrow ? 3 : 6;
  layout.indent = layout.narrow ? kNarrowIndent : kIndent;
  layout.hang = layout.narrow ? 2 : 9;  // wide: under the words after "UNERASE: "
  layout.many_colours = ConsoleColourCount() >= 256;
  return layout;
}

int SlotColour(int slot, const Layout& layout) {
  return layout.many_colours ? kSlotColours256[slot] : kSlotColours16[slot % kSlotColours16Count];
}

// ---- Judging -------------------------------------------------------------------

bool NamesClusterOffDisk(const SlotView& view) {
  for (int c : view.clusters)
    if (c != -1 && !ClusterOnDisk(c)) return true;
  return false;
}

// What UNERASE and then TYPE would give of deleted slot i now, found by doing
// it as UNERASE does it: the entry's first character restored and the table
// rebuilt, then the text read as TYPE reads it; then the entry as it was and
// the table rebuilt of it. The length of that text.
int UndeletedLength(int i) {
  SectorText kept = ReadDirEntry(i);
  SectorText restored = kept;
  restored.chars[0] = kAnyFirstLetter;
  WriteDirEntry(i, restored);
  RebuildClusterTable();
  int length = EntryText(i).length;
  WriteDirEntry(i, kept);
  RebuildClusterTable();
  return length;
}

SlotView JudgeSlot(int i) {
  SlotView view = {};
  for (int j = 1; j <= kClustersPerFile; ++j) view.clusters[j - 1] = EntryCluster(i, j);
  view.length_valid = EntryLengthValid(i, &view.length);
  view.undeleted_length = -1;
  bool off_disk = NamesClusterOffDisk(view);
  NameText name = EntryName(i);
  if (name.length == 0) {
    view.state = SlotState::kEmpty;
  } else if (IsFreeOrDeleted(name)) {
    view.deleted = HoldsDeletedFile(i);
    view.state =
        !view.deleted ? SlotState::kFree : (off_disk ? SlotState::kInvalid : SlotState::kDeleted);
    if (view.deleted) view.undeleted_length = UndeletedLength(i);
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

// How many live (or deleted) files name cluster c.
int Namers(const DiskMap& map, int c, bool live) {
  int count = 0;
  for (const SlotView& view : map.slots)
    if ((live ? view.live : view.deleted) && NamesCluster(view, c)) ++count;
  return count;
}

// ---- How UNERASE reaches a deleted slot -----------------------------------------
//
// UNERASE takes the name typed, upper-cased, puts "@" in the place of its
// first letter and brings back the lowest slot of that name. So a deleted
// slot is reached when the seven characters after its "@" can be typed:
// characters a key gives, then only blanks (a typed name ends at a blank and
// is padded with them), none that upper-casing changes.

enum class Reach {
  kTyped,        // a name typed reaches it
  kBlankInside,  // a blank and then more: the typed name would stop at the blank
  kLowerCase,    // a letter a to z: the typed one is upper-cased
  kNoKey,        // a control character or DEL: no key types it
};

// Whether a key types c as a character of a name: not a blank, a control
// character or DEL (which erases), nor a letter upper-casing would change.
bool Typed(unsigned char c) {
  return c > ' ' && c != kDelete && UpperCaseChar(c) == c;
}

Reach HowReached(const NameText& name) {
  bool blank_seen = false;
  Reach reach = Reach::kTyped;
  for (int k = 1; k < name.length; ++k) {
    unsigned char c = name.chars[k];
    if (c == ' ') {
      blank_seen = true;
    } else if (blank_seen) {
      return Reach::kBlankInside;
    } else if (UpperCaseChar(c) != c) {
      reach = Reach::kLowerCase;
    } else if (!Typed(c) && reach == Reach::kTyped) {
      reach = Reach::kNoKey;
    }
  }
  return reach;
}

// Whether names a and b are the same after their first characters.
bool SameAfterFirst(const NameText& a, const NameText& b) {
  if (a.length != b.length) return false;
  for (int k = 1; k < a.length; ++k)
    if (a.chars[k] != b.chars[k]) return false;
  return true;
}

// ---- Writing ---------------------------------------------------------------------

// `text` with the bytes that would act on the screen replaced by the stand-in.
template <int C>
Text<C> WithStandIns(Text<C> text) {
  for (int k = 0; k < text.length; ++k) text.chars[k] = ShownInItsColumn(text.chars[k]);
  return text;
}

// `text` with blanks on the left up to `width` characters.
LineText RightAligned(const LineText& text, int width) {
  LineText aligned;
  for (int k = text.length; k < width; ++k) AppendChar(aligned, ' ');
  Append(aligned, text);
  return aligned;
}

LineText Number(int value) {
  LineText text;
  AppendNumber(text, value);
  return text;
}

// Whether the picture is only counted: drawn by the same code, every line end
// counted and nothing written, to learn how many rows a layout takes.
struct DryRun {
  bool on;
  int rows;  // the line ends counted
};
DryRun dry_run = {false, 0};

// The colour in force for what is written next. Blanks are written in
// whatever colour is in force, so a run of one colour takes one sequence.
int pen = kNoColour;

void Pen(int colour) {
  if (dry_run.on || colour == pen) return;
  if (colour == kNoColour)
    ConsoleResetColour();
  else
    ConsoleSetColour(colour);
  pen = colour;
}

// Every character of the picture goes through here.
template <int C>
void Write(const Text<C>& text) {
  if (!dry_run.on) ConsoleWrite(text);
}

template <int C>
void WriteIn(int colour, const Text<C>& text) {
  Pen(colour);
  Write(text);
}

void WriteBlanks(int count) {
  Write(RightAligned(LineText{}, count));
}

// Every line ends in the terminal's own colours.
void EndLine() {
  if (dry_run.on) {
    ++dry_run.rows;
    return;
  }
  Pen(kNoColour);
  ConsoleNewLine();
}

// ---- Words that wrap --------------------------------------------------------------

// Words written one after another in the terminal's colours, broken into
// lines as text.h breaks them (LineOfWords): the first line from `column`,
// each further one from `indent`, none past `limit`. They are gathered, and
// written at EndFlow. The title's host path is the longest there is: a path
// the host opens is shorter than kMaxPath.
constexpr int kMaxPath = 4096;
struct Flow {
  int column;  // where the first line goes on
  int indent;  // where each further line starts
  int limit;   // no line passes it
  unsigned char chars[kMaxPath + 64];
  int length;  // of the words so far
};

// A flow from `column` of the line begun, its further lines at `indent`.
Flow StartFlow(int column, int indent, int limit) {
  Flow flow;
  flow.column = column;
  flow.indent = indent;
  flow.limit = limit;
  flow.length = 0;
  return flow;
}

template <int C>
void Say(Flow& flow, const Text<C>& text) {
  for (int k = 0; k < text.length && flow.length < static_cast<int>(sizeof flow.chars); ++k)
    flow.chars[flow.length++] = text.chars[k];
}

// A plain ASCII string.
void Say(Flow& flow, const char* ascii) {
  Say(flow, FromAscii(ascii));
}

void Say(Flow& flow, int value) {
  Say(flow, Number(value));
}

// `count` characters of the flow from `at`, as a text, a piece at a time.
void WriteFlowPart(const Flow& flow, int at, int count) {
  while (count > 0) {
    LineText piece = FromBytes<kMaxText>(flow.chars + at, count);
    WriteIn(kNoColour, piece);
    at += piece.length;
    count -= piece.length;
  }
}

// Writes the words gathered, and ends the last line. Blanks before a line's
// first word are written in the colour before them, as plain blanks are.
void EndFlow(Flow& flow) {
  int column = flow.column;
  for (int at = 0; at < flow.length;) {
    int room = flow.limit - column;
    if (room < 1 && column == flow.indent) room = 1;
    int count = room < 1 ? 0 : LineOfWords(flow.chars, flow.length, at, room);
    int blanks = AfterBlanks(flow.chars, flow.length, at) - at;
    if (blanks > count) blanks = count;
    WriteBlanks(blanks);
    WriteFlowPart(flow, at + blanks, count - blanks);
    at = AfterBlanks(flow.chars, flow.length, at + count);
    if (at >= flow.length) break;
    EndLine();
    WriteBlanks(flow.indent);
    column = flow.indent;
  }
  EndLine();
}

// "2", "2 and 5", "2, 5 and 7": the first `count` of `values`.
void SayList(Flow& flow, const int* values, int count) {
  for (int k = 0; k < count; ++k) {
    if (k > 0) Say(flow, k == count - 1 ? " and " : ", ");
    Say(flow, values[k]);
  }
}

// How a slot is called in words: its name as shown, without the blanks after
// it; "slot N" for a name of blanks.
LineText Called(int i) {
  NameText name = WithoutTrailingBlanks(WithStandIns(EntryName(i)));
  if (name.length > 0) return Fit<kMaxText>(name);
  LineText slot = Literal("slot ");
  AppendNumber(slot, i);
  return slot;
}

// "NEW's".
void SayOwner(Flow& flow, int i) {
  Say(flow, Called(i));
  Say(flow, Literal("'s"));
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

// ---- What UNERASE would give -----------------------------------------------------

// The clusters on the disk that a slot names, each once, in its order.
// Returns how many.
int ClustersNamed(const SlotView& view, int (&clusters)[kClustersPerFile]) {
  int count = 0;
  for (int c : view.clusters) {
    if (!ClusterOnDisk(c)) continue;
    bool seen = false;
    for (int k = 0; k < count; ++k) seen = seen || clusters[k] == c;
    if (!seen) clusters[count++] = c;
  }
  return count;
}

// Whose else a cluster of a deleted file is: live files that hold it now, or
// other deleted files that name it too, or nobody's.
struct Claim {
  bool live;  // a live file holds it: its text is that file's now
  int slot;   // the lowest such file (live, or deleted and not the one asked about); -1 for none
  int other;  // a second live file that holds it, or -1
};

Claim ClaimOn(const DiskMap& map, int c, int deleted_slot) {
  const ClusterView& cell = map.clusters[c];
  if (cell.kind == CellKind::kTaken) return {true, cell.slot, -1};
  if (cell.kind == CellKind::kShared) return {true, cell.slot, cell.other};
  for (int j = 0; j < kDirectoryEntries; ++j)
    if (j != deleted_slot && map.slots[j].deleted && NamesCluster(map.slots[j], c))
      return {false, j, -1};
  return {false, -1, -1};
}

bool SameClaim(const Claim& a, const Claim& b) {
  return a.live == b.live && a.slot == b.slot && a.other == b.other;
}

// "clusters 0 and 1 now hold NEW's text", "cluster 1 is deleted @EW's too";
// in short words "clusters 0 and 1 now NEW's", "cluster 1 also @EW's" (the
// "@" says it is deleted).
void SayClaim(Flow& flow, const int* clusters, int count, const Claim& claim, bool short_words) {
  Say(flow, count > 1 ? "clusters " : "cluster ");
  SayList(flow, clusters, count);
  if (claim.live) {
    Say(flow, short_words ? " now " : (count > 1 ? " now hold " : " now holds "));
    SayOwner(flow, claim.slot);
    if (claim.other != -1) {
      Say(flow, Literal(" or "));
      SayOwner(flow, claim.other);
    }
    if (!short_words) Say(flow, Literal(" text"));
    return;
  }
  if (short_words) {
    Say(flow, Literal(" also "));
    SayOwner(flow, claim.slot);
    return;
  }
  Say(flow, count > 1 ? " are deleted " : " is deleted ");
  SayOwner(flow, claim.slot);
  Say(flow, Literal(" too"));
}

// What UNERASE would give now of deleted slot i: how many characters, and
// which of its clusters other files hold or name. Said of this slot: when
// lower slots have its name, UNERASE reaches it after them; when a lower live
// file differs from it only in the first letter, TYPE of that name would show
// that file. In short words, for the text column of a slot's row, the same
// facts; "characters" only where the line is no more than the count and "all
// its own", which the reader then knows the number for:
//   UNERASE: 59 characters, all its own                 (the same in short)
//   UNERASE: 96 characters; cluster 6 now holds TODO's text
//   UNERASE: 96; cluster 6 now TODO's
//   UNERASE: 26 characters, every cluster taken by SUMMARY
//   UNERASE: 26, every cluster SUMMARY's
//   UNERASE after slot 1 is back: 5 characters; cluster 2 is deleted @ote's too
//   UNERASE after slot 1: 5; cluster 2 also @ote's      ("@": a deleted file)
//   ...; TYPE DRAFT would show slot 0
//   ...; TYPE DRAFT shows slot 0
//   UNERASE cannot reach it: a typed name ends at a blank
//   No UNERASE: a typed name ends at a blank
void SayUnerase(Flow& flow, const DiskMap& map, int i, bool short_words) {
  NameText name = EntryName(i);
  Reach reach = HowReached(name);
  if (reach != Reach::kTyped) {
    Say(flow, short_words ? "No UNERASE: " : "UNERASE cannot reach it: ");
    if (reach == Reach::kBlankInside)
      Say(flow, Literal("a typed name ends at a blank"));
    else if (reach == Reach::kLowerCase)
      Say(flow, Literal("a typed name is upper-cased"));
    else
      Say(flow, short_words ? "a character no key types" : "no key types a character of its name");
    return;
  }
  int before[kDirectoryEntries], before_count = 0;  // lower slots of the same name
  int twins[kDirectoryEntries], twin_count = 0;     // lower live files, first letter aside
  for (int j = 0; j < i; ++j) {
    NameText other = EntryName(j);
    if (Equal(other, name)) before[before_count++] = j;
    // TYPE of the name finds the lowest entry of it: this one only when lower.
    if (map.slots[j].live && other.length > 0 && Typed(other.chars[0]) &&
        SameAfterFirst(other, name) && FindFile(other, false) == j)
      twins[twin_count++] = j;
  }
  int clusters[kClustersPerFile];
  int count = ClustersNamed(map.slots[i], clusters);
  Claim claims[kClustersPerFile];
  int own = 0, taken = 0;
  for (int k = 0; k < count; ++k) {
    claims[k] = ClaimOn(map, clusters[k], i);
    if (claims[k].slot == -1) ++own;
    if (claims[k].live) ++taken;
  }
  bool all_own = count > 0 && own == count;
  bool all_taken = count > 0 && taken == count;

  Say(flow, Literal("UNERASE"));
  if (before_count > 0) {
    Say(flow, before_count > 1 ? " after slots " : " after slot ");
    SayList(flow, before, before_count);
    if (!short_words) Say(flow, before_count > 1 ? " are back" : " is back");
  }
  Say(flow, Literal(": "));
  int length = map.slots[i].undeleted_length;
  Say(flow, length);
  // In short words the unit only on the shortest lines: the count, and at
  // most "all its own" after it.
  bool more = before_count > 0 || all_taken || twin_count > 0 || (!all_own && count > 0);
  if (!short_words || !more) Say(flow, length == 1 ? " character" : " characters");

  if (all_own) Say(flow, Literal(", all its own"));
  if (all_taken) {
    // Every cluster a live file's: which ones the grid shows; the files, here.
    int owners[2 * kClustersPerFile], owner_count = 0;
    for (int k = 0; k < count; ++k)
      for (int owner : {claims[k].slot, claims[k].other}) {
        bool listed = owner == -1;
        for (int m = 0; m < owner_count; ++m) listed = listed || owners[m] == owner;
        if (!listed) owners[owner_count++] = owner;
      }
    Say(flow, short_words ? ", every cluster " : ", every cluster taken by ");
    for (int m = 0; m < owner_count; ++m) {
      if (m > 0) Say(flow, m < owner_count - 1 ? ", " : (short_words ? " or " : " and "));
      if (short_words)
        SayOwner(flow, owners[m]);
      else
        Say(flow, Called(owners[m]));
    }
  } else {
    for (int k = 0; k < count; ++k) {
      if (claims[k].slot == -1) continue;
      bool said = false;
      for (int m = 0; m < k; ++m) said = said || SameClaim(claims[m], claims[k]);
      if (said) continue;
      int same[kClustersPerFile], same_count = 0;
      for (int m = k; m < count; ++m)
        if (SameClaim(claims[m], claims[k])) same[same_count++] = clusters[m];
      Say(flow, Literal("; "));
      SayClaim(flow, same, same_count, claims[k], short_words);
    }
  }
  for (int k = 0; k < twin_count; ++k) {
    Say(flow, Literal("; TYPE "));
    Say(flow, Called(twins[k]));
    Say(flow, short_words ? " shows slot " : " would show slot ");
    Say(flow, twins[k]);
  }
}

// The UNERASE line of deleted slot i, under its row, in full.
void WriteUnerase(const DiskMap& map, int i, const Layout& layout) {
  WriteBlanks(layout.indent);
  Flow flow = StartFlow(layout.indent, layout.indent + layout.hang, layout.limit);
  SayUnerase(flow, map, i, false);
  EndFlow(flow);
}

// A slot that holds a file, live, deleted or invalid: number and name in its
// colour, then its fields, its state and (on a wide screen) its text or what
// is wrong with it; on a narrow one these under it. In the compact form a
// deleted file's row has what UNERASE would give in the place of its text.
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
  bool invalid = view.state == SlotState::kInvalid;
  LineText text =
      invalid ? LineText{}
              : TextColumn(i, layout.narrow ? layout.limit - layout.indent : layout.text_width);
  if (layout.narrow) {
    // The text, or what is wrong, on a line of its own.
    WriteIn(kNoColour, rest);
    EndLine();
    if (!invalid && text.length == 0) return;
    WriteBlanks(layout.indent);
    if (!invalid) {
      WriteIn(kNoColour, text);
      EndLine();
      return;
    }
    Flow flow = StartFlow(layout.indent, layout.indent, layout.limit);
    Say(flow, Problem(view));
    EndFlow(flow);
    return;
  }
  if (!invalid && view.deleted && layout.compact) {
    // What UNERASE would give, in place of the text, and under it when too long.
    WriteIn(kNoColour, PadOrCut(rest, kSlotRowWidth - kNumberWidth - kNameLength));
    Flow flow = StartFlow(kSlotRowWidth, kSlotRowWidth, layout.limit);
    SayUnerase(flow, map, i, true);
    EndFlow(flow);
    return;
  }
  if (!invalid) {
    if (text.length > 0) {
      PadOrCutInPlace(rest, kSlotRowWidth - kNumberWidth - kNameLength);
      Append(rest, text);
    }
    WriteIn(kNoColour, rest);
    EndLine();
    return;
  }
  // What is wrong, in the text column, and under it when it is too long.
  WriteIn(kNoColour, PadOrCut(rest, kSlotRowWidth - kNumberWidth - kNameLength));
  Flow flow = StartFlow(kSlotRowWidth, kSlotRowWidth, layout.limit);
  Say(flow, Problem(view));
  EndFlow(flow);
}

// A run of free or empty slots, from `first` to `last`, as one line.
void WriteRun(int first, int last, SlotState state) {
  LineText label = Number(first);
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

void WriteSlots(const DiskMap& map, const Layout& layout) {
  WriteIn(kNoColour, layout.narrow ? Literal("Slot Name    Size Clusters   State")
                                   : Literal("Slot Name    Size Clusters   State    Text"));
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
    LineText first = Number(cell.slot);
    WriteIn(SlotColour(cell.slot, layout), first);
    WriteIn(kNoColour, Part(text, first.length + 1, 1));
    WriteIn(SlotColour(cell.other, layout), Number(cell.other));
  }
}

// Whether the grid's row from cluster `first` is free clusters only.
bool RowIsFree(const DiskMap& map, int first, const Layout& layout) {
  for (int c = first; c < first + layout.grid_columns; ++c)
    if (map.clusters[c].kind != CellKind::kFree) return false;
  return true;
}

// The clusters, a row of `grid_columns` at a time; rows of free clusters only
// fold into one line, as free slots do.
void WriteGrid(const DiskMap& map, const Layout& layout) {
  const LineText title = Literal("Clusters");
  LineText header;
  if (layout.narrow) {
    WriteIn(kNoColour, title);  // wider than the row labels: a line of its own
    EndLine();
    header = RightAligned(LineText{}, layout.label_width);
  } else {
    header = title;  // over the row labels and the first cell's blanks
  }
  for (int k = 0; k < layout.grid_columns; ++k) {
    LineText offset = Literal("+");
    AppendNumber(offset, k);
    int width = kCellPitch - (k == 0 ? header.length - layout.label_width : 0);
    Append(header, RightAligned(offset, width));
  }
  WriteIn(kNoColour, header);
  EndLine();
  for (int first = 0; first < kClusterCount; first += layout.grid_columns) {
    // A run of rows of free clusters, as one line: "12-47  free".
    int end = first;  // past the run
    while (end < kClusterCount && RowIsFree(map, end, layout)) end += layout.grid_columns;
    if (end > first) {
      LineText label = Number(first);
      AppendChar(label, '-');
      AppendNumber(label, end - 1);
      WriteIn(kNoColour, Join(RightAligned(label, layout.label_width), Literal("  free")));
      EndLine();
      first = end - layout.grid_columns;
      continue;
    }
    LineText label = Number(first);
    if (!layout.narrow) {
      AppendChar(label, '-');
      AppendNumber(label, first + layout.grid_columns - 1);
    }
    Write(RightAligned(label, layout.label_width));
    for (int c = first; c < first + layout.grid_columns; ++c)
      WriteCell(map.clusters[c], kCellPitch, layout);
    EndLine();
  }
}

// ---- The legend ------------------------------------------------------------------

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
      if (Namers(map, c, true) > 2) Say(flow, Literal(" and more"));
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
      if (Namers(map, c, false) > 2) Say(flow, Literal(" and more"));
      Say(flow, Literal(": one text at most is there"));
      break;
    case CellKind::kFree:
      Say(flow, Literal("free"));
      break;
  }
}

// A line for each kind of cell the grid shows, with its first cluster of that
// kind as the example.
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

// ---- The whole picture -----------------------------------------------------------

// The whole picture in `layout`.
void Draw(const DiskMap& map, const char* image_path, const Layout& layout) {
  Flow title = StartFlow(0, 0, layout.limit);
  Say(title, "Map of ");
  // The path as given, however long, a piece at a time.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image_path);
  for (int left = static_cast<int>(strlen(image_path)); left > 0;) {
    LineText piece;
    int taken = AppendHostName(piece, bytes, left);
    Say(title, piece);
    bytes += taken;
    left -= taken;
  }
  EndFlow(title);
  WriteSlots(map, layout);
  EndLine();
  WriteGrid(map, layout);
  EndLine();
  WriteLegend(map, layout);
}

// How many rows the picture takes in `layout`: drawn with nothing written.
int Rows(const DiskMap& map, const char* image_path, const Layout& layout) {
  dry_run = {true, 0};
  Draw(map, image_path, layout);
  int rows = dry_run.rows;
  dry_run = {false, 0};
  return rows;
}

}  // namespace

DiskMap MapDisk() {
  DiskMap map = {};
  for (int i = 0; i < kDirectoryEntries; ++i) map.slots[i] = JudgeSlot(i);
  for (int c = 0; c < kClusterCount; ++c) map.clusters[c] = JudgeCluster(map, c);
  return map;
}

void ShowMap(const DiskMap& map, const char* image_path, int columns) {
  Layout layout = LayoutFor(columns);
  // Taller than a screen: the compact form, when that makes it fit. A
  // picture that takes more rows either way is to be scrolled, and keeps
  // its UNERASE lines in full.
  if (!layout.narrow && Rows(map, image_path, layout) > kScreenRows) {
    Layout compact = layout;
    compact.compact = true;
    if (Rows(map, image_path, compact) <= kScreenRows) layout = compact;
  }
  Draw(map, image_path, layout);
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
  ShowMap(MapDisk(), image_path, ConsoleColumns());
  ConsoleStop();
  return 0;
}

}  // namespace tavin
