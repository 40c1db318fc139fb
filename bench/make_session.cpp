// Writes a scripted Tavin session of N commands to standard output, for the
// whole-process benchmark:
//
//   make_session [--reloading] N [IMAGE]
//
// The commands cycle through all 13 command words, on the files of the sample
// disk and on files the session makes and removes, with failures among them
// (a missing file, a mistyped word). CREATE and CHANGE are followed by a typed
// text of 0 to 110 characters, some of them Cyrillic (UTF-8, as a terminal
// sends them), some with an erased character. Every 1,000th command is
// LOAD IMAGE (default BENCH.TXT), which brings the disk back to its start, and
// every 10,000th is SAVE SAVED.TXT. With --reloading, as for a user whose
// scripted lessons reload a disk often, every 50th command is LOAD and one in
// 1,000 is SAVE, each between two LOADs: 2% and 0.1% of the commands. The
// typed texts are not commands and are not counted. The session ends with the
// empty line that ends Tavin.
//
// The texts come from a fixed pseudo-random sequence: the same arguments give
// the same bytes on every machine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::uint32_t state = 12345;

std::uint32_t Next() {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

const char* const kWords[] = {
    "disk",   "file", "text",   "sector", "cluster", "Tavin", "memo",  "note",
    "DIR",    "milk", "letter", "draft",  "save",    "load",  "eight", "blank",
    "Привет", "диск", "файл",   "текст",  "символ",  "мир",   "да",    "нет",
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// One typed text: words until about `target` characters, a Backspace (byte
// 127) now and then.
void TypedText(std::FILE* out) {
  int target = static_cast<int>(Next() % 111);
  int written = 0;
  while (written < target) {
    const char* word = kWords[Next() % kWordCount];
    std::fputs(word, out);
    written += static_cast<int>(std::strlen(word)) + 1;
    if (Next() % 16 == 0) std::fputs("x\x7f", out);  // a typo, erased
    std::fputc(' ', out);
  }
  std::fputc('\n', out);
}

}  // namespace

int main(int argc, char** argv) {
  // Command k (counting from 1) is SAVE when k + save_shift is a multiple of
  // save_every, else LOAD when k is a multiple of load_every.
  long load_every = 1000, save_every = 10000, save_shift = 0;
  if (argc > 1 && std::strcmp(argv[1], "--reloading") == 0) {
    load_every = 50;
    save_every = 1000;
    save_shift = 25;
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_session [--reloading] N [IMAGE]\n");
    return 2;
  }
  long total = std::strtol(argv[1], nullptr, 10);
  const char* image = argc > 2 ? argv[2] : "BENCH.TXT";
  std::FILE* out = stdout;
  static char buffer[1 << 16];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

  // One round of 20 commands on the names of round k, leaving the disk as it
  // found it: each file made is deleted again, after an undelete.
  long count = 0;
  // Writes the command of `format`, or LOAD or SAVE in its place; true when
  // it wrote the command of `format`, so that a text may follow it.
  auto command = [&](const char* format, int k) {
    if (count >= total) return false;
    ++count;
    if ((count + save_shift) % save_every == 0) {
      std::fputs("save saved.txt\n", out);
      return false;
    }
    if (count % load_every == 0) {
      std::fprintf(out, "load %s\n", image);
      return false;
    }
    std::fprintf(out, format, k);
    std::fputc('\n', out);
    return true;
  };
  for (int k = 0; count < total; k = (k + 1) % 10) {
    command("dir", k);
    command("xdir", k);
    command("type readme", k);
    if (command("create memo%d", k)) TypedText(out);
    command("type memo%d", k);
    command("copy memo%d copy", k);
    command("ren copy other%d", k);
    if (command("change memo%d", k)) TypedText(out);
    command("Type Other%d", k);
    command("del other%d", k);
    command("unerase other%d", k);
    command("era other%d", k);
    command("del memo%d", k);
    command("unerase memo%d", k);
    command("type memo%d", k);
    command("del memo%d", k);
    command("type nosuch%d", k);
    command("dri", k);
    command("ver", k);
    command("xdir", k);
  }
  std::fputc('\n', out);
  return 0;
}
