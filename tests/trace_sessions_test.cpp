// The trace (tavin --trace) of the built tavin on pipes, beside the session
// it traces.
//
// Every session under tests/sessions is run the other way too: those without
// --trace with it, the traced ones without it. Either way the session itself
// must be the same byte for byte once the trace lines are dropped (grep -v
// of the mark), with the same files and status, and every trace line must
// begin with the mark, fit in 80 columns and stand at the end of its
// command's output. So too on hand-edited images of any bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/images.h"
#include "support/run.h"
#include "support/text_lines.h"
#include "support/trace_lines.h"

namespace fs = std::filesystem;

namespace {

using namespace tavin::testing_support;

const std::string kSessions = TAVIN_SESSIONS;

std::vector<std::string> ArgumentsOf(const fs::path& session) {
  std::vector<std::string> arguments;
  if (fs::exists(session / "arguments"))
    for (const std::string& line : Lines(ReadHostFile(session / "arguments")))
      arguments.push_back(line);
  return arguments;
}

// The sessions that can be run the other way: traced ones, and those whose
// command line names at most an image.
std::vector<std::string> TurnableSessions() {
  std::vector<std::string> names;
  for (const std::string& name : Subfolders(kSessions)) {
    std::vector<std::string> arguments = ArgumentsOf(fs::path(kSessions) / name);
    bool traced = !arguments.empty() && arguments[0] == "--trace";
    bool options = false;
    for (const std::string& argument : arguments) options = options || argument[0] == '-';
    if (traced || !options) names.push_back(name);
  }
  return names;
}

class OtherWay : public testing::TestWithParam<std::string> {};

TEST_P(OtherWay, TheSameSessionOnceTheTraceIsDropped) {
  fs::path session = fs::path(kSessions) / GetParam();
  std::vector<std::string> arguments = ArgumentsOf(session);
  bool traced = !arguments.empty() && arguments[0] == "--trace";
  if (traced)
    arguments.erase(arguments.begin());
  else
    arguments.insert(arguments.begin(), "--trace");
  TempFolder folder;
  if (fs::exists(session / "before"))
    fs::copy(session / "before", folder.path, fs::copy_options::recursive);
  Result run = RunTavin(folder.path, ReadHostFile(session / "input"), nullptr, arguments);

  std::string golden = ReadHostFile(session / "output");
  int status =
      fs::exists(session / "status") ? std::atoi(ReadHostFile(session / "status").c_str()) : 0;
  EXPECT_EQ(ExitStatus(run), status) << run.errors;
  EXPECT_EQ(FilesBelow(folder.path),
            FilesBelow(session / (fs::exists(session / "after") ? "after" : "before")));
  if (traced) {
    EXPECT_EQ(run.output, WithoutTrace(golden));
    EXPECT_EQ(TraceOf(run.output), "");
  } else {
    EXPECT_EQ(WithoutTrace(run.output), golden);
    ExpectTraceLinesInPlace(run.output);
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, OtherWay, testing::ValuesIn(TurnableSessions()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return TestNameOf(info.param);
                         });

// The golden traced sessions hold their trace lines in place too.
TEST(GoldenTraces, LinesInPlace) {
  int traced = 0;
  for (const std::string& name : Subfolders(kSessions)) {
    std::vector<std::string> arguments = ArgumentsOf(fs::path(kSessions) / name);
    if (arguments.empty() || arguments[0] != "--trace") continue;
    SCOPED_TRACE(name);
    ++traced;
    std::string output = ReadHostFile(fs::path(kSessions) / name / "output");
    EXPECT_NE(TraceOf(output), "");
    ExpectTraceLinesInPlace(output);
  }
  EXPECT_GE(traced, 7);
}

// A random number below n, the same everywhere for one seed.
struct Draw {
  std::mt19937 random{17};  // the engine's numbers are the same everywhere
  unsigned Below(unsigned n) { return static_cast<unsigned>(random() % n); }
};

// An image of any bytes: entries more or less as the system writes them,
// and lines of any bytes but CR and Ctrl-Z, which would end the line or the
// image.
std::string AnyImage(Draw& draw) {
  std::string image;
  for (int n = 0; n < 112; ++n) {
    if (n < 16 && draw.Below(2) == 0) {
      char entry[40];
      std::snprintf(entry, sizeof entry, "%c%-7s%02u%02u%02u%s",
                    draw.Below(3) == 0 ? '@' : 'A' + static_cast<int>(draw.Below(3)), "",
                    draw.Below(100), draw.Below(50), draw.Below(50), draw.Below(2) ? "--" : "");
      image += std::string(entry).substr(0, draw.Below(4) == 0 ? draw.Below(17) : 16);
    } else {
      for (unsigned k = draw.Below(20); k > 0; --k) {
        char c = static_cast<char>(1 + draw.Below(255));
        if (c != '\r' && c != '\x1a') image += c;
      }
    }
    image += "\r\n";
  }
  return image;
}

// Twelve commands at random on a few names, with a text after each CREATE
// and CHANGE.
std::string AnyCommands(Draw& draw) {
  const char* const names[] = {"a", "b", "c", "@", "ab", "abcdefgh"};
  const char* const commands[] = {"dir", "xdir", "type",   "del",    "era",          "unerase",
                                  "ren", "copy", "create", "change", "load disk.txt"};
  std::string typed;
  for (int k = 0; k < 12; ++k) {
    std::string command = commands[draw.Below(11)];
    if (command.find(' ') == std::string::npos && command != "dir" && command != "xdir") {
      command += std::string(" ") + names[draw.Below(6)];
      if (command[0] == 'r' || command.rfind("copy", 0) == 0)
        command += std::string(" ") + names[draw.Below(6)];
    }
    typed += command + "\n";
    if (command.rfind("create", 0) == 0 || command.rfind("change", 0) == 0)
      typed += std::string(draw.Below(100), static_cast<char>('a' + draw.Below(26))) + "\n";
  }
  return typed;
}

// Hand-edited images of any bytes, and commands at random on them: the
// session traced is the session untraced once the trace lines are dropped,
// and every trace line keeps its place and its 80 columns.
TEST(AnyImage, TracedIsTheSameSession) {
  Draw draw;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    std::string image = AnyImage(draw);
    std::string typed = AnyCommands(draw);
    std::string outputs[2];
    for (int traced = 0; traced < 2; ++traced) {
      TempFolder folder;
      WriteHostFile(folder / "DISK.TXT", image);
      Result run =
          RunTavin(folder.path, typed, nullptr,
                   traced ? std::vector<std::string>{"--trace"} : std::vector<std::string>{});
      EXPECT_TRUE(run.exited(0)) << run.errors;
      outputs[traced] = run.output;
    }
    EXPECT_EQ(WithoutTrace(outputs[1]), outputs[0]);
    ExpectTraceLinesInPlace(outputs[1]);
  }
}

}  // namespace
