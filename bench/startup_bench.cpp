// Start-up to exit on an empty session: runs Tavin RUNS times in FOLDER with
// an empty standard input (end of input at the first prompt, so Tavin loads
// DISK.TXT, shows one prompt and exits) and the output to /dev/null, each run
// paired with one of /bin/true spawned the same way (Tavin, true, Tavin, ...),
// and prints the wall time of each from spawn to reaped, as minimum, median,
// 99th percentile and maximum, and the median of the ratio in each pair.
//
// Then its peak memory: one more run with pipes for standard input and
// output, the kernel's high-water mark of its resident memory (VmHWM) read
// at its first prompt, when it has loaded DISK.TXT and waits for a line; the
// pipe is then closed and it exits. (The rusage of a spawned child would
// count the spawning process's own pages too.)
//
//   startup_bench TAVIN FOLDER [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

double Seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The VmHWM and VmRSS lines of /proc/PID/status.
std::string MemoryOf(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  std::FILE* status = std::fopen(path.c_str(), "r");
  if (status == nullptr) return "unknown";
  std::string found;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0 || std::strncmp(line, "VmRSS:", 6) == 0) {
      line[std::strcspn(line, "\n")] = '\0';
      if (!found.empty()) found += ", ";
      found += line;
    }
  }
  std::fclose(status);
  return found;
}

// One run with pipes: the memory at the first prompt, then end of input.
int PeakMemory(const char* tavin) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* child_argv[] = {const_cast<char*>(tavin), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, tavin, &actions, nullptr, child_argv, environ) != 0) return 1;
  close(in[0]);
  close(out[1]);
  std::string seen;
  char buffer[4096];
  while (seen.find("TAVIN>") == std::string::npos) {
    ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) return 1;
    seen.append(buffer, static_cast<size_t>(got));
  }
  std::printf("memory at the first prompt: %s\n", MemoryOf(pid).c_str());
  close(in[1]);  // end of input: Tavin exits
  while (read(out[0], buffer, sizeof buffer) > 0) {
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_bench TAVIN FOLDER [RUNS]\n");
    return 2;
  }
  static char tavin_path[4096];
  if (realpath(argv[1], tavin_path) == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const char* tavin = tavin_path;
  int runs = argc > 3 ? std::atoi(argv[3]) : 500;
  if (chdir(argv[2]) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  // The wall time of one run of `program`, from spawn to reaped; -1 when it
  // could not be run or did not exit with status 0.
  auto time_run = [&](const char* program) {
    char* program_argv[] = {const_cast<char*>(program), nullptr};
    double start = Seconds();
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, program_argv, environ) != 0) return -1.0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return -1.0;
    return Seconds() - start;
  };
  const char* kTrue = "/bin/true";
  std::vector<double> times, true_times, ratios;
  for (int run = 0; run < runs; ++run) {
    double tavin_time = time_run(tavin);
    double true_time = time_run(kTrue);
    if (tavin_time < 0 || true_time < 0) {
      std::fprintf(stderr, "tavin or %s did not exit with status 0\n", kTrue);
      return 1;
    }
    times.push_back(tavin_time);
    true_times.push_back(true_time);
    ratios.push_back(tavin_time / true_time);
  }
  auto report = [&](const char* what, std::vector<double>& all) {
    std::sort(all.begin(), all.end());
    auto at = [&](double fraction) {
      return all[std::min(all.size() - 1, static_cast<size_t>(fraction * all.size()))] * 1e3;
    };
    std::printf("%s, %d runs: min %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n", what, runs,
                all.front() * 1e3, at(0.5), at(0.99), all.back() * 1e3);
  };
  report("start-up to exit", times);
  report("/bin/true, spawned the same way", true_times);
  std::sort(ratios.begin(), ratios.end());
  std::printf("ratio to /bin/true (per pair): median %.2f, min %.2f, max %.2f\n",
              ratios[ratios.size() / 2], ratios.front(), ratios.back());
  return PeakMemory(tavin);
}
