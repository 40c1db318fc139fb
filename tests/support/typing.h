// Test support: keyboard bytes fed to the line editor as the console feeds
// them, one at a time with pauses or a read's worth at once, and what the
// screen is sent for them.
#pragma once

#include <string>
#include <vector>

#include "console/line_editor.h"
#include "console/screen.h"

namespace tavin::testing_support {

struct Typed {
  std::vector<std::string> lines;  // code page 866
  std::string echo;                // the bytes for the screen
};

// Takes the editor's echo, and its line when one has ended, beginning the next.
inline void Take(LineEditor& editor, Typed& typed) {
  typed.echo.append(reinterpret_cast<const char*>(editor.echo), editor.echo_length);
  editor.echo_length = 0;
  if (!editor.done) return;
  typed.lines.emplace_back(reinterpret_cast<const char*>(editor.line.chars), editor.line.length);
  EditorBegin(editor);
}

// Feeds the chunks to a fresh editor, with a pause (a terminal's timeout)
// between chunks and, when `ends`, the end of input after the last. Every line
// that ends is kept and the next begun, so Ctrl-D and Ctrl-F see it.
inline Typed Type(Screen screen, const std::vector<std::string>& chunks, bool ends) {
  LineEditor editor;
  Typed typed;
  auto take = [&] { Take(editor, typed); };
  EditorBegin(editor);
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0) {
      EditorPause(editor, screen);
      take();
    }
    for (char byte : chunks[i]) {
      EditorFeed(editor, screen, static_cast<unsigned char>(byte));
      take();
    }
  }
  if (ends) {
    EditorEnd(editor, screen);
    take();
  }
  return typed;
}

// Feeds `bytes` to a fresh editor as the console feeds what one read brings:
// each run of characters through EditorFeedText at once, the byte a run stops
// before through EditorFeed.
inline Typed TypeAtOnce(Screen screen, const std::string& bytes) {
  LineEditor editor;
  Typed typed;
  EditorBegin(editor);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int count = static_cast<int>(bytes.size());
  for (int at = 0; at < count;) {
    at += EditorFeedText(editor, screen, data + at, count - at);
    Take(editor, typed);
    if (at < count) EditorFeed(editor, screen, data[at++]);
    Take(editor, typed);
  }
  return typed;
}

// What PutChar sends for each byte of `chars`.
inline std::string Shown(Screen& screen, const std::string& chars) {
  std::string out;
  for (char c : chars) {
    unsigned char bytes[kMaxGlyphBytes];
    int count = PutChar(screen, static_cast<unsigned char>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), count);
  }
  return out;
}

inline const std::string kErase = "\b \b";
inline std::string Times(int n, const std::string& s) {
  std::string all;
  for (int i = 0; i < n; ++i) all += s;
  return all;
}

}  // namespace tavin::testing_support
