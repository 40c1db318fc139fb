// The terminal's background from its answer or from COLORFGBG. No system
// calls; the console asks and reads the answer (input.cpp).
#include "console/background.h"

namespace tavin {

namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kBell = 7;
// The longest colour a report spells: rgba: and four fields of four digits.
constexpr int kMostColourBytes = 32;

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether `count` bytes at `bytes` start with the text `prefix`.
bool StartsWith(const unsigned char* bytes, int count, const char* prefix) {
  int i = 0;
  for (; prefix[i] != '\0'; ++i)
    if (i >= count || bytes[i] != static_cast<unsigned char>(prefix[i])) return false;
  return true;
}

// The background a colour spells (`count` bytes at `colour`, without the
// report's frame): rgb:R/G/B or rgba:R/G/B/A, each field 1 to 4 hex digits.
// Light when its brightness, as the eye weighs red, green and blue, is over
// half.
Background BackgroundOfColour(const unsigned char* colour, int count) {
  int at = StartsWith(colour, count, "rgb:") ? 4 : StartsWith(colour, count, "rgba:") ? 5 : 0;
  if (at == 0) return Background::kUnknown;
  double fields[3] = {0, 0, 0};
  for (int f = 0; f < 3; ++f) {
    int value = 0, digits = 0;
    for (; at < count && HexDigit(colour[at]) >= 0 && digits < 4; ++at, ++digits)
      value = value * 16 + HexDigit(colour[at]);
    if (digits == 0) return Background::kUnknown;
    fields[f] = value / static_cast<double>((1 << (4 * digits)) - 1);
    if (f < 2 && (at >= count || colour[at++] != '/')) return Background::kUnknown;
  }
  double brightness = 0.299 * fields[0] + 0.587 * fields[1] + 0.114 * fields[2];
  return brightness > 0.5 ? Background::kLight : Background::kDark;
}

}  // namespace

bool FindBackgroundReport(const unsigned char* bytes, int count, int* start, int* length,
                          Background* background) {
  for (int at = 0; at + 5 < count; ++at) {
    if (bytes[at] != kEsc || !StartsWith(bytes + at + 1, count - at - 1, "]11;")) continue;
    int colour = at + 5;
    // The colour runs to BEL, or to ESC \ (the string terminator).
    for (int end = colour; end < count && end - colour <= kMostColourBytes; ++end) {
      bool bell = bytes[end] == kBell;
      bool terminator = bytes[end] == kEsc && end + 1 < count && bytes[end + 1] == '\\';
      if (!bell && !terminator) continue;
      *start = at;
      *length = end + (bell ? 1 : 2) - at;
      *background = BackgroundOfColour(bytes + colour, end - colour);
      return true;
    }
  }
  return false;
}

bool FindAttributesReport(const unsigned char* bytes, int count, int* start, int* length) {
  for (int at = 0; at + 3 < count; ++at) {
    if (bytes[at] != kEsc || bytes[at + 1] != '[' || bytes[at + 2] != '?') continue;
    int end = at + 3;
    while (end < count && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
    if (end == at + 3 || end >= count || bytes[end] != 'c') continue;
    *start = at;
    *length = end + 1 - at;
    return true;
  }
  return false;
}

Background BackgroundOfColorFgBg(const char* value) {
  if (value == nullptr) return Background::kUnknown;
  const char* last = value;
  for (const char* c = value; *c != '\0'; ++c)
    if (*c == ';') last = c + 1;
  if (last == value) return Background::kUnknown;  // a foreground alone tells nothing
  int number = 0, digits = 0;
  for (; last[digits] >= '0' && last[digits] <= '9' && digits < 3; ++digits)
    number = number * 10 + (last[digits] - '0');
  if (digits == 0 || last[digits] != '\0' || number > 15) return Background::kUnknown;
  return number == 7 || number >= 9 ? Background::kLight : Background::kDark;
}

}  // namespace tavin
