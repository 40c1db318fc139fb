// Test support for the fault tests of SAVE: the image a changed disk saves,
// the temporary files SAVE may leave, a library preloaded into tavin, and a
// mount namespace and an ordinary user of a test's own.
#pragma once

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/host_files.h"
#include "support/images.h"
#include "support/run.h"

namespace tavin::testing_support {

// A symbolic link at `link` that names `target`, and a check that it still does.
inline void MakeLink(const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

inline void ExpectLink(const std::string& link, const std::string& target) {
  char got[4096];
  ssize_t n = readlink(link.c_str(), got, sizeof got);
  ASSERT_GT(n, 0) << link << " is no longer a link";
  EXPECT_EQ(std::string(got, n), target);
}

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

// Runs in a child (a RunTavin setup) to preload `library` into tavin, with
// the environment variables `settings` (name, value) it reads. A sanitized
// tavin wants its runtime loaded first; these libraries do not mind.
inline bool Preload(const char* library,
                    const std::vector<std::pair<std::string, std::string>>& settings) {
  const char* asan = getenv("ASAN_OPTIONS");
  std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  if (setenv("LD_PRELOAD", library, 1) != 0 || setenv("ASAN_OPTIONS", options.c_str(), 1) != 0)
    return false;
  for (const auto& [name, value] : settings)
    if (setenv(name.c_str(), value.c_str(), 1) != 0) return false;
  return true;
}

// Runs in a child (a RunTavin setup) to become the ordinary user `uid`, group
// `gid`, with no other groups.
inline bool BecomeUser(uid_t uid, gid_t gid) {
  return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

// The built tavin as the ordinary user `uid` may run it. A clone in a folder
// only root may enter (root's home) keeps the built one out of reach: then a
// copy in a folder anyone may enter, made once and removed at exit.
inline const char* BinaryForUser(uid_t uid, gid_t gid) {
  pid_t pid = fork();
  if (pid == 0) _exit(BecomeUser(uid, gid) && access(TAVIN_BINARY, X_OK) == 0 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return TAVIN_BINARY;
  static std::string copy;
  if (copy.empty()) {
    char folder[] = "/tmp/tavin-binary-XXXXXX";
    if (mkdtemp(folder) == nullptr || chmod(folder, 0755) != 0) return TAVIN_BINARY;
    copy = std::string(folder) + "/tavin";
    WriteHostFile(copy, ReadHostFile(TAVIN_BINARY));
    chmod(copy.c_str(), 0755);
    static std::string remove = "rm -rf '" + std::string(folder) + "'";
    atexit([] { std::system(remove.c_str()); });
  }
  return copy.c_str();
}

}  // namespace tavin::testing_support
