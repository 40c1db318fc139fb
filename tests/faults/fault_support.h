// Test support for the fault tests: a folder of host files, disk images, and
// runs of the built tavin in that folder with its standard streams placed as
// a test wants them; the image a changed disk saves and the temporary files
// SAVE may leave; a mount namespace and an ordinary user of a test's own.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Whether this build runs under AddressSanitizer (the tests are built like
// the program, so the program does too).
#if defined(__SANITIZE_ADDRESS__)
#define TAVIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIN_SANITIZED 1
#endif
#endif

namespace tavin::fault_support {

// Generous, for a sanitized build on a busy machine; a passing test never waits it out.
constexpr auto kPatience = std::chrono::seconds(20);
using Clock = std::chrono::steady_clock;

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The names in a folder, "." and ".." left out, in byte order.
inline std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether `name` is one of the temporary files a SAVE of `target` leaves when
// it is killed: ".{target}.tavin-save-" and six characters.
inline bool IsSaveTemporary(const std::string& name, const std::string& target) {
  std::string prefix = "." + target + ".tavin-save-";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// A fresh folder, removed with all it holds at the end of the test.
struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/tavin-faults-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// ---- Images ------------------------------------------------------------------------

// An image as SAVE writes it: the sectors given, then lines of 16 "@" up to
// 112, each line ended by CR LF.
inline std::string Image(const std::vector<std::string>& sectors) {
  std::string bytes;
  for (size_t i = 0; i < 112; ++i)
    bytes += (i < sectors.size() ? sectors[i] : "@@@@@@@@@@@@@@@@") + "\r\n";
  return bytes;
}

// A small disk with three files: A (5 characters), B (40, two clusters) and a
// deleted C.
inline std::string SampleImage() {
  std::vector<std::string> s = {"A       0500----", "B       400102--", "@       0503----"};
  s.resize(16, "@@@@@@@@@@@@@@@@");
  s.push_back("HELLO@@@@@@@@@@@");
  s.push_back("@@@@@@@@@@@@@@@@");
  s.push_back("Forty characters");
  s.push_back(" make two cluste");
  s.push_back("rs, this is the ");
  s.push_back("rest@@@@@@@@@@@@");
  s.push_back("deleted text@@@@");
  s.push_back("@@@@@@@@@@@@@@@@");
  return Image(s);
}

// ---- Runs of tavin -----------------------------------------------------------------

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

// Runs tavin in `folder`. Standard input is a file holding `input` (so all of
// it is there from the start), standard output and error are captured.
// `setup` runs in the child just before tavin starts and may place things
// differently; it returns false to give up.
inline Result RunTavin(const std::string& folder, const std::string& input,
                       std::function<bool()> setup = nullptr) {
  Result result;
  char input_path[] = "/tmp/tavin-input-XXXXXX";
  close(mkstemp(input_path));
  WriteHostFile(input_path, input);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input_path, O_RDONLY);
    if (in < 0 || dup2(in, 0) != 0 || dup2(out[1], 1) != 1 || dup2(err[1], 2) != 2) _exit(126);
    close(in);
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (setup && !setup()) _exit(126);
    execl(TAVIN_BINARY, TAVIN_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  auto deadline = Clock::now() + kPatience;
  for (;;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    poll(fds, 2, 20);
    Drain(out[0], result.output);
    Drain(err[0], result.errors);
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result.status = status;
      break;
    }
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ADD_FAILURE() << "tavin did not end";
      break;
    }
  }
  fcntl(out[0], F_SETFL, 0);
  fcntl(err[0], F_SETFL, 0);
  Drain(out[0], result.output);
  Drain(err[0], result.errors);
  close(out[0]);
  close(err[0]);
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

// ---- Saving ------------------------------------------------------------------------

// The change every SAVE case makes before it meets its fault.
inline const std::string kChange = "create n\nnew file text\n";

// The image of SampleImage() after kChange, as a session without any fault
// saves it.
inline const std::string& ChangedImage() {
  static const std::string image = [] {
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    RunTavin(folder.path, kChange + "save good.txt\n");
    return ReadHostFile(folder / "GOOD.TXT");
  }();
  return image;
}

// Temporary files of SAVE anywhere under `folder`.
inline std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : Listing(folder)) {
    if (name.find(".tavin-save-") != std::string::npos) found.push_back(folder + "/" + name);
    struct stat info;
    std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      std::vector<std::string> deeper = Temporaries(path);
      found.insert(found.end(), deeper.begin(), deeper.end());
    }
  }
  return found;
}

// ---- Places of their own -------------------------------------------------------------

// Runs `body` in a child with a mount namespace of its own; false when the
// host allows none (then the test is skipped). `body` reports by its status.
inline bool InPrivateMounts(const std::function<int()>& body, int* status) {
  pid_t pid = fork();
  if (pid == 0) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWNS) != 0) {
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
      WriteHostFile("/proc/self/setgroups", "deny");
      WriteHostFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      WriteHostFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    // Nothing mounted here may reach the host's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    _exit(body());
  }
  waitpid(pid, status, 0);
  return !(WIFEXITED(*status) && WEXITSTATUS(*status) == 77);
}

// Runs in a child (a RunTavin setup) to become the ordinary user `uid`, group
// `gid`, with no other groups.
inline bool BecomeUser(uid_t uid, gid_t gid) {
  return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

}  // namespace tavin::fault_support
