// Texts: the one string type of Tavin.
//
// Every value the system handles -- command lines, typed texts, sectors,
// directory entries, file names, messages made around a name -- is a Text:
// up to 255 characters of 8 bits, held in a fixed array whose capacity is part
// of the type. Storing a longer value keeps its first characters, silently.
// Nothing here allocates. (A message that is always the same is made once, at
// compile time, in the form the screen shows: the console's ScreenText.)
//
// Characters are bytes of code page 866, the DOS Cyrillic code page. UTF-8
// (utf8.h) is met only at the edges: the console shows and reads characters in
// it, and the disk names host files in it. Russian literals are written in the
// source as UTF-8 and turned into code page 866 at compile time by Cp866().
//
// The byte tricks that pay for their keep are in bytes.h; the common cases
// taken first here are plain code (bytes.h lists them).
#pragma once

#include <algorithm>
#include <cstddef>

#include "text/utf8.h"

namespace tavin {

inline constexpr int kMaxText = 255;

template <int Capacity>
struct Text {
  static_assert(Capacity >= 1 && Capacity <= kMaxText);
  static constexpr int kCapacity = Capacity;
  unsigned char chars[Capacity] = {};
  int length = 0;
};

// Capacities the system uses.
using LineText = Text<255>;    // command lines, typed texts, messages
using FileText = Text<96>;     // a file's whole text: three clusters
using ClusterText = Text<32>;  // one cluster: two sectors
using SectorText = Text<16>;   // one sector, one directory entry
using NameText = Text<8>;      // a file name on the simulated disk

// Store `from` into a text of capacity C, keeping the first C characters.
template <int C, int D>
constexpr Text<C> Fit(const Text<D>& from) {
  Text<C> to;
  to.length = from.length < C ? from.length : C;
  // Every character the two have room for, past the length too: a copy of a
  // size known at compile time is a few moves instead of a loop.
  constexpr int kShared = C < D ? C : D;
  for (int i = 0; i < kShared; ++i) to.chars[i] = from.chars[i];
  return to;
}

// A text of capacity C from `count` raw bytes.
template <int C>
constexpr Text<C> FromBytes(const unsigned char* bytes, int count) {
  Text<C> to;
  to.length = count < 0 ? 0 : (count < C ? count : C);
  for (int i = 0; i < to.length; ++i) to.chars[i] = bytes[i];
  return to;
}

// A plain ASCII literal as a text: Literal("TAVIN>").
template <std::size_t N>
constexpr LineText Literal(const char (&ascii)[N]) {
  LineText to;
  for (std::size_t i = 0; i + 1 < N && to.length < kMaxText; ++i)
    to.chars[to.length++] = static_cast<unsigned char>(ascii[i]);
  return to;
}

// A plain ASCII string known only at run time as a text, as Literal makes one
// of a literal; at most 255 characters.
constexpr LineText FromAscii(const char* ascii) {
  LineText to;
  for (; *ascii != '\0' && to.length < kMaxText; ++ascii)
    to.chars[to.length++] = static_cast<unsigned char>(*ascii);
  return to;
}

// Appends one character when there is room.
template <int C>
constexpr void AppendChar(Text<C>& into, unsigned char c) {
  if (into.length < C) into.chars[into.length++] = c;
}

// Appends `more`, keeping at most C characters.
template <int C, int D>
constexpr void Append(Text<C>& into, const Text<D>& more) {
  int count = more.length < C - into.length ? more.length : C - into.length;
  // With room for all of `more`'s capacity, all of it is copied, past its
  // length too: a size known at compile time. Characters past a length are
  // never read as the text.
  if constexpr (D <= C) {
    if (into.length <= C - D) {
      std::copy_n(more.chars, D, into.chars + into.length);
      into.length += count;
      return;
    }
  }
  for (int i = 0; i < count; ++i) into.chars[into.length + i] = more.chars[i];
  into.length += count;
}

// Joining two texts keeps at most 255 characters.
template <int C, int D>
constexpr LineText Join(const Text<C>& a, const Text<D>& b) {
  LineText joined = Fit<kMaxText>(a);
  Append(joined, b);
  return joined;
}

// The part of `t` that starts at position `start` (counted from 1; below 1
// counts as 1) and runs for `count` characters, stopping at the end.
template <int C>
constexpr Text<C> Part(const Text<C>& t, int start, int count) {
  if (start < 1) start = 1;
  int left = t.length - (start - 1);
  int length = count < left ? count : left;
  if (length < 0) length = 0;
  if (start == 1) {  // the first characters: the whole text copied at once, then cut
    Text<C> part = t;
    part.length = length;
    return part;
  }
  Text<C> part;
  part.length = length;
  for (int i = 0; i < part.length; ++i) part.chars[i] = t.chars[start - 1 + i];
  return part;
}

// Part(t, start, N) in a text of capacity N. When the capacity of `t` holds N
// characters from `start`, all N are copied, past the length too: a copy of
// a size known at compile time.
template <int N, int C>
constexpr Text<N> PartAt(const Text<C>& t, int start) {
  if (start < 1 || start - 1 > C - N) return Fit<N>(Part(t, start, N));
  Text<N> part;
  std::copy_n(t.chars + start - 1, N, part.chars);
  int left = t.length - (start - 1);
  part.length = left < 0 ? 0 : (left < N ? left : N);
  return part;
}

// Removes the first n characters: nothing when n <= 0, everything when n is at
// least the length.
template <int C>
constexpr void RemoveFirst(Text<C>& t, int n) {
  if (n <= 0) return;
  if (n >= t.length) {
    t.length = 0;
    return;
  }
  for (int i = n; i < t.length; ++i) t.chars[i - n] = t.chars[i];
  t.length -= n;
}

// Exact equality: same length, same characters. Nothing ignores case or blanks.
template <int C, int D>
constexpr bool Equal(const Text<C>& a, const Text<D>& b) {
  if (a.length != b.length) return false;
  // Two full texts of one small capacity, as a file name and a directory
  // entry's name are: one comparison of a size known at compile time.
  if constexpr (C == D && C <= SectorText::kCapacity)
    if (a.length == C) return std::equal(a.chars, a.chars + C, b.chars);
  for (int i = 0; i < a.length; ++i)
    if (a.chars[i] != b.chars[i]) return false;
  return true;
}

// The upper case of one character: only the letters a to z change; Cyrillic
// letters stay as they are.
constexpr unsigned char UpperCaseChar(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// Every character of `t` by UpperCaseChar.
template <int C>
constexpr Text<C> UpperCase(Text<C> t) {
  for (int i = 0; i < t.length; ++i) t.chars[i] = UpperCaseChar(t.chars[i]);
  return t;
}

// `t` without the blanks that end it: a name from the disk as it is typed.
template <int C>
constexpr Text<C> WithoutTrailingBlanks(Text<C> t) {
  while (t.length > 0 && t.chars[t.length - 1] == ' ') --t.length;
  return t;
}

// ---- Lines broken at blanks ----------------------------------------------
//
// A text too long for a line is broken at blanks: each line holds whole
// words and the blanks between them, up to the blanks before the first word
// that would pass the line's end; those blanks are dropped, and the next line
// starts at the word. A word longer than a whole line is cut where the line
// ends. A caller writes
//
//   for (int at = 0; at < text.length;) {
//     int count = LineOfWords(text, at, room);   // room: this line's columns
//     ...write Part(text, at + 1, count), end the line...
//     at = AfterBlanks(text, at + count);
//   }

// How many of the `length` characters at `chars` from place `at` (from 0) go
// on a line of `room` columns, blanks at its end not counted: at least one
// while a word is left, however small the room.
constexpr int LineOfWords(const unsigned char* chars, int length, int at, int room) {
  if (room < 1) room = 1;
  int end = length - at <= room ? length : at + room;
  if (end < length && chars[end] != ' ') {
    // The line breaks at the last blank after a word, if there is one.
    int k = end;
    while (k > at && !(chars[k] == ' ' && chars[k - 1] != ' ')) --k;
    if (k > at) end = k;  // else one word longer than the line, cut at its end
  }
  while (end > at && chars[end - 1] == ' ') --end;
  return end > at ? end - at : 0;
}
template <int C>
constexpr int LineOfWords(const Text<C>& text, int at, int room) {
  return LineOfWords(text.chars, text.length, at, room);
}

// The place of the first character at or after `at` that is no blank.
constexpr int AfterBlanks(const unsigned char* chars, int length, int at) {
  while (at < length && chars[at] == ' ') ++at;
  return at;
}
template <int C>
constexpr int AfterBlanks(const Text<C>& text, int at) {
  return AfterBlanks(text.chars, text.length, at);
}

// Appends blanks up to `width` characters, or cuts to `width`.
template <int C>
constexpr void PadOrCutInPlace(Text<C>& t, int width, unsigned char filler = ' ') {
  if (t.length > width) t.length = width < 0 ? 0 : width;
  while (t.length < width && t.length < C) t.chars[t.length++] = filler;
}
template <int C>
constexpr Text<C> PadOrCut(Text<C> t, int width, unsigned char filler = ' ') {
  PadOrCutInPlace(t, width, filler);
  return t;
}

// ---- Numbers in texts ----------------------------------------------------
//
// A number is written in decimal, with "-" for a negative one, right-aligned
// with blanks in a field of `width` characters; a number wider than the field
// is written whole. The field so takes the larger of `width` and the number's
// own characters; where there is less room, its first characters are kept.
// A long long holds every seed and byte count on every target: a long has 32
// bits on some (WebAssembly's), where seed 4294967295 would be written -1.

// Puts the field of `value` at `out`, as much of it as `room` holds. Returns
// how many characters it put.
int PutNumber(long long value, int width, unsigned char* out, int room);

// Appends the field of `value`, keeping at most C characters.
template <int C>
void AppendNumber(Text<C>& into, long long value, int width = 0) {
  into.length += PutNumber(value, width, into.chars + into.length, C - into.length);
}

// Reads a number field: leading blanks (space only), one optional "+" or "-",
// then decimal digits or "$" and hexadecimal digits, and nothing after. Returns
// false for a field that breaks the rule or is empty. Values too large for an
// int saturate.
bool ReadNumberField(const unsigned char* chars, int length, int* value);
template <int C>
bool ReadNumberField(const Text<C>& field, int* value) {
  return ReadNumberField(field.chars, field.length, value);
}

// ---- Code page 866 ----------------------------------------------------------

// The Unicode character of each code page 866 byte from 128 to 255.
inline constexpr char16_t kCp866High[128] = {
    u'А', u'Б', u'В', u'Г', u'Д', u'Е', u'Ж', u'З',      u'И', u'Й', u'К', u'Л', u'М', u'Н', u'О',
    u'П', u'Р', u'С', u'Т', u'У', u'Ф', u'Х', u'Ц',      u'Ч', u'Ш', u'Щ', u'Ъ', u'Ы', u'Ь', u'Э',
    u'Ю', u'Я', u'а', u'б', u'в', u'г', u'д', u'е',      u'ж', u'з', u'и', u'й', u'к', u'л', u'м',
    u'н', u'о', u'п', u'░', u'▒', u'▓', u'│', u'┤',      u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗',
    u'╝', u'╜', u'╛', u'┐', u'└', u'┴', u'┬', u'├',      u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩',
    u'╦', u'╠', u'═', u'╬', u'╧', u'╨', u'╤', u'╥',      u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘',
    u'┌', u'█', u'▄', u'▌', u'▐', u'▀', u'р', u'с',      u'т', u'у', u'ф', u'х', u'ц', u'ч', u'ш',
    u'щ', u'ъ', u'ы', u'ь', u'э', u'ю', u'я', u'Ё',      u'ё', u'Є', u'є', u'Ї', u'ї', u'Ў', u'ў',
    u'°', u'∙', u'·', u'√', u'№', u'¤', u'■', u'\u00A0',
};

// For each character below U+0800 (one or two UTF-8 bytes, the Cyrillic
// letters among them), its code page 866 byte, or 0 when the code page lacks
// it.
struct Cp866Direct {
  unsigned char byte_of[0x800];
};
inline constexpr Cp866Direct kCp866Direct = [] {
  Cp866Direct direct = {};
  for (int c = 0; c < 128; ++c) direct.byte_of[c] = static_cast<unsigned char>(c);
  for (int i = 0; i < 128; ++i)
    if (kCp866High[i] < 0x800) direct.byte_of[kCp866High[i]] = static_cast<unsigned char>(128 + i);
  return direct;
}();

// The code page 866 byte of a Unicode character, or -1 when the code page
// lacks it. ASCII maps to itself.
constexpr int Cp866Byte(char32_t c) {
  if (c < 128) return static_cast<int>(c);
  if (c < 0x800) return kCp866Direct.byte_of[c] != 0 ? kCp866Direct.byte_of[c] : -1;
  for (int i = 0; i < 128; ++i)  // box drawing and symbols: seldom typed
    if (kCp866High[i] == c) return 128 + i;
  return -1;
}

// The Unicode character of a code page 866 byte. ASCII maps to itself.
constexpr char32_t Cp866Char(unsigned char c) {
  return c < 128 ? c : kCp866High[c - 128];
}

// UTF-8 text as code page 866, as the keyboard's is taken: a character the
// code page holds becomes its byte, one it lacks is dropped, and a byte that
// starts no UTF-8 character stays the byte it is. Keeps at most 255.
LineText Cp866FromUtf8(const unsigned char* utf8, int count);

// ---- Bytes that act on a screen ---------------------------------------------

// Bell, backspace, line feed and carriage return act on a screen instead of
// showing a character; every other byte of code page 866 shows as one.
inline constexpr unsigned char kBell = 7;
inline constexpr unsigned char kBackspace = 8;
inline constexpr unsigned char kLineFeed = 10;
inline constexpr unsigned char kCarriageReturn = 13;

constexpr bool ActsOnScreen(unsigned char c) {
  return c == kBell || c == kBackspace || c == kLineFeed || c == kCarriageReturn;
}

// What stands for a character of a host file name that a message cannot show.
inline constexpr unsigned char kNotShown = '?';

// A host file name (bytes, UTF-8 as a rule) as a message shows it: each
// character code page 866 holds as its byte; a character the code page lacks,
// a byte that starts no UTF-8 character, and bell, backspace, line feed and
// carriage return, which would act on the screen, each as "?". Appends the
// characters of the first `count` bytes of `name` to `into` while it has
// room, and gives how many bytes it took.
int AppendHostName(LineText& into, const unsigned char* name, int count);

// Not constexpr on purpose: reaching one in Cp866() stops the compilation.
void CharacterNotInCodePage866();
void LiteralNotUtf8();

// The work of Cp866, for the other compile-time forms of a literal (the
// console's OnScreen): a consteval caller may pass it its own parameter.
template <std::size_t N>
constexpr LineText Cp866FromLiteral(const char (&utf8)[N]) {
  LineText to;
  std::size_t i = 0;
  while (i + 1 < N) {
    unsigned char bytes[4] = {static_cast<unsigned char>(utf8[i])};
    int count = Utf8Length(bytes[0]);
    if (count == 0 || i + static_cast<std::size_t>(count) >= N) LiteralNotUtf8();
    for (int k = 1; k < count; ++k) {
      bytes[k] = static_cast<unsigned char>(utf8[i + k]);
      if (!Utf8Follows(bytes[0], k, bytes[k])) LiteralNotUtf8();
    }
    i += count;
    int byte = Cp866Byte(DecodeUtf8(bytes, count));
    if (byte < 0) CharacterNotInCodePage866();
    to.chars[to.length++] = static_cast<unsigned char>(byte);
  }
  return to;
}

// A UTF-8 literal turned into code page 866 at compile time. A character the
// code page lacks, or bytes that are no UTF-8, are a compile error.
template <std::size_t N>
consteval LineText Cp866(const char (&utf8)[N]) {
  return Cp866FromLiteral(utf8);
}

// "∙", shown in the place of a byte that acts on the screen where a text must
// keep its columns (the disk map, the trace).
inline constexpr unsigned char kStandIn = Cp866("∙").chars[0];

// `c`, or the stand-in for a byte that acts on the screen.
constexpr unsigned char ShownInItsColumn(unsigned char c) {
  return ActsOnScreen(c) ? kStandIn : c;
}

}  // namespace tavin
