// The command line, run whole: --help and --version by the exit rules of a
// session, and the image as a host path used as given, however long.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/images.h"
#include "support/run.h"

namespace {

using tavin::testing_support::ExitStatus;
using tavin::testing_support::Image;
using tavin::testing_support::ReadHostFile;
using tavin::testing_support::Result;
using tavin::testing_support::RunTavin;
using tavin::testing_support::TempFolder;
using tavin::testing_support::WriteHostFile;

// Standard output made something that fails, in the child before tavin starts.
struct Output {
  const char* what;
  std::function<bool()> setup;
  int status;
  std::string errors;
};

// A pipe whose reader has gone: every write fails with EPIPE (or SIGPIPE).
bool PipeWithoutReader() {
  int ends[2];
  if (pipe(ends) != 0) return false;
  close(ends[0]);
  return dup2(ends[1], 1) == 1 && close(ends[1]) == 0;
}

bool FullDisk() {
  int full = open("/dev/full", O_WRONLY);
  return full >= 0 && dup2(full, 1) == 1 && close(full) == 0;
}

TEST(CommandLine, HelpAndVersionFollowTheExitRulesOfASession) {
  const Output outputs[] = {
      {"a full disk", FullDisk, 1, "tavin: standard output: No space left on device\n"},
      {"a pipe whose reader has gone", PipeWithoutReader, 0, ""},
      {"a closed standard output", [] { return close(1) == 0; }, 0, ""},
  };
  for (const char* option : {"--help", "--version"}) {
    for (const Output& o : outputs) {
      SCOPED_TRACE(std::string(option) + " into " + o.what);
      TempFolder folder;
      Result run = RunTavin(folder.path, "", o.setup, {option});
      EXPECT_EQ(ExitStatus(run), o.status);
      EXPECT_EQ(run.errors, o.errors);
    }
    // A reader that is there gets it all.
    TempFolder folder;
    Result run = RunTavin(folder.path, "", nullptr, {option});
    EXPECT_EQ(ExitStatus(run), 0) << option;
    EXPECT_EQ(run.errors, "") << option;
    std::string first = std::string(option) == "--help" ? "Usage: tavin [--color=WHEN] [IMAGE]\n"
                                                        : "TAVIN - a model of a tiny text disk\n";
    EXPECT_EQ(run.output.substr(0, first.size()), first) << option;
    EXPECT_EQ(run.output.back(), '\n') << option;
  }
}

TEST(CommandLine, DashHIsHelp) {
  TempFolder folder;
  Result help = RunTavin(folder.path, "", nullptr, {"--help"});
  Result h = RunTavin(folder.path, "", nullptr, {"-h"});
  EXPECT_EQ(ExitStatus(h), 0);
  EXPECT_EQ(h.errors, "");
  EXPECT_EQ(h.output, help.output);
  EXPECT_NE(h.output.find("tavin --help | -h | --version"), std::string::npos);
}

// Each refusal is one line on standard error and status 2, with no prompt: a
// mode anywhere but first gets the line that says where it goes, and a
// refused argument is shown with every byte that would act on the terminal
// as "?".
TEST(CommandLine, RefusalsSayWhatWentWrongAndPutNoControlByteOnTheScreen) {
  const struct {
    std::vector<std::string> arguments;
    std::string errors;
  } cases[] = {
      {{"x", "--map"}, "tavin: '--map' must come first, as in 'tavin --map IMAGE'\n"},
      {{"--trace", "--map"}, "tavin: '--map' must come first, as in 'tavin --map IMAGE'\n"},
      {{"--exercise", "5", "--map"}, "tavin: '--map' must come first, as in 'tavin --map IMAGE'\n"},
      {{"lab.txt", "--trace"}, "tavin: '--trace' must come first, as in 'tavin --trace IMAGE'\n"},
      {{"--map", "--trace"}, "tavin: '--trace' must come first, as in 'tavin --trace IMAGE'\n"},
      {{"lab.txt", "--exercise", "5"},
       "tavin: '--exercise' must come first, as in 'tavin --exercise SEED'\n"},
      {{"--\x1b]2;owned\a"}, "tavin: unknown option '--?]2;owned?'; try 'tavin --help'\n"},
      {{"--color=\x1b[31m"}, "tavin: invalid argument '?[31m' for '--color'; try 'tavin --help'\n"},
      {{"a.txt", "b\r\x7f\x9b\xc2\x9b\xc2"},
       "tavin: unexpected argument 'b?"
       "?"
       "?"
       "?"
       "?'; try 'tavin --help'\n"},
      // Characters are shown as they are, whatever their script.
      {{"--\xd0\xb4\xe4\xb8\xad"},
       "tavin: unknown option '--\xd0\xb4\xe4\xb8\xad'; try 'tavin --help'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    TempFolder folder;
    Result run = RunTavin(folder.path, "dir\n", nullptr, c.arguments);
    EXPECT_EQ(ExitStatus(run), 2);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.output, "");
  }
}

// An image in `folder` named by the path `path` (relative to it), made with
// the folders on the way, whose one file is `name`.
void PutImage(const TempFolder& folder, const std::string& path, const std::string& name) {
  std::string at = folder.path;
  for (size_t start = 0, slash; (slash = path.find('/', start)) != std::string::npos;
       start = slash + 1) {
    at += "/" + path.substr(start, slash - start);
    mkdir(at.c_str(), 0755);
  }
  std::string entry = name + std::string(8 - name.size(), ' ') + "00--------";
  WriteHostFile(folder / path, Image({entry.substr(0, 16)}));
}

// Today a name past 255 characters was cut there without a word, and the
// file of the cut name loaded instead; a path is limited by the system alone.
TEST(CommandLine, AnImagePathIsNeverCut) {
  std::string deep;  // 20 folders of 200 characters: a path of over 4000 bytes
  for (int i = 0; i < 20; ++i) deep += std::string(200, static_cast<char>('a' + i)) + "/";
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"a path of 300 bytes", std::string(150, 'm') + "/" + std::string(149, 'n')},
      {"a path of over 4000 bytes", deep + "disk.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    PutImage(folder, c.path, "WHOLE");
    PutImage(folder, c.path.substr(0, 255), "CUT");
    Result run = RunTavin(folder.path, "dir\n", nullptr, {c.path});
    EXPECT_EQ(ExitStatus(run), 0) << run.errors;
    EXPECT_EQ(run.output, "TAVIN>dir\nWHOLE   \n\nTAVIN>\n\n");
    // Missing, it is named whole; the map's heading names it whole too.
    Result missing = RunTavin(folder.path, "", nullptr, {c.path + "x"});
    EXPECT_EQ(missing.output, "File \"" + c.path + "x\" not found\nTAVIN>\n\n");
    Result map = RunTavin(folder.path, "", nullptr, {"--map", c.path});
    EXPECT_EQ(ExitStatus(map), 0) << map.errors;
    // The heading wraps at the screen's edge, at the blank before the name
    // first: its lines up to the slots' are "Map of" and the name.
    std::string heading = map.output.substr(0, map.output.find("Slot Name"));
    heading.erase(std::remove(heading.begin(), heading.end(), '\n'), heading.end());
    EXPECT_EQ(heading, "Map of" + c.path);
  }
}

}  // namespace
