// Test support for the kill tests of SAVE: a base disk and the steps of
// change made on it, tavin run over pipes and killed, the folder watched for
// SAVE's phases, and the names of the temporary files a killed SAVE leaves.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "faults/saving.h"

namespace tavin::testing_support {

constexpr int kFiles = 10;  // files of the base disk

// A base disk of kFiles files F0 to F9, two clusters each, so the changes of
// a step run through the directory and the clusters.
inline std::string BaseImage() {
  std::vector<std::string> sectors;
  for (int i = 0; i < kFiles; ++i) {
    char entry[17];
    snprintf(entry, sizeof entry, "F%-7d50%02d%02d--", i, 2 * i, 2 * i + 1);
    sectors.push_back(entry);
  }
  sectors.resize(16, std::string(16, '@'));
  for (int c = 0; c < 2 * kFiles; ++c) {
    sectors.push_back("base text " + std::to_string(c) + std::string(16, '.'));
    sectors.back().resize(16);
    sectors.push_back(std::string(16, '+'));
  }
  return Image(sectors);
}

inline std::string StepText(int round, int step, int which) {
  std::string text = "round " + std::to_string(round) + " step " + std::to_string(step) + " file " +
                     std::to_string(which) + " ";
  size_t length = 40 + (round * 7 + step * 13 + which * 29) % 57;
  while (text.size() < length) text += static_cast<char>('a' + text.size() % 26);
  return text;
}

inline std::string StepScript(int round, int step) {
  int first = (round * 3 + step) % kFiles, second = (first + 1 + round % 7) % kFiles;
  return "load base.txt\nchange f" + std::to_string(first) + "\n" + StepText(round, step, 0) +
         "\nchange f" + std::to_string(second) + "\n" + StepText(round, step, 1) + "\n";
}

// ---- One run of tavin over pipes -------------------------------------------------

struct Tavin {
  pid_t pid = -1;
  int input = -1, output = -1;
  std::string shown;

  void Start(const std::string& folder) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      if (dup2(in[0], 0) != 0 || dup2(out[1], 1) != 1 || dup2(null, 2) != 2 ||
          chdir(folder.c_str()) != 0)
        _exit(126);
      execl(TAVIN_BINARY, TAVIN_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input = in[1];
    output = out[0];
    fcntl(output, F_SETFL, O_NONBLOCK);
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(input, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `wanted` has been shown `times` times in all.
  bool WaitFor(const std::string& wanted, size_t times) {
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      if (Count(shown, wanted) >= times) return true;
      pollfd p = {output, POLLIN, 0};
      poll(&p, 1, 20);
      Drain(output, shown);
    }
    return false;
  }

  // Sends `signal_number`; true when that signal is what ended it.
  bool Kill(int signal_number = SIGKILL) {
    kill(pid, signal_number);
    int status;
    waitpid(pid, &status, 0);
    close(input);
    close(output);
    pid = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
  }
};

// ---- The folder watched ------------------------------------------------------------

struct Watch {
  int fd = -1;
  explicit Watch(const std::string& folder) {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && inotify_add_watch(fd, folder.c_str(),
                                     IN_CREATE | IN_MODIFY | IN_CLOSE_NOWRITE | IN_MOVED_TO) < 0) {
      close(fd);
      fd = -1;
    }
  }
  ~Watch() { close(fd); }

  void Forget() {
    alignas(inotify_event) char buffer[8192];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  }

  // Waits for an event of `mask` on a name that `matches`.
  template <typename Matches>
  bool WaitFor(uint32_t mask, Matches matches) {
    alignas(inotify_event) char buffer[8192];
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t got = read(fd, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        auto* event = reinterpret_cast<inotify_event*>(buffer + at);
        at += sizeof(inotify_event) + event->len;
        if ((event->mask & mask) && event->len > 0 && matches(std::string(event->name)))
          return true;
      }
    }
    return false;
  }
};

// Whether `name` is one of the temporary files a SAVE of `target` leaves when
// it is killed: ".{target}.tavin-save-" and six characters.
inline bool IsSaveTemporary(const std::string& name, const std::string& target) {
  std::string prefix = "." + target + ".tavin-save-";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

inline bool IsTemporary(const std::string& name) {
  return IsSaveTemporary(name, "DISK.TXT");
}

}  // namespace tavin::testing_support
