// The terminal's background, light or dark, as the terminal tells it or as
// COLORFGBG says: for the session's green, which must read on it. Private to
// the console; pure computation, defined in background.cpp, like resize.h.
//
// The terminal is asked with OSC 11, which a terminal that knows it answers
// with ESC ] 11 ; rgb:RRRR/GGGG/BBBB and BEL or ESC \, and then for its device
// attributes (ESC [ c), which nearly every terminal answers, after any answer
// to the first: an attributes report with no colour before it means the
// terminal does not tell its colour, and nobody waits for it any longer.
#pragma once

namespace tavin {

enum class Background {
  kUnknown,  // not told: taken as dark, the screen the session's green was made for
  kDark,
  kLight,
};

// The questions: the background colour, then the device attributes.
inline constexpr char kAskBackground[] = "\x1b]11;?\x1b\\\x1b[c";

// Finds the first whole background-colour report among the `count` bytes at
// `bytes`, whatever comes before or after it; on finding one, sets where it
// starts, its length and the background it tells (kUnknown for a colour it
// does not spell as rgb: or rgba:).
bool FindBackgroundReport(const unsigned char* bytes, int count, int* start, int* length,
                          Background* background);

// Finds the first whole device-attributes report (ESC [ ? digits and ; c)
// among the `count` bytes at `bytes`; sets where it starts and its length.
bool FindAttributesReport(const unsigned char* bytes, int count, int* start, int* length);

// The background COLORFGBG tells ("15;0", "0;default;15": the colour number
// of the background last, 0 to 15): light for 7 and 9 to 15, dark for 0 to 6
// and 8, kUnknown for anything else or none (nullptr).
Background BackgroundOfColorFgBg(const char* value);

}  // namespace tavin
