// Numbers in texts: the decimal writer and the number-field reader.
#include "text/text.h"

#include <climits>
#include <cstring>

namespace tavin {

namespace {

// "00" to "99", two characters each: a number is written two digits a step.
struct DigitPairs {
  unsigned char chars[200];
};
constexpr DigitPairs kDigitPairs = [] {
  DigitPairs pairs = {};
  for (int n = 0; n < 100; ++n) {
    pairs.chars[2 * n] = static_cast<unsigned char>('0' + n / 10);
    pairs.chars[2 * n + 1] = static_cast<unsigned char>('0' + n % 10);
  }
  return pairs;
}();

}  // namespace

int PutNumber(long value, int width, unsigned char* out, int room) {
  constexpr unsigned char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // Below 100, as every length and cluster number of the disk is, in a field
  // of 2 to 8 with room for eight: blanks, then the two digits over their end,
  // the first a blank below 10.
  if (value >= 0 && value < 100 && width >= 2 && width <= 8 && room >= 8) {
    memcpy(out, kBlanks, 8);
    out[width - 2] = value < 10 ? ' ' : kDigitPairs.chars[2 * value];
    out[width - 1] = kDigitPairs.chars[2 * value + 1];
    return width;
  }
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  int count = value < 0 ? 2 : 1;
  for (unsigned long rest = magnitude; rest >= 10; rest /= 10) ++count;
  int whole = width > count ? width : count;
  if (whole <= room) {
    // The usual case, made in place: the blanks first, as one move of eight
    // when there is room for eight (the digits then cover those they need),
    // and the digits from the last, two a step.
    if (room >= 8 && whole - count <= 8)
      memcpy(out, kBlanks, 8);
    else
      for (int k = 0; k < whole - count; ++k) out[k] = ' ';
    int k = whole;
    for (; magnitude >= 100; magnitude /= 100) {
      const unsigned char* pair = kDigitPairs.chars + 2 * (magnitude % 100);
      out[--k] = pair[1];
      out[--k] = pair[0];
    }
    if (magnitude >= 10) {
      out[--k] = kDigitPairs.chars[2 * magnitude + 1];
      out[--k] = kDigitPairs.chars[2 * magnitude];
    } else {
      out[--k] = static_cast<unsigned char>('0' + magnitude);
    }
    if (value < 0) out[--k] = '-';
    return whole;
  }
  // Too little room: the first `room` characters of the field.
  unsigned char digits[24];
  for (int k = count - 1; k >= 0; --k) {
    digits[k] = static_cast<unsigned char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (value < 0) digits[0] = '-';
  int pad = whole - count;
  for (int k = 0; k < room; ++k) out[k] = k < pad ? ' ' : digits[k - pad];
  return room < 0 ? 0 : room;
}

LineText NumberText(long value, int width) {
  LineText out;
  out.length = PutNumber(value, width, out.chars, kMaxText);
  return out;
}

namespace {

int DigitValue(unsigned char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  return v < base ? v : -1;
}

}  // namespace

bool ReadNumberField(const unsigned char* chars, int length, int* value) {
  // Decimal digits alone, the form the system writes, read at once; fewer
  // than 10 of them always fit an int.
  if (length > 0 && length < 10) {
    int digits = 0, number = 0;
    while (digits < length && chars[digits] >= '0' && chars[digits] <= '9')
      number = number * 10 + (chars[digits++] - '0');
    if (digits == length) {
      *value = number;
      return true;
    }
  }
  int i = 0;
  while (i < length && chars[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (chars[i] == '+' || chars[i] == '-')) negative = chars[i++] == '-';
  int base = 10;
  if (i < length && chars[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= length) return false;
  long long magnitude = 0;
  for (; i < length; ++i) {
    int digit = DigitValue(chars[i], base);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    if (magnitude > INT_MAX) magnitude = INT_MAX;
  }
  *value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

LineText Cp866FromUtf8(const unsigned char* utf8, int count) {
  LineText to;
  for (int i = 0; i < count;) {
    int length = Utf8Length(utf8[i]);
    int whole = length > 0 && i + length <= count ? length : 0;
    for (int k = 1; k < whole; ++k)
      if (!Utf8Follows(utf8[i], k, utf8[i + k])) whole = 0;
    if (whole == 0) {
      AppendChar(to, utf8[i++]);
      continue;
    }
    int byte = Cp866Byte(DecodeUtf8(utf8 + i, whole));
    if (byte >= 0) AppendChar(to, static_cast<unsigned char>(byte));
    i += whole;
  }
  return to;
}

}  // namespace tavin
