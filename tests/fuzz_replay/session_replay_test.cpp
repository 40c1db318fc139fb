// The session fuzz target's inputs, replayed: see fuzz_replay.h. And the
// target's own folder for host files, which no run may leave behind.
#define LLVMFuzzerInitialize SessionFuzzInitialize
#define LLVMFuzzerTestOneInput SessionFuzzTestOneInput
#include "../../fuzz/session_fuzz.cpp"
#undef LLVMFuzzerInitialize
#undef LLVMFuzzerTestOneInput

#include <sys/stat.h>

#include <functional>

#include "fuzz_replay.h"

namespace tavin {
namespace {

using testing_support::Exists;

TEST(FuzzReplay, SessionInputsKeepEveryInvariant) {
  testing_support::ReplayCorpus("session", SessionFuzzInitialize, SessionFuzzTestOneInput);
}

struct TargetRun {
  pid_t pid = -1;
  std::string folder;
  int go = -1;  // closed to let a waiting run go on
};

// Starts the target in a child as libFuzzer would, and then does `then`:
// "input" runs one input and exits, "kill" dies of SIGKILL, "wait" waits
// until the test lets it go and then exits.
TargetRun StartTarget(const std::string& then) {
  TargetRun run;
  int report[2], go[2];
  if (pipe(report) != 0 || pipe(go) != 0) return run;
  run.pid = fork();
  if (run.pid == 0) {
    close(report[0]);
    close(go[1]);
    SessionFuzzInitialize(nullptr, nullptr);
    if (write(report[1], folder, strlen(folder) + 1) < 0) _exit(1);
    close(report[1]);
    if (then == "input") {
      std::string input = "MEMO    0500----\r\n=== SCRIPT ===\ncreate x\nsome text\nsave a.txt\n";
      SessionFuzzTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    } else if (then == "kill") {
      raise(SIGKILL);
    } else {
      char byte;
      while (read(go[0], &byte, 1) > 0) {
      }
    }
    exit(0);  // runs the target's clean-up
  }
  close(report[1]);
  close(go[0]);
  run.go = go[1];
  char c;
  while (read(report[0], &c, 1) == 1 && c != '\0') run.folder += c;
  close(report[0]);
  return run;
}

int Finish(TargetRun& run) {
  if (run.go >= 0) close(run.go);
  int status = -1;
  waitpid(run.pid, &status, 0);
  return status;
}

// Sets a folder's times an hour back, as if it had been left that long.
void Age(const std::string& path) {
  timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A run removes its folder when it exits. A run killed outright cannot: the
// next run removes that folder once it has been left for a while, but not a
// folder that was changed just now (a run without the lock could still be
// using it), and never the folder of a run that is still going.
TEST(FuzzReplay, TheSessionTargetLeavesNoFolderBehind) {
  TargetRun done = StartTarget("input");
  ASSERT_FALSE(done.folder.empty());
  EXPECT_EQ(Finish(done), 0);
  EXPECT_FALSE(Exists(done.folder)) << done.folder;

  TargetRun killed = StartTarget("kill");
  TargetRun killed_just_now = StartTarget("kill");
  TargetRun living = StartTarget("wait");
  Finish(killed);
  Finish(killed_just_now);
  ASSERT_TRUE(Exists(killed.folder));
  ASSERT_TRUE(Exists(killed_just_now.folder));
  ASSERT_TRUE(Exists(living.folder));
  Age(killed.folder);
  Age(living.folder);

  TargetRun next = StartTarget("input");
  EXPECT_EQ(Finish(next), 0);
  EXPECT_FALSE(Exists(next.folder));
  EXPECT_FALSE(Exists(killed.folder)) << "a killed run's folder was left";
  EXPECT_TRUE(Exists(killed_just_now.folder)) << "a folder changed just now was removed";
  EXPECT_TRUE(Exists(living.folder)) << "a living run's folder was removed";
  EXPECT_EQ(Finish(living), 0);
  EXPECT_FALSE(Exists(living.folder));
  std::system(("rm -rf '" + killed_just_now.folder + "'").c_str());
}

}  // namespace
}  // namespace tavin
