// The disk map of the built tavin, byte for byte. Each folder under tests/map
// is one disk image and the two pictures `tavin --map` prints of it:
//
//   image    the disk image (tests/map/make-images.sh makes them all)
//   plain    standard output on a pipe
//   colour   standard output on a terminal, TERM=xterm and no NO_COLOR
//
// Each run copies the image as DISK.TXT into a fresh folder and runs
// `tavin --map` there with no argument, so the default name is taken too.
// Besides: the rule that decides on colour, the images that cannot be read,
// and how the argument finds a host file.
//
// TAVIN_UPDATE_MAPS=1 rewrites plain and colour from what tavin prints; read
// every change it makes before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/run.h"
#include "support/terminal.h"

namespace fs = std::filesystem;

namespace {

using namespace tavin::testing_support;

const std::string kCases = TAVIN_MAP_CASES;

// The environment of a run: TERM and NO_COLOR, each set or unset.
struct Environment {
  std::optional<std::string> term = "xterm";
  std::optional<std::string> no_colour;
  std::map<std::string, std::string> more;  // other variables to set
};

// In the child: the environment as `environment` has it.
bool Apply(const Environment& environment) {
  environment.term ? setenv("TERM", environment.term->c_str(), 1) : unsetenv("TERM");
  environment.no_colour ? setenv("NO_COLOR", environment.no_colour->c_str(), 1)
                        : unsetenv("NO_COLOR");
  for (const auto& [name, value] : environment.more) setenv(name.c_str(), value.c_str(), 1);
  return true;
}

// Runs `tavin --map ARGUMENTS` in `folder` with nothing to read, its standard
// output on a fresh terminal (its bytes as written) or on a pipe; a terminal
// keeps its settings.
Result RunMap(const TempFolder& folder, const std::vector<std::string>& arguments, bool terminal,
              const Environment& environment) {
  std::vector<std::string> all = {"--map"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  auto setup = [&environment] { return Apply(environment); };
  if (!terminal) return RunTavin(folder.path, "", setup, all);
  TerminalResult run = RunTavinOnTerminal(folder.path, setup, all);
  ExpectSameSettings(run.after, run.before);
  return run;
}

// The sample disk's image, as a file in `folder`.
void PutSample(const TempFolder& folder, const std::string& name) {
  WriteHostFileWithFolders(folder / name, ReadHostFile(kCases + "/sample-disk/image"));
}

// ---- The golden pictures ---------------------------------------------------------------

class Golden : public testing::TestWithParam<std::string> {
 protected:
  // The picture of this case's image, and checks of the run that made it.
  std::string Picture(bool terminal) {
    std::string image = kCases + "/" + GetParam() + "/image";
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", ReadHostFile(image));
    Result run = RunMap(folder, {}, terminal, Environment{});
    EXPECT_EQ(ExitStatus(run), 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), ReadHostFile(image)) << "the image was changed";
    return run.output;
  }

  void Compare(const std::string& file, const std::string& picture) {
    std::string golden = kCases + "/" + GetParam() + "/" + file;
    if (std::getenv("TAVIN_UPDATE_MAPS")) WriteHostFileWithFolders(golden, picture);
    EXPECT_EQ(picture, ReadHostFile(golden)) << golden;
  }
};

TEST_P(Golden, PlainOnAPipe) {
  Compare("plain", Picture(false));
}

TEST_P(Golden, ColourOnATerminal) {
  Compare("colour", Picture(true));
}

// What the two files hold: the same characters, colour only added, and every
// sequence one of the few the console writes for colour.
TEST_P(Golden, ColourIsThePlainPictureWithColourSequencesOnly) {
  std::string folder = kCases + "/" + GetParam();
  std::string colour = ReadHostFile(folder + "/colour");
  std::string plain = ReadHostFile(folder + "/plain");
  std::string stripped;
  for (size_t k = 0; k < colour.size();) {
    if (colour[k] != '\x1b') {
      stripped += colour[k++];
      continue;
    }
    size_t end = colour.find('m', k);
    ASSERT_NE(end, std::string::npos);
    std::string sequence = colour.substr(k, end + 1 - k);
    bool known = sequence == "\x1b[0m" ||
                 (sequence.size() == 5 && (sequence[2] == '3' || sequence[2] == '9') &&
                  sequence[3] >= '0' && sequence[3] <= '7');
    EXPECT_TRUE(known) << testing::PrintToString(sequence);
    k = end + 1;
  }
  EXPECT_EQ(stripped, plain);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(colour, plain);
}

INSTANTIATE_TEST_SUITE_P(Maps, Golden, testing::ValuesIn(Subfolders(kCases)),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return TestNameOf(info.param);
                         });

// The sample case is the sample disk a new user starts on, which the README
// shows the map of.
TEST(SampleDisk, IsTheOneInExamples) {
  std::string examples = kCases + "/../../examples/DISK.TXT";
  EXPECT_EQ(ReadHostFile(kCases + "/sample-disk/image"), ReadHostFile(examples));
}

// ---- When colour is written -------------------------------------------------------------

struct ColourCase {
  const char* what;
  bool terminal;
  Environment environment;
  bool colour;
};

TEST(ColourRule, OnlyOnATerminalThatWantsIt) {
  std::string sample = kCases + "/sample-disk";
  const std::string plain = ReadHostFile(sample + "/plain");
  const std::string colour = ReadHostFile(sample + "/colour");
  const ColourCase cases[] = {
      {"a terminal", true, {"xterm", std::nullopt, {}}, true},
      {"NO_COLOR empty", true, {"xterm", "", {}}, true},
      {"NO_COLOR set", true, {"xterm", "1", {}}, false},
      {"NO_COLOR set to 0", true, {"xterm", "0", {}}, false},
      {"TERM dumb", true, {"dumb", std::nullopt, {}}, false},
      {"TERM unset", true, {std::nullopt, std::nullopt, {}}, false},
      {"TERM empty", true, {"", std::nullopt, {}}, false},
      {"a pipe", false, {"xterm", std::nullopt, {}}, false},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    PutSample(folder, "DISK.TXT");
    Result run = RunMap(folder, {}, c.terminal, c.environment);
    EXPECT_EQ(ExitStatus(run), 0) << c.what;
    EXPECT_EQ(run.output, c.colour ? colour : plain) << c.what;
  }
}

// ---- Images that cannot be read -----------------------------------------------------------

struct FailureCase {
  const char* what;
  std::vector<std::string> arguments;
  std::function<void(const TempFolder&)> setup;
  std::string errors;
  int status;
};

TEST(Failures, MessageOnStandardErrorNothingOnStandardOutput) {
  auto nothing = [](const TempFolder&) {};
  auto sample = [](const TempFolder& folder) { PutSample(folder, "DISK.TXT"); };
  const FailureCase cases[] = {
      {"a missing image", {"nosuch.txt"}, sample, "File \"nosuch.txt\" not found\n", 1},
      {"no DISK.TXT", {}, nothing, "File \"DISK.TXT\" not found\n", 1},
      {"a directory",
       {"sub"},
       [](const TempFolder& f) { fs::create_directory(f / "sub"); },
       "File \"sub\" not found\n",
       1},
      {"a directory named DISK.TXT",
       {},
       [](const TempFolder& f) { fs::create_directory(f / "disk.txt"); },
       "File \"DISK.TXT\" not found\n",
       1},
      {"an empty name", {""}, sample, "File \"\" not found\n", 1},
      {"a file that fails to read after it opened", {"/proc/self/mem"}, nothing, "Read error\n", 1},
      {"two images",
       {"disk.txt", "disk.txt"},
       sample,
       "tavin: unexpected argument 'disk.txt'; try 'tavin --help'\n",
       2},
      {"an option",
       {"--bogus"},
       sample,
       "tavin: unknown option '--bogus'; try 'tavin --help'\n",
       2},
  };
  for (bool terminal : {false, true}) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (terminal ? " on a terminal" : ""));
      TempFolder folder;
      c.setup(folder);
      Result run = RunMap(folder, c.arguments, terminal, Environment{});
      EXPECT_EQ(run.errors, c.errors) << c.what << (terminal ? " on a terminal" : "");
      EXPECT_EQ(run.output, "") << c.what << (terminal ? " on a terminal" : "");
      EXPECT_EQ(ExitStatus(run), c.status) << c.what;
    }
  }
}

// ---- How the argument finds the image ------------------------------------------------------

struct NameCase {
  const char* what;
  std::string file;      // where the sample image is put
  std::string argument;  // as given after --map
  std::string title;     // the first line of the picture
};

// The argument is a host path used as given: found ignoring case only when no
// file has exactly that name, and named in the title as given, a character
// code page 866 lacks as "?".
TEST(ImageNames, UsedAsGivenAndFoundIgnoringCaseOnlyWhenNoneHasThatName) {
  const NameCase cases[] = {
      {"the default, found in lower case", "disk.txt", "", "Map of DISK.TXT\n"},
      {"a name in lower case, found ignoring case", "Image", "image", "Map of image\n"},
      {"a path", "Sub/Disk.Txt", "sub/disk.txt", "Map of sub/disk.txt\n"},
      {"Cyrillic", "диск.txt", "диск.txt", "Map of диск.txt\n"},
      {"a character code page 866 lacks is kept, and shown as ?", "di\u20acsk.txt",
       "di\u20acsk.txt", "Map of di?sk.txt\n"},
      {"a byte that is no UTF-8 is kept, and shown as ?", "disk\xa0.txt", "disk\xa0.txt",
       "Map of disk?.txt\n"},
  };
  for (const NameCase& c : cases) {
    TempFolder folder;
    PutSample(folder, c.file);
    std::vector<std::string> arguments;
    if (!c.argument.empty()) arguments.push_back(c.argument);
    Result run = RunMap(folder, arguments, false, Environment{});
    EXPECT_EQ(ExitStatus(run), 0) << c.what << ": " << run.errors;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), c.title) << c.what;
  }
}

// ---- No heap --------------------------------------------------------------------------------

// With a counter of heap allocations preloaded (tests/alloc/alloc_count.cpp),
// the map of a full disk on a terminal allocates nothing at all. Under
// AddressSanitizer the sanitizer owns malloc and there is nothing to count.
TEST(Heap, TheMapAllocatesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the allocation counter cannot be preloaded under AddressSanitizer; the plain "
                  "build runs this test";
#else
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", ReadHostFile(kCases + "/full-disk/image"));
  Environment environment;
  environment.more = {{"LD_PRELOAD", TAVIN_ALLOC_COUNT},
                      {"TAVIN_ALLOC_COUNT_FILE", folder / "count"}};
  Result run = RunMap(folder, {}, true, environment);
  EXPECT_EQ(ExitStatus(run), 0) << run.errors;
  EXPECT_EQ(run.output, ReadHostFile(kCases + "/full-disk/colour"));
  EXPECT_EQ(ReadHostFile(folder / "count"), "0");
#endif
}

}  // namespace
