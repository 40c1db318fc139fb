// Fuzz target: the line editor fed arbitrary keyboard bytes.
//
// Input: three bytes of setup, then the keys.
//   byte 0  bit 0: a terminal (else a pipe); bits 1-3: the terminal's width
//   byte 1  how many columns a prompt takes before each line
//   byte 2  which of the Esc keys left waiting are followed by a pause, as a
//           terminal's short timeout would (bit k for the k-th, cyclically)
//
// Every line the editor gives holds at most 126 characters, each of 32 to 255
// but 127. The echo must draw exactly that line: on a pipe, read as glyphs,
// "\b \b" and "\n"; on a terminal, played on a small model of a screen that
// wraps at the right edge (the cursor waits in the last column until the next
// character), where the editor's idea of the column must match the model's.
//
// The same keys fed as the console feeds them, runs of plain characters at a
// time, must give the same lines and echo. On a pipe they then go through the
// console itself, from standard input to standard output: it must give the
// same lines and the same echo, and read nothing the input did not hold.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "text/text.h"

using namespace tavin;

namespace {

constexpr int kWidths[8] = {1, 2, 3, 5, 8, 13, 40, 80};

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "invariant broken: %s\n", what);
  abort();
}

// The character a byte of a line shows as.
char32_t ExpectedGlyph(unsigned char c) {
  return c >= 128 ? static_cast<char32_t>(kCp866High[c - 128]) : c;
}

// Splits UTF-8 bytes into characters; false on anything else.
bool NextChar(const unsigned char* bytes, int count, int* at, char32_t* c) {
  unsigned char lead = bytes[*at];
  int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? -1 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || *at + extra >= count) return false;
  char32_t v = extra == 0 ? lead : lead & (extra == 1 ? 0x1F : 0x0F);
  for (int k = 1; k <= extra; ++k) {
    if ((bytes[*at + k] & 0xC0) != 0x80) return false;
    v = (v << 6) | (bytes[*at + k] & 0x3F);
  }
  *at += extra + 1;
  *c = v;
  return true;
}

// ---- A pipe: glyphs, "\b \b" and "\n" ---------------------------------------------

struct PipeModel {
  std::vector<char32_t> shown;
};

void PlayPipe(PipeModel& model, const unsigned char* echo, int count) {
  for (int at = 0; at < count;) {
    if (echo[at] == '\b') {
      if (at + 2 >= count || echo[at + 1] != ' ' || echo[at + 2] != '\b')
        Fail("a pipe's echo has a backspace that is no erase");
      if (model.shown.empty()) Fail("an erase with nothing shown");
      model.shown.pop_back();
      at += 3;
      continue;
    }
    if (echo[at] == '\n') {
      ++at;
      continue;  // checked by the caller: only Enter echoes a line end
    }
    char32_t c;
    if (!NextChar(echo, count, &at, &c) || c < 32) Fail("a pipe's echo is no character");
    model.shown.push_back(c);
  }
}

// ---- A terminal: rows that wrap -----------------------------------------------------

struct ScreenModel {
  int width = 0;
  int row = 0;  // counted from the row the line starts on
  int column = 0;
  bool waiting = false;  // the last column was just written
  std::vector<std::vector<char32_t>> rows;
};

void Put(ScreenModel& m, char32_t c) {
  if (m.waiting) {
    ++m.row;
    m.column = 0;
    m.waiting = false;
  }
  while (static_cast<int>(m.rows.size()) <= m.row) m.rows.emplace_back(m.width, U' ');
  m.rows[m.row][m.column] = c;
  if (m.column == m.width - 1)
    m.waiting = true;
  else
    ++m.column;
}

void PlayTerminal(ScreenModel& m, const unsigned char* echo, int count) {
  for (int at = 0; at < count;) {
    unsigned char b = echo[at];
    if (b == 0x1b) {
      if (at + 2 >= count || echo[at + 1] != '[') Fail("an escape that is no CSI");
      int p = at + 2, n = 0, digits = 0;
      while (p < count && echo[p] >= '0' && echo[p] <= '9') {
        n = n * 10 + (echo[p++] - '0');
        ++digits;
      }
      if (p >= count) Fail("a cut escape sequence");
      if (echo[p] == 'A' && digits == 0) {
        if (--m.row < 0) Fail("the cursor went above the line");
      } else if (echo[p] == 'G' && digits > 0) {
        if (n < 1 || n > m.width) Fail("a column off the screen");
        m.column = n - 1;
      } else {
        Fail("an escape sequence the editor has no use for");
      }
      m.waiting = false;
      at = p + 1;
      continue;
    }
    if (b == '\b') {
      m.waiting = false;
      if (m.column > 0) --m.column;
      ++at;
      continue;
    }
    if (b == '\r') {
      m.column = 0;
      m.waiting = false;
      ++at;
      continue;
    }
    if (b == '\n') {
      ++m.row;
      m.waiting = false;
      ++at;
      continue;
    }
    char32_t c;
    if (!NextChar(echo, count, &at, &c) || c < 32) Fail("a terminal's echo is no character");
    Put(m, c);
  }
}

// The line as the screen shows it, from where it started: its characters in
// order, then blanks only.
void CheckDrawn(const ScreenModel& m, int start_row, int start_column, const LineText& line) {
  int r = start_row, c = start_column;
  for (int k = 0; k < line.length; ++k) {
    if (c == m.width) {
      ++r;
      c = 0;
    }
    if (r >= static_cast<int>(m.rows.size()) || m.rows[r][c] != ExpectedGlyph(line.chars[k]))
      Fail("the screen does not show the line");
    ++c;
  }
  for (; r < static_cast<int>(m.rows.size()); ++r, c = 0)
    for (; c < m.width; ++c)
      if (m.rows[r][c] != U' ') Fail("an erased character is still on the screen");
}

void CheckLine(const LineText& line) {
  if (line.length < 0 || line.length > kMaxLineInput) Fail("a line longer than 126 characters");
  for (int i = 0; i < line.length; ++i)
    if (line.chars[i] < 32 || line.chars[i] == 127) Fail("a line holds a control byte");
}

// ---- The console itself, on a pipe -----------------------------------------------

int input_fd = -1, output_fd = -1;
std::vector<LineText> lines;
std::vector<unsigned char> echo_all;
unsigned char shown[1 << 22];

void CheckConsole(const uint8_t* keys, size_t count) {
  if (ftruncate(0, 0) != 0 || pwrite(0, keys, count, 0) != static_cast<ssize_t>(count) ||
      lseek(0, 0, SEEK_SET) != 0 || ftruncate(1, 0) != 0 || lseek(1, 0, SEEK_SET) != 0)
    Fail("cannot place the input");
  for (const LineText& expected : lines) {
    LineText got = ConsoleReadLine();
    if (!Equal(got, expected)) Fail("the console's line differs from the editor's");
  }
  // At the end of input: an empty line and a line end, again and again.
  for (int k = 0; k < 2; ++k)
    if (ConsoleReadLine().length != 0) Fail("the console read past the input");
  ConsoleStop();
  ssize_t got = pread(1, shown, sizeof shown, 0);
  size_t want = echo_all.size() + 2;
  if (got != static_cast<ssize_t>(want) || memcmp(shown, echo_all.data(), echo_all.size()) != 0 ||
      memcmp(shown + echo_all.size(), "\n\n", 2) != 0)
    Fail("the console's echo differs from the editor's");
}

// A new line after a prompt of `prompt` characters.
void BeginLine(LineEditor& editor, Screen& screen, int prompt) {
  unsigned char bytes[kMaxGlyphBytes];
  for (int k = 0; k < prompt; ++k) PutChar(screen, 'P', bytes);
  EditorBegin(editor);
}

// The same keys again, each run of plain characters through EditorFeedText
// in pieces of varying length, as the console takes them from its buffer:
// the lines, the echo and the column must be those of one byte at a time.
void CheckTextRuns(const uint8_t* keys, size_t count, bool terminal, int width, int prompt,
                   unsigned pauses, unsigned piece) {
  static LineEditor editor;
  editor = LineEditor{};
  Screen screen;
  screen.terminal = terminal;
  screen.width = width;
  std::vector<unsigned char> echo;
  size_t line = 0;
  int escapes = 0;
  auto take_echo = [&] {
    if (editor.echo_length < 0 || editor.echo_length > kEchoCapacity) Fail("echo overflow");
    echo.insert(echo.end(), editor.echo, editor.echo + editor.echo_length);
    editor.echo_length = 0;
  };
  auto end_line = [&] {
    if (line >= lines.size() || !Equal(editor.line, lines[line]))
      Fail("a line taken in runs differs from one taken byte by byte");
    ++line;
  };
  BeginLine(editor, screen, prompt);
  for (size_t i = 0; i < count;) {
    size_t limit = count - i < 1 + (i * 7 + piece) % 64 ? count - i : 1 + (i * 7 + piece) % 64;
    int taken = EditorFeedText(editor, screen, keys + i, static_cast<int>(limit));
    if (taken < 0 || static_cast<size_t>(taken) > limit) Fail("a run took what it was not given");
    if (taken > 0 && editor.echo_length > kMaxTextEcho)
      Fail("a run's echo is longer than promised");
    if (taken == 0) EditorFeed(editor, screen, keys[i++]);
    i += taken;
    take_echo();
    if (terminal && !editor.done && editor.escape == EscapeState::kEscape &&
        (pauses >> (escapes++ % 8) & 1)) {
      EditorPause(editor, screen);
      take_echo();
    }
    if (editor.done) {
      end_line();
      BeginLine(editor, screen, prompt);
    }
  }
  EditorEnd(editor, screen);
  take_echo();
  end_line();
  if (line != lines.size()) Fail("runs gave fewer lines than bytes one by one");
  if (echo != echo_all) Fail("the echo of runs differs from the echo byte by byte");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  input_fd = memfd_create("tavin-fuzz-keys", MFD_CLOEXEC);
  output_fd = memfd_create("tavin-fuzz-screen", MFD_CLOEXEC);
  if (input_fd < 0 || output_fd < 0 || dup2(input_fd, 0) != 0 || dup2(output_fd, 1) != 1)
    Fail("cannot place the standard streams");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 8192) return 0;
  bool terminal = data[0] & 1;
  int width = terminal ? kWidths[(data[0] >> 1) & 7] : 0;
  int prompt = terminal ? data[1] % (2 * width + 1) : 0;
  unsigned pauses = data[2];
  const uint8_t* keys = data + 3;
  size_t count = size - 3;

  static LineEditor editor;
  editor = LineEditor{};
  Screen screen;
  screen.terminal = terminal;
  screen.width = width;
  PipeModel pipe;
  ScreenModel model;
  model.width = width;
  lines.clear();
  echo_all.clear();

  int start_row = 0, start_column = 0, escapes = 0;
  auto begin_line = [&] {
    model.rows.clear();
    model.row = 0;
    pipe.shown.clear();
    unsigned char bytes[kMaxGlyphBytes];
    for (int k = 0; k < prompt; ++k) PlayTerminal(model, bytes, PutChar(screen, 'P', bytes));
    // Where the first character will go.
    start_row = model.row + (model.waiting ? 1 : 0);
    start_column = model.waiting ? 0 : model.column;
    EditorBegin(editor);
  };
  auto take_echo = [&] {
    if (editor.echo_length < 0 || editor.echo_length > kEchoCapacity) Fail("echo overflow");
    if (terminal)
      PlayTerminal(model, editor.echo, editor.echo_length);
    else
      PlayPipe(pipe, editor.echo, editor.echo_length);
    echo_all.insert(echo_all.end(), editor.echo, editor.echo + editor.echo_length);
    editor.echo_length = 0;
    CheckLine(editor.line);
    if (terminal) {
      if (screen.column < 0 || screen.column > width) Fail("the column is off the screen");
      int model_column = model.waiting ? width : model.column;
      if (!editor.done && screen.column != model_column)
        Fail("the editor's column differs from the screen's");
    }
  };
  auto end_line = [&] {
    CheckLine(editor.line);
    if (terminal) {
      CheckDrawn(model, start_row, start_column, editor.line);
    } else {
      bool same = static_cast<int>(pipe.shown.size()) == editor.line.length;
      for (int i = 0; same && i < editor.line.length; ++i)
        same = pipe.shown[i] == ExpectedGlyph(editor.line.chars[i]);
      if (!same) Fail("the pipe's echo does not show the line");
      if (echo_all.empty() || echo_all.back() != '\n') Fail("Enter did not echo a line end");
    }
    lines.push_back(editor.line);
  };

  begin_line();
  for (size_t i = 0; i < count; ++i) {
    EditorFeed(editor, screen, keys[i]);
    take_echo();
    if (terminal && !editor.done && editor.escape == EscapeState::kEscape &&
        (pauses >> (escapes++ % 8) & 1)) {
      EditorPause(editor, screen);
      take_echo();
    }
    if (editor.done) {
      end_line();
      begin_line();
    }
  }
  EditorEnd(editor, screen);
  take_echo();
  if (!editor.done) Fail("the end of input did not end the line");
  end_line();

  CheckTextRuns(keys, count, terminal, width, prompt, pauses, data[1]);
  if (!terminal) CheckConsole(keys, count);
  return 0;
}
