// A keystroke echoed on a pseudo-terminal: starts Tavin on a new terminal of
// 80 columns in FOLDER, waits for its prompt, then types KEYS keystrokes one
// at a time -- a letter, then Backspace to erase it, and so on -- and for each
// measures the time from writing the key to reading all of its echo (the
// letter, or "\b \b"). Prints the median, 99th percentile and maximum, for
// letters, for Backspace and for both, then ends Tavin with Enter on the
// empty line.
//
//   echo_latency TAVIN FOLDER [KEYS]
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double Seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Reads from the terminal until `seen` ends with `wanted`; false after a second
// without it.
bool ReadUntil(int master, std::string& seen, const std::string& wanted) {
  while (seen.size() < wanted.size() ||
         seen.compare(seen.size() - wanted.size(), wanted.size(), wanted) != 0) {
    pollfd in = {master, POLLIN, 0};
    if (poll(&in, 1, 1000) <= 0) return false;
    char buffer[256];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

void Report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  auto at = [&](double fraction) {
    return times[std::min(times.size() - 1, static_cast<size_t>(fraction * times.size()))] * 1e3;
  };
  std::printf("%-18s %6zu keys: median %.3f ms, p99 %.3f ms, max %.3f ms\n", what, times.size(),
              at(0.5), at(0.99), times.back() * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: echo_latency TAVIN FOLDER [KEYS]\n");
    return 2;
  }
  int keys = argc > 3 ? std::atoi(argv[3]) : 10000;
  winsize size = {};
  size.ws_row = 24;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    if (chdir(argv[2]) != 0) _exit(127);
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  if (!ReadUntil(master, seen, "TAVIN>")) {
    std::fprintf(stderr, "no prompt from tavin\n");
    return 1;
  }
  std::vector<double> letters, erases, all;
  for (int key = 0; key < keys; ++key) {
    bool letter = key % 2 == 0;
    const char* typed = letter ? "a" : "\x7f";
    const std::string echo = letter ? "a" : "\b \b";
    seen.clear();
    double start = Seconds();
    if (write(master, typed, 1) != 1 || !ReadUntil(master, seen, echo)) {
      std::fprintf(stderr, "no echo for key %d\n", key);
      return 1;
    }
    double took = Seconds() - start;
    (letter ? letters : erases).push_back(took);
    all.push_back(took);
  }
  if (write(master, "\r", 1) != 1) return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  Report("letter", letters);
  Report("Backspace", erases);
  Report("every keystroke", all);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
