// The page the map is drawn on: each line made in the bytes the screen shows
// (code page 866 as UTF-8 by the console's own rules, screen.h, and colour
// sequences made there too), then, as the line ends, written through the
// console, kept in a caller's buffer, or only counted. And words that wrap.
#include <cstring>

#include "map/map_parts.h"

namespace tavin::map_parts {

namespace {

// The bytes of one line of the picture: at most 79 characters of 3 bytes
// each, and a colour sequence before and after each of the 12 cells of a grid
// row of two slots, with room to spare.
constexpr int kLineBytes = 2048;

struct PageState {
  PageSink sink = PageSink::kCount;
  int colours = 0;
  int pen = kNoColour;  // the colour in force on the line
  unsigned char line[kLineBytes];
  int line_bytes = 0;
  LineText line_chars;           // the characters the line shows, for the console
  unsigned char* out = nullptr;  // kBuffer
  int capacity = 0;
  int used = 0;
  int rows = 0;
};

PageState page;

void PutBytes(const unsigned char* bytes, int count) {
  if (page.line_bytes + count > kLineBytes) return;  // no line of the picture is so long
  memcpy(page.line + page.line_bytes, bytes, count);
  page.line_bytes += count;
}

// The bold or underline of a colour of the text palette.
int Styles(int colour) {
  return colour == kNoColour ? 0 : colour & (kBold | kUnderlined);
}

void Pen(int colour) {
  if (page.sink == PageSink::kCount || page.colours == 0 || colour == page.pen) return;
  unsigned char sequence[kMaxColourBytes];
  // A colour's sequence leaves a bold or underline in force as it was.
  if (colour != kNoColour && (Styles(page.pen) & ~Styles(colour)) != 0)
    PutBytes(sequence, PutColour(kOwnColours, sequence));
  PutBytes(sequence, PutColour(colour == kNoColour ? kOwnColours : colour, sequence));
  page.pen = colour;
}

// Every character of the picture goes through here.
void Write(const LineText& text) {
  if (page.sink == PageSink::kCount) return;
  Append(page.line_chars, text);
  Screen screen;  // a pipe's: no column kept, LF line ends
  for (int k = 0; k < text.length; ++k) {
    unsigned char shown[kMaxGlyphBytes];
    PutBytes(shown, PutChar(screen, text.chars[k], shown));
  }
}

// The line made so far, where the page's lines go.
void PutLine() {
  if (page.sink == PageSink::kConsole) {
    ConsoleWriteShown(page.line, page.line_bytes, page.line_chars.chars, page.line_chars.length);
    ConsoleNewLine();
  } else if (page.sink == PageSink::kBuffer) {
    if (page.used + page.line_bytes < page.capacity) {
      memcpy(page.out + page.used, page.line, page.line_bytes);
      page.used += page.line_bytes;
      page.out[page.used++] = kLineFeed;
    } else {
      page.capacity = page.used;  // the picture is cut after its last whole line
    }
  }
  page.line_bytes = 0;
  page.line_chars.length = 0;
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

}  // namespace

void StartPage(PageSink sink, int colours, unsigned char* out, int capacity) {
  page.sink = sink;
  page.colours = colours;
  page.pen = kNoColour;
  page.line_bytes = 0;
  page.line_chars.length = 0;
  page.out = out;
  page.capacity = capacity;
  page.used = 0;
  page.rows = 0;
}

int PageRows() {
  return page.rows;
}

int PageBytes() {
  return page.used;
}

// An underline is never under a blank: the blanks of an underlined text are
// written in the terminal's own colours.
void WriteIn(int colour, const LineText& text) {
  if (Styles(colour) == 0) {
    Pen(colour);
    Write(text);
    return;
  }
  for (int at = 0; at < text.length;) {
    bool blanks = text.chars[at] == ' ';
    int end = at;
    while (end < text.length && (text.chars[end] == ' ') == blanks) ++end;
    Pen(blanks ? kNoColour : colour);
    Write(Part(text, at + 1, end - at));
    at = end;
  }
}

void WriteBlanks(int count) {
  if (Styles(page.pen) != 0) Pen(kNoColour);
  Write(RightAligned(LineText{}, count));
}

void EndLine() {
  ++page.rows;
  Pen(kNoColour);
  PutLine();
}

// ---- Words that wrap

Flow StartFlow(int column, int indent, int limit) {
  Flow flow;
  flow.column = column;
  flow.indent = indent;
  flow.limit = limit;
  flow.length = 0;
  return flow;
}

void Say(Flow& flow, const LineText& text) {
  for (int k = 0; k < text.length && flow.length < static_cast<int>(sizeof flow.chars); ++k)
    flow.chars[flow.length++] = text.chars[k];
}

void Say(Flow& flow, const char* ascii) {
  Say(flow, FromAscii(ascii));
}

void Say(Flow& flow, int value) {
  Say(flow, NumberText(value));
}

// Blanks before a line's first word are written in the colour before them, as
// plain blanks are.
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

void SayList(Flow& flow, const int* values, int count) {
  for (int k = 0; k < count; ++k) {
    if (k > 0) Say(flow, k == count - 1 ? " and " : ", ");
    Say(flow, values[k]);
  }
}

LineText Called(int i) {
  NameText name = WithoutTrailingBlanks(WithStandIns(EntryName(i)));
  if (name.length > 0) return Fit<kMaxText>(name);
  LineText slot = Literal("slot ");
  AppendNumber(slot, i);
  return slot;
}

void SayOwner(Flow& flow, int i) {
  Say(flow, Called(i));
  Say(flow, Literal("'s"));
}

LineText RightAligned(const LineText& text, int width) {
  LineText aligned;
  for (int k = text.length; k < width; ++k) AppendChar(aligned, ' ');
  Append(aligned, text);
  return aligned;
}

LineText NumberText(int value) {
  LineText text;
  AppendNumber(text, value);
  return text;
}

}  // namespace tavin::map_parts
