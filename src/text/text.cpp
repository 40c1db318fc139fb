// Numbers in texts (the decimal writer and the number-field reader), and UTF-8
// taken into code page 866.
#include "text/text.h"

#include <climits>

namespace tavin {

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

int PutNumber(long long value, int width, unsigned char* out, int room) {
  // A number of the disk, a length or a cluster below 100, in its field.
  if (value >= 0 && value < 100 && width >= 2 && width <= room) {
    for (int i = 0; i < width - 2; ++i) out[i] = ' ';
    out[width - 2] = value < 10 ? ' ' : static_cast<unsigned char>('0' + value / 10);
    out[width - 1] = static_cast<unsigned char>('0' + value % 10);
    return width;
  }
  // Any other: the digits and the sign from the last (no long long has more
  // than 19 digits), then the field from its first character, as many as the
  // room holds.
  unsigned char backwards[20];
  int count = 0;
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    backwards[count++] = static_cast<unsigned char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) backwards[count++] = '-';
  int whole = width > count ? width : count;
  int blanks = whole - count;
  int put = whole < room ? whole : (room < 0 ? 0 : room);
  for (int i = 0; i < put; ++i) out[i] = i < blanks ? ' ' : backwards[whole - 1 - i];
  return put;
}

bool ReadNumberField(const unsigned char* chars, int length, int* value) {
  // Decimal digits alone, the form the system writes, at once; fewer than 10
  // of them always fit an int.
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

int AppendHostName(LineText& into, const unsigned char* name, int count) {
  int i = 0;
  while (i < count && into.length < kMaxText) {
    int length = Utf8Length(name[i]);
    int whole = length > 0 && i + length <= count ? length : 0;
    for (int k = 1; k < whole; ++k)
      if (!Utf8Follows(name[i], k, name[i + k])) whole = 0;
    int byte = whole > 0 ? Cp866Byte(DecodeUtf8(name + i, whole)) : -1;
    if (byte >= 0 && ActsOnScreen(static_cast<unsigned char>(byte))) byte = -1;
    AppendChar(into, byte >= 0 ? static_cast<unsigned char>(byte) : kNotShown);
    i += whole > 0 ? whole : 1;
  }
  return i;
}

}  // namespace tavin
