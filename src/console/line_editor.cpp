// The line editor: keyboard bytes in, one line of code page 866 and its echo
// out. No system calls; the console drives it (input.cpp).
//
// Typed UTF-8 is decoded into code page 866: a character the code page lacks
// is dropped, and bytes that are no UTF-8 are each taken as the code page 866
// byte they are. Keys' escape sequences (ESC [ ... and ESC O ...) are read
// whole and ignored; an Esc that no sequence follows erases the line.
//
// On a terminal the echo erases a character that stands in a row's last
// column with cursor moves, written here and only here:
//   ESC[A       cursor up one row
//   ESC[{n}G    cursor to column n
#include "console/line_editor.h"

#include <cstring>

#include "console/screen.h"
#include "text/bytes.h"
#include "text/text.h"
#include "text/utf8.h"

namespace tavin {

namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kCtrlA = 1;
constexpr unsigned char kCtrlD = 4;
constexpr unsigned char kCtrlF = 6;
constexpr unsigned char kCtrlS = 19;

void Echo(LineEditor& editor, const unsigned char* bytes, int count) {
  if (editor.echo_length + count > kEchoCapacity) return;  // cannot happen: see kEchoCapacity
  memcpy(editor.echo + editor.echo_length, bytes, count);
  editor.echo_length += count;
}

// Holds `c` and echoes it, while fewer than kMaxLineInput are held.
bool Accept(LineEditor& editor, Screen& screen, unsigned char c) {
  if (editor.line.length >= kMaxLineInput) return false;
  AppendChar(editor.line, c);
  unsigned char shown[kMaxGlyphBytes];
  Echo(editor, shown, PutChar(screen, c, shown));
  return true;
}

void EraseLast(LineEditor& editor, Screen& screen) {
  if (editor.line.length == 0) return;
  --editor.line.length;
  if (!screen.terminal || screen.width <= 0 ||
      (screen.column > 0 && screen.column < screen.width)) {
    constexpr unsigned char kBackOverBlank[] = {kBackspace, ' ', kBackspace};
    Echo(editor, kBackOverBlank, sizeof kBackOverBlank);
    if (screen.width > 0 && screen.column > 0) --screen.column;
  } else {
    // The character stands in the last column: of this row when the cursor
    // waits there, of the row above when the cursor is at a row's start. A
    // backspace cannot go up a row, and terminals differ in where it goes from
    // the waiting position, so the cursor is placed by column instead. The
    // blank leaves it waiting again; the second move ends that.
    unsigned char bytes[32];
    int count = 0;
    if (screen.column == 0) {
      memcpy(bytes + count, "\x1b[A", 3);
      count += 3;
    }
    unsigned char move[16] = {kEsc, '['};
    int move_length = 2 + PutNumber(screen.width, 0, move + 2, sizeof move - 3);
    move[move_length++] = 'G';
    memcpy(bytes + count, move, move_length);
    count += move_length;
    bytes[count++] = ' ';
    memcpy(bytes + count, move, move_length);
    count += move_length;
    screen.column = screen.width - 1;
    Echo(editor, bytes, count);
  }
}

void EraseAll(LineEditor& editor, Screen& screen) {
  while (editor.line.length > 0) EraseLast(editor, screen);
}

void Enter(LineEditor& editor, Screen& screen) {
  // Straight into the echo, which has room for it (see kEchoCapacity).
  if (editor.echo_length <= kEchoCapacity - 2)
    editor.echo_length += PutLineEnd(screen, editor.echo + editor.echo_length);
  editor.done = true;  // the line becomes `previous` when the next one begins
}

// A decoded character: taken when code page 866 holds it at 128 to 255.
void AcceptUnicode(LineEditor& editor, Screen& screen, char32_t c) {
  int byte = Cp866Byte(c);
  if (byte >= 128) Accept(editor, screen, static_cast<unsigned char>(byte));
}

// The held bytes are no UTF-8 character: each is taken as the code page 866
// byte it is.
void AcceptHeldAsBytes(LineEditor& editor, Screen& screen) {
  for (int i = 0; i < editor.held_count; ++i) Accept(editor, screen, editor.held[i]);
  editor.held_count = 0;
}

// Whether the `count` bytes at `bytes` start with a whole UTF-8 character of
// two bytes.
bool StartsWithTwoByteCharacter(const unsigned char* bytes, int count) {
  return count >= 2 && Utf8Length(bytes[0]) == 2 && Utf8Follows(bytes[0], 1, bytes[1]);
}

// A byte below 128 outside any sequence: a character or a key.
void TakeKey(LineEditor& editor, Screen& screen, unsigned char byte) {
  switch (byte) {
    case kCarriageReturn:
      Enter(editor, screen);
      editor.after_cr = true;
      return;
    case kLineFeed:
      Enter(editor, screen);
      return;
    case kBackspace:
    case kDelete:
    case kCtrlS:
      EraseLast(editor, screen);
      return;
    case kCtrlA:
      EraseAll(editor, screen);
      return;
    case kEsc:
      editor.escape = EscapeState::kEscape;
      return;
    case kCtrlD:
      if (editor.line.length < editor.previous.length)
        Accept(editor, screen, editor.previous.chars[editor.line.length]);
      return;
    case kCtrlF:
      while (editor.line.length < editor.previous.length &&
             Accept(editor, screen, editor.previous.chars[editor.line.length])) {
      }
      return;
    default:
      if (byte >= 32) Accept(editor, screen, byte);  // other control bytes are ignored
      return;
  }
}

}  // namespace

void EditorBegin(LineEditor& editor) {
  if (editor.done) {
    CopyRun(editor.previous.chars, 0, editor.line.chars, 0, editor.line.length);
    editor.previous.length = editor.line.length;
  }
  editor.line.length = 0;
  editor.done = false;
}

void EditorFeed(LineEditor& editor, Screen& screen, unsigned char byte) {
  if (editor.after_cr) {
    editor.after_cr = false;
    if (byte == kLineFeed) return;
  }
  switch (editor.escape) {
    case EscapeState::kNone:
      break;
    case EscapeState::kEscape:
      if (byte == '[' || byte == 'O') {
        editor.escape = EscapeState::kSequence;
        return;
      }
      editor.escape = EscapeState::kNone;
      EraseAll(editor, screen);  // a lone Esc; `byte` is a key of its own
      break;
    case EscapeState::kSequence:
      if (byte >= 0x20 && byte <= 0x3F) return;  // parameters and intermediates
      editor.escape = EscapeState::kNone;
      if (byte >= 0x40 && byte <= 0x7E) return;  // the final byte
      break;                                     // broken off: `byte` is taken as it comes
  }
  if (editor.held_count > 0) {
    if (Utf8Follows(editor.held[0], editor.held_count, byte)) {
      editor.held[editor.held_count++] = byte;
      if (editor.held_count == Utf8Length(editor.held[0])) {
        AcceptUnicode(editor, screen, DecodeUtf8(editor.held, editor.held_count));
        editor.held_count = 0;
      }
      return;
    }
    AcceptHeldAsBytes(editor, screen);
  }
  if (byte < 128) {
    TakeKey(editor, screen, byte);
  } else if (Utf8Length(byte) > 1) {
    editor.held[editor.held_count++] = byte;
  } else {
    Accept(editor, screen, byte);  // no UTF-8: the code page 866 byte itself
  }
}

int EditorFeedText(LineEditor& editor, Screen& screen, const unsigned char* bytes, int count) {
  if (editor.after_cr || editor.escape != EscapeState::kNone || editor.held_count > 0) return 0;
  if (editor.echo_length > kEchoCapacity - kMaxTextEcho) return 0;
  int at = 0;
  for (;;) {
    // Printable ASCII, into the line and its echo at once; past the room left
    // in the line, dropped as Accept drops it.
    int room = kMaxLineInput - editor.line.length;
    int limit = count - at < room ? count - at : room;
    int accepted = CopyPrintableAscii(bytes + at, limit, editor.line.chars + editor.line.length);
    CopyRun(editor.echo, editor.echo_length, editor.line.chars, editor.line.length, accepted);
    int run = accepted;
    if (accepted == room) run += PrintableAsciiLength(bytes + at + accepted, count - at - accepted);
    editor.line.length += accepted;
    editor.echo_length += accepted;
    AdvanceColumns(screen, accepted);
    at += run;
    // Whole characters of two UTF-8 bytes; the echo of one that code page 866
    // holds is those two bytes again.
    int before = at;
    for (; StartsWithTwoByteCharacter(bytes + at, count - at); at += 2) {
      int byte = Cp866Byte(DecodeUtf8(bytes + at, 2));
      if (byte < 128 || editor.line.length >= kMaxLineInput) continue;  // dropped
      editor.line.chars[editor.line.length++] = static_cast<unsigned char>(byte);
      editor.echo[editor.echo_length++] = bytes[at];
      editor.echo[editor.echo_length++] = bytes[at + 1];
      AdvanceColumn(screen);
    }
    // The run stopped before a byte that is no printable ASCII; when that is
    // no two-byte character either, or nothing is left, this is the end. A
    // line feed, the usual end of a piped line, is taken here.
    if (at == before) {
      if (at == count || bytes[at] != kLineFeed) return at;
      Enter(editor, screen);
      return at + 1;
    }
  }
}

void EditorPause(LineEditor& editor, Screen& screen) {
  if (editor.escape != EscapeState::kEscape) return;
  editor.escape = EscapeState::kNone;
  EraseAll(editor, screen);
}

void EditorEnd(LineEditor& editor, Screen& screen) {
  if (editor.escape == EscapeState::kEscape) EraseAll(editor, screen);
  editor.escape = EscapeState::kNone;  // a sequence cut off by the end is dropped
  AcceptHeldAsBytes(editor, screen);
  editor.after_cr = false;  // new input, should there be any, starts afresh
  Enter(editor, screen);
}

}  // namespace tavin
