// Whole sessions: each folder under tests/sessions is one typed session piped
// into the built tavin, run in a fresh folder, and compared byte for byte.
//
//   input     the bytes typed (standard input)
//   output    the bytes the screen must show (standard output)
//   before/   files in the folder when tavin starts (optional)
//   after/    every file the folder must hold afterwards (optional; without
//             it the folder must still hold exactly before/)
//   status    the exit status, when it is not 0 (optional)
//
// TAVIN_UPDATE_SESSIONS=1 rewrites output and after/ from what tavin does;
// read every change it makes before committing it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every regular file below `root`, by relative path.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).string()] = ReadBytes(entry.path());
  return files;
}

struct Outcome {
  std::string output;
  int status = -1;
};

// Runs tavin in `folder` with `input` as standard input; kills it after 20 s.
Outcome RunTavin(const fs::path& folder, const fs::path& input) {
  fs::path output_path = folder.parent_path() / "stdout";
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    int in = open(input.c_str(), O_RDONLY);
    int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    execl(TAVIN_BINARY, "tavin", static_cast<char*>(nullptr));
    _exit(127);
  }
  Outcome run;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "tavin did not end within 20 s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.output = ReadBytes(output_path);
  return run;
}

std::vector<std::string> SessionNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(TAVIN_SESSIONS))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Session : public testing::TestWithParam<std::string> {};

TEST_P(Session, MatchesByteForByte) {
  fs::path session = fs::path(TAVIN_SESSIONS) / GetParam();
  fs::path scratch =
      fs::temp_directory_path() / ("tavin-session-" + std::to_string(getpid()) + "-" + GetParam());
  fs::remove_all(scratch);
  fs::path folder = scratch / "folder";
  fs::create_directories(folder);
  if (fs::exists(session / "before"))
    fs::copy(session / "before", folder, fs::copy_options::recursive);

  Outcome run = RunTavin(folder, session / "input");
  std::map<std::string, std::string> files = FilesBelow(folder);
  bool has_after = fs::exists(session / "after");
  int expected_status =
      fs::exists(session / "status") ? std::atoi(ReadBytes(session / "status").c_str()) : 0;

  if (std::getenv("TAVIN_UPDATE_SESSIONS")) {
    WriteBytes(session / "output", run.output);
    if (files != FilesBelow(session / "before") || has_after) {
      fs::remove_all(session / "after");
      fs::create_directories(session / "after");
      for (const auto& [name, bytes] : files) WriteBytes(session / "after" / name, bytes);
    }
    has_after = fs::exists(session / "after");
  }

  EXPECT_EQ(run.status, expected_status);
  EXPECT_EQ(run.output, ReadBytes(session / "output"));
  EXPECT_EQ(files, FilesBelow(session / (has_after ? "after" : "before")));
  fs::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Sessions, Session, testing::ValuesIn(SessionNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
