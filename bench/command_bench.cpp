// Micro-benchmarks of ExecuteCommand: each of the 13 command words on a
// realistic disk, in the process, with no process start and no pipe between.
//
//   command_bench [--benchmark_filter=...] [other Google Benchmark flags]
//
// The disk is an image this program writes into a temporary folder: eight
// files of 5 to 96 characters (one Cyrillic) filling 15 of the 48 clusters,
// two deleted files and six free slots. Each benchmark loads it first, and
// each iteration leaves the disk as it found it, so a command that changes the
// disk is timed together with the one that changes it back (DEL with UNERASE,
// REN with REN back, CREATE and COPY with DEL); its figure is for the pair and
// counts two commands. The last few time the trace (tavin --trace): its check
// after a command with the trace off, and commands with it on. The texts that
// CREATE and CHANGE read come from a pipe that a second thread keeps full, as
// a script would. Tavin's output goes to /dev/null; the report to the
// standard output as it was.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "shell/shell.h"
#include "text/text.h"
#include "trace/trace.h"

namespace {

tavin::LineText Line(const std::string& ascii) {
  return tavin::FromBytes<tavin::kMaxText>(reinterpret_cast<const unsigned char*>(ascii.data()),
                                           static_cast<int>(ascii.size()));
}

// The disk every benchmark starts on, as image lines (CR LF added on writing).
std::vector<std::string> BenchImage() {
  struct File {
    const char* name;  // 8 characters
    std::string text;
  };
  const std::vector<File> files = {
      {"README  ", "Welcome to the benchmark disk: eight files, two deleted, six free slots."},
      {"MEMO    ", "Buy milk"},
      {"LETTER  ", "Dear Ann, the disk holds sixteen files of up to 96 characters."},
      {"NOTES   ", "Keys: Backspace erases, Esc clears the line."},
      {"TODO    ", "1. SAVE often. 2. Read the manual. 3. Count the clusters, all 48 of them."},
      {"HELLO   ", "\x8f\xe0\xa8\xa2\xa5\xe2!"},  // "Привет!" in code page 866
      {"@LD     ", "A deleted file, still readable by TYPE @LD."},
      {"LIST    ", std::string(96, '*')},
      {"@RAFT   ", "Another deleted file, which UNERASE DRAFT brings back."},
      {"TINY    ", "12345"},
  };
  std::vector<std::string> lines(112, std::string(16, '@'));
  int cluster = 0;
  for (size_t slot = 0; slot < files.size(); ++slot) {
    const std::string& text = files[slot].text;
    int pieces = (static_cast<int>(text.size()) - 1) / 32 + 1;
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s%02d", files[slot].name, static_cast<int>(text.size()));
    std::string line = entry;
    for (int k = 0; k < pieces; ++k) {
      std::string piece = text.substr(32 * k, 32);
      piece.resize(32, '@');
      lines[16 + 2 * cluster] = piece.substr(0, 16);
      lines[17 + 2 * cluster] = piece.substr(16);
      std::snprintf(entry, sizeof entry, "%02d", cluster++);
      line += entry;
    }
    line.resize(16, '-');
    lines[slot] = line;
  }
  return lines;
}

// Keeps the standard input, a pipe, full of typed texts: a few lengths, some
// Cyrillic (UTF-8, as a terminal sends it).
std::atomic<bool> texts_stop{false};
void FeedTexts(int fd) {
  std::string block;
  const char* const texts[] = {
      "short text",
      "A line of forty characters, give or take",
      "Привет, мир! Это текст для диска.",
      "Sixty-four characters exactly fill two clusters of thirty-two..",
      "",
  };
  while (block.size() < 60000)
    for (const char* text : texts) block += std::string(text) + "\n";
  while (!texts_stop.load()) {
    const char* at = block.data();
    size_t left = block.size();
    while (left > 0) {
      ssize_t put = write(fd, at, left);
      if (put <= 0) return;  // the reading end was closed: done
      at += put;
      left -= static_cast<size_t>(put);
    }
  }
}

void RunLines(benchmark::State& state, const std::vector<std::string>& script) {
  std::vector<tavin::LineText> lines;
  for (const std::string& line : script) lines.push_back(Line(line));
  tavin::ExecuteCommand(Line("load bench.txt"));
  for (auto _ : state)
    for (const tavin::LineText& line : lines) tavin::ExecuteCommand(line);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}

void Register(const char* name, std::vector<std::string> script) {
  benchmark::RegisterBenchmark(name,
                               [script](benchmark::State& state) { RunLines(state, script); });
}

// What the shell tells the trace of a line of these scripts, by its word.
tavin::TracedCommand TracedFor(const std::string& line) {
  std::string word = line.substr(0, line.find(' '));
  if (word == "del" || word == "era") return tavin::TracedCommand::kDelete;
  if (word == "unerase") return tavin::TracedCommand::kUndelete;
  if (word == "create" || word == "copy") return tavin::TracedCommand::kCreate;
  if (word == "change") return tavin::TracedCommand::kChange;
  if (word == "ren") return tavin::TracedCommand::kRename;
  if (word == "load" || word == "save") return tavin::TracedCommand::kImage;
  return tavin::TracedCommand::kReading;
}

// As RunLines, each command followed by the trace's call as the shell makes
// it: with `traced`, the trace on and writing its lines; without, the one
// flag test that is all the trace costs when it is off.
void RunTracedLines(benchmark::State& state, const std::vector<std::string>& script, bool traced) {
  std::vector<tavin::LineText> lines;
  std::vector<tavin::TracedCommand> commands;
  for (const std::string& line : script) {
    lines.push_back(Line(line));
    commands.push_back(TracedFor(line));
  }
  tavin::ExecuteCommand(Line("load bench.txt"));
  if (traced) tavin::TraceStart();
  for (auto _ : state) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
      tavin::ExecuteCommand(lines[k]);
      tavin::TraceCommand(commands[k]);
    }
  }
  tavin::trace_on = false;  // for the benchmarks after this one
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}

void RegisterTraced(const char* name, std::vector<std::string> script, bool traced) {
  benchmark::RegisterBenchmark(
      name, [script, traced](benchmark::State& state) { RunTracedLines(state, script, traced); });
}

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/tavin-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
    std::perror("tavin bench folder");
    return 1;
  }
  {
    std::ofstream image("BENCH.TXT", std::ios::binary);
    for (const std::string& line : BenchImage()) image << line << "\r\n";
  }

  // Tavin writes to a /dev/null standard output; the report goes where the
  // standard output went.
  int report_fd = dup(STDOUT_FILENO);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  close(null_fd);
  std::ofstream report("/proc/self/fd/" + std::to_string(report_fd), std::ios::app);

  int texts[2];
  if (pipe(texts) != 0) return 1;
  dup2(texts[0], STDIN_FILENO);
  close(texts[0]);
  std::thread feeder(FeedTexts, texts[1]);

  tavin::ConsoleStart();
  Register("DIR", {"dir"});
  Register("XDIR", {"xdir"});
  Register("TYPE", {"type letter"});
  Register("TYPE, missing file", {"type nosuch"});
  Register("CREATE + DEL", {"create new", "del new"});
  Register("CHANGE", {"change memo"});
  Register("COPY + DEL", {"copy letter copy", "del copy"});
  Register("REN + REN back", {"ren letter other", "ren other letter"});
  Register("DEL + UNERASE", {"del notes", "unerase notes"});
  Register("ERA + UNERASE", {"era notes", "unerase notes"});
  Register("SAVE", {"save saved.txt"});
  Register("LOAD", {"load bench.txt"});
  Register("VER", {"ver"});
  Register("invalid command", {"dri"});
  // The trace: off, one flag test after each command; on, its lines.
  benchmark::RegisterBenchmark("trace check alone, trace off", [](benchmark::State& state) {
    for (auto _ : state) {
      tavin::TraceCommand(tavin::TracedCommand::kReading);
      benchmark::ClobberMemory();  // the flag is read again each time
    }
    state.SetItemsProcessed(state.iterations());
  });
  RegisterTraced("DEL + UNERASE, trace off", {"del notes", "unerase notes"}, false);
  RegisterTraced("DEL + UNERASE, traced", {"del notes", "unerase notes"}, true);
  RegisterTraced("DIR, traced", {"dir"}, true);

  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);  // no colours
  reporter.SetOutputStream(&report);
  reporter.SetErrorStream(&report);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  tavin::ConsoleStop();
  texts_stop.store(true);
  close(STDIN_FILENO);  // the feeder's next write fails and it returns
  feeder.join();
  unlink("BENCH.TXT");
  unlink("SAVED.TXT");
  return chdir("/") == 0 && rmdir(folder) == 0 ? 0 : 1;
}
