// Whole sessions: each folder under tests/sessions is one typed session piped
// into the built tavin, run in a fresh folder, and compared byte for byte.
//
//   input     the bytes typed (standard input)
//   output    the bytes the screen must show (standard output)
//   before/   files in the folder when tavin starts (optional)
//   after/    every file the folder must hold afterwards (optional; without
//             it the folder must still hold exactly before/)
//   status    the exit status, when it is not 0 (optional)
//   arguments the command-line arguments, one a line (optional)
//   errors    the bytes standard error must show (optional; without it,
//             none)
//
// TAVIN_UPDATE_SESSIONS=1 rewrites output and after/ from what tavin does;
// read every change it makes before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/run.h"

namespace fs = std::filesystem;

namespace {

using tavin::testing_support::ExitStatus;
using tavin::testing_support::FilesBelow;
using tavin::testing_support::ReadHostFile;
using tavin::testing_support::Result;
using tavin::testing_support::RunTavin;
using tavin::testing_support::Subfolders;
using tavin::testing_support::TempFolder;
using tavin::testing_support::TestNameOf;
using tavin::testing_support::WriteHostFileWithFolders;

class Session : public testing::TestWithParam<std::string> {};

TEST_P(Session, MatchesByteForByte) {
  fs::path session = fs::path(TAVIN_SESSIONS) / GetParam();
  TempFolder scratch;
  fs::path folder = scratch.path;
  if (fs::exists(session / "before"))
    fs::copy(session / "before", folder, fs::copy_options::recursive);

  std::vector<std::string> arguments;
  if (fs::exists(session / "arguments")) {
    std::istringstream lines(ReadHostFile(session / "arguments"));
    for (std::string line; std::getline(lines, line);) arguments.push_back(line);
  }
  Result run = RunTavin(folder, ReadHostFile(session / "input"), nullptr, arguments);
  std::map<std::string, std::string> files = FilesBelow(folder);
  bool has_after = fs::exists(session / "after");
  int expected_status =
      fs::exists(session / "status") ? std::atoi(ReadHostFile(session / "status").c_str()) : 0;

  if (std::getenv("TAVIN_UPDATE_SESSIONS")) {
    WriteHostFileWithFolders(session / "output", run.output);
    if (!run.errors.empty() || fs::exists(session / "errors"))
      WriteHostFileWithFolders(session / "errors", run.errors);
    if (files != FilesBelow(session / "before") || has_after) {
      fs::remove_all(session / "after");
      fs::create_directories(session / "after");
      for (const auto& [name, bytes] : files)
        WriteHostFileWithFolders(session / "after" / name, bytes);
    }
    has_after = fs::exists(session / "after");
  }

  EXPECT_EQ(ExitStatus(run), expected_status) << run.errors;
  EXPECT_EQ(run.output, ReadHostFile(session / "output"));
  EXPECT_EQ(run.errors,
            fs::exists(session / "errors") ? ReadHostFile(session / "errors") : std::string());
  EXPECT_EQ(files, FilesBelow(session / (has_after ? "after" : "before")));
}

INSTANTIATE_TEST_SUITE_P(Sessions, Session, testing::ValuesIn(Subfolders(TAVIN_SESSIONS)),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return TestNameOf(info.param);
                         });

}  // namespace
