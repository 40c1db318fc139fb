// Test support: one run of the built tavin from its start to its end, in a
// folder, with all it is typed there from the start and its standard output
// and error captured.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/host_files.h"

// Whether this build runs under AddressSanitizer (the tests are built like
// the program, so the program does too).
#if defined(__SANITIZE_ADDRESS__)
#define TAVIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIN_SANITIZED 1
#endif
#endif

namespace tavin::testing_support {

// Generous, for a sanitized build on a busy machine; a passing test never waits it out.
constexpr auto kPatience = std::chrono::seconds(20);
using Clock = std::chrono::steady_clock;

struct Result {
  int status = -1;  // as waitpid gives it; -1 when it had to be killed
  std::string output;
  std::string errors;
  bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

inline void Drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return;
    into.append(buffer, got);
  }
}

// The exit status as a shell gives it: 128 and the signal for a death by signal.
inline int ExitStatus(const Result& run) {
  return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 128 + WTERMSIG(run.status);
}

// In the child: `in`, `out` and `err` become its standard input, output and
// error, it moves into `folder`, `setup` runs (false gives up), and tavin (the
// built one, or `binary`) starts with the command-line `arguments`.
[[noreturn]] inline void ExecTavin(int in, int out, int err, const std::string& folder,
                                   const std::function<bool()>& setup,
                                   const std::vector<std::string>& arguments, const char* binary) {
  std::vector<char*> argv = {const_cast<char*>(binary)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (dup2(in, 0) != 0 || dup2(out, 1) != 1 || dup2(err, 2) != 2) _exit(126);
  if (chdir(folder.c_str()) != 0) _exit(126);
  if (setup && !setup()) _exit(126);
  execv(binary, argv.data());
  _exit(127);
}

// In the parent: reads what the child `pid` writes to `out` and `err` until it
// ends (killed after kPatience), its wait status into `result`. What is still
// unread then, DrainToEnd takes.
inline void AwaitEnd(pid_t pid, int out, int err, Result& result) {
  fcntl(out, F_SETFL, O_NONBLOCK);
  fcntl(err, F_SETFL, O_NONBLOCK);
  auto deadline = Clock::now() + kPatience;
  for (;;) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    poll(fds, 2, 20);
    Drain(out, result.output);
    Drain(err, result.errors);
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result.status = status;
      return;
    }
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ADD_FAILURE() << "tavin did not end";
      return;
    }
  }
}

// Reads `fd` to its end (every writer gone) and closes it.
inline void DrainToEnd(int fd, std::string& into) {
  fcntl(fd, F_SETFL, 0);
  Drain(fd, into);
  close(fd);
}

// Runs tavin (the built one, or `binary`) in `folder` with the command-line
// `arguments`. Standard input is a file holding `input` (so all of it is there
// from the start), standard output and error are captured. `setup` runs in the
// child just before tavin starts and may place things differently; it returns
// false to give up.
inline Result RunTavin(const std::string& folder, const std::string& input,
                       std::function<bool()> setup = nullptr,
                       const std::vector<std::string>& arguments = {},
                       const char* binary = TAVIN_BINARY) {
  Result result;
  char input_path[] = "/tmp/tavin-input-XXXXXX";
  close(mkstemp(input_path));
  WriteHostFile(input_path, input);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input_path, O_RDONLY | O_CLOEXEC);
    if (in < 0) _exit(126);
    ExecTavin(in, out[1], err[1], folder, setup, arguments, binary);
  }
  close(out[1]);
  close(err[1]);
  AwaitEnd(pid, out[0], err[0], result);
  DrainToEnd(out[0], result.output);
  DrainToEnd(err[0], result.errors);
  unlink(input_path);
  return result;
}

inline size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

}  // namespace tavin::testing_support
