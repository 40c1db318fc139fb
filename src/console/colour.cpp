// The console's colours: whether colour is written and how many the terminal
// shows, the dim of a note line (tavin --trace), and for output only (tavin
// --map) the foreground colours of the palette.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "console/console.h"
#include "console/screen.h"
#include "console/streams.h"
#include "console/terminal.h"
#include "text/text.h"

namespace tavin {

namespace {

// Whether the environment allows colour: NO_COLOR unset or empty, and TERM
// set and not "dumb".
bool ColourAllowed() {
  const char* no_colour = getenv("NO_COLOR");
  const char* term = getenv("TERM");
  return (no_colour == nullptr || no_colour[0] == '\0') && term != nullptr && term[0] != '\0' &&
         strcmp(term, "dumb") != 0;
}

// Whether `text` ends in `end`.
bool EndsWith(const char* text, const char* end) {
  size_t length = strlen(text), end_length = strlen(end);
  return length >= end_length && strcmp(text + length - end_length, end) == 0;
}

// How long a terminal may take to tell its background at the start. One that
// never answers costs this once, and loses no key; one that answers late has
// its answer taken out of the input as it comes.
constexpr int kBackgroundTimeoutMs = 200;

}  // namespace

void ChooseGreen(bool ask) {
  Answer answer;
  if (ask) answer = AskTerminal(Question::kBackground, kBackgroundTimeoutMs);
  console.background_asked = ask && !answer.answered;
  Background background = answer.background;
  if (background == Background::kUnknown) background = BackgroundOfColorFgBg(getenv("COLORFGBG"));
  UseGreenFor(background);
}

void UseGreenFor(Background background) {
  console.light_background = background == Background::kLight;
  console.green = !console.light_background     ? Green::kLight
                  : ConsoleColourCount() == 256 ? Green::kDark256
                                                : Green::kDark;
  TakeGreenAfterStops(console.green);
}

void ConsoleChooseColour(ColourChoice choice) {
  console.colour_choice = choice;
}

bool ConsoleColourWanted() {
  switch (console.colour_choice) {
    case ColourChoice::kAlways:
      return true;
    case ColourChoice::kNever:
      return false;
    case ColourChoice::kAuto:
      break;
  }
  return isatty(STDOUT_FILENO) && ColourAllowed();
}

int ConsoleColourCount() {
  const char* term = getenv("TERM");
  const char* colour_term = getenv("COLORTERM");
  bool many = (term != nullptr && EndsWith(term, "256color")) ||
              (colour_term != nullptr &&
               (strcmp(colour_term, "truecolor") == 0 || strcmp(colour_term, "24bit") == 0));
  return many ? 256 : 16;
}

int ConsoleColumns() {
  return isatty(STDOUT_FILENO) ? TerminalWidth() : 80;
}

int ConsoleRows() {
  return isatty(STDOUT_FILENO) ? TerminalHeight() : 0;
}

// ==== Notes among the session's lines ============================================
//   ESC[2m   dim, for the note's line
//   ESC[22m  normal intensity again: the console's own colour stays

void ConsoleWriteNoteLine(const unsigned char* bytes, int length, int columns, bool dim) {
  CheckInterrupt();
  dim = dim && !console.light_background;  // dim is barely seen on a light background
  if (dim) PutSequence("\x1b[2m");
  if (console.output_used > kBufferSize - length) FlushOutput();
  memcpy(console.output + console.output_used, bytes, length);
  console.output_used += length;
  AdvanceColumns(console.screen, columns);
  if (dim) PutSequence("\x1b[22m");
  ShowLineEnd();
  console.since_line_end.length = 0;
}

// ==== Output only ===============================================================

void ConsoleToStandardError(bool on) {
  FlushOutput();
  console.output_fd = on ? STDERR_FILENO : STDOUT_FILENO;
}

}  // namespace tavin
