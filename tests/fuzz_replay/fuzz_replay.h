// Test support: the fuzz targets' inputs replayed in the ordinary tests.
//
// A test file includes one fuzz target's source (its entry points renamed by
// macros first) and calls ReplayCorpus with them: every file of
// fuzz/corpus/<target>/, the seeds and the inputs of faults the fuzzers found
// once, runs through the target's checks in a child of its own (the target
// takes over the standard streams and the current folder). A check that
// fails aborts the child, and the test names the input.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/host_files.h"

namespace tavin::testing_support {

using FuzzInitialize = int (*)(int*, char***);
using FuzzOneInput = int (*)(const uint8_t*, size_t);

inline void ReplayCorpus(const std::string& target, FuzzInitialize initialize, FuzzOneInput run) {
  std::string corpus = std::string(TAVIN_SOURCE_DIR) + "/fuzz/corpus/" + target;
  std::vector<std::string> inputs = Listing(corpus);
  ASSERT_FALSE(inputs.empty()) << "no inputs in " << corpus;
  for (const std::string& name : inputs) {
    std::string bytes = ReadHostFile(corpus + "/" + name);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(20);  // a hang ends the child, and the test says so
      initialize(nullptr, nullptr);
      run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      exit(0);  // runs the target's clean-up
    }
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << target << " input " << name << " failed, status " << status;
  }
}

}  // namespace tavin::testing_support
