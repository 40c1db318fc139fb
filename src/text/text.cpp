// Numbers in texts: the decimal writer and the number-field reader.
#include "text/text.h"

#include <climits>
#include <cstring>

namespace tavin {

int PutAnyNumber(long value, int width, unsigned char* out, int room) {
  constexpr unsigned char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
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
