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
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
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

// The environment of a run: TERM and NO_COLOR, each set or unset.
struct Environment {
  std::optional<std::string> term = "xterm";
  std::optional<std::string> no_colour;
  std::map<std::string, std::string> more;  // other variables to set
};

struct Outcome {
  std::string output;  // standard output, a pipe or the terminal
  std::string errors;  // standard error, always a pipe
  int status = -1;
  bool settings_kept = true;  // on a terminal: its settings as they were
};

// A fresh folder, removed at the end.
struct Folder {
  fs::path path;
  Folder() {
    char name[] = "/tmp/tavin-map-XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path); }
};

// Runs `tavin --map ARGUMENTS` in `folder`, its standard output on a fresh
// terminal (with no output processing, so its bytes arrive as written) or on
// a pipe; kills it after 20 s.
Outcome RunMap(const fs::path& folder, const std::vector<std::string>& arguments, bool terminal,
               const Environment& environment) {
  int out[2], err[2];
  int slave = -1;
  termios before = {};
  if (terminal) {
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = 80;
    if (openpty(&out[0], &slave, nullptr, nullptr, &size) != 0) return {};
    tcgetattr(slave, &before);
    before.c_oflag &= ~OPOST;
    tcsetattr(slave, TCSANOW, &before);
    out[1] = slave;
  } else if (pipe(out) != 0) {
    return {};
  }
  if (pipe(err) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    if (terminal) setsid();
    int input = terminal ? slave : open("/dev/null", O_RDONLY);
    dup2(input, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]})
      if (fd > 2) close(fd);
    if (chdir(folder.c_str()) != 0) _exit(127);
    environment.term ? setenv("TERM", environment.term->c_str(), 1) : unsetenv("TERM");
    environment.no_colour ? setenv("NO_COLOR", environment.no_colour->c_str(), 1)
                          : unsetenv("NO_COLOR");
    for (const auto& [name, value] : environment.more) setenv(name.c_str(), value.c_str(), 1);
    std::vector<const char*> argv = {"tavin", "--map"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    execv(TAVIN_BINARY, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  if (!terminal) close(out[1]);
  close(err[1]);
  Outcome run;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  bool ended = false;
  for (;;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int ready = poll(fds, 2, 5);
    char buffer[4096];
    bool got = false;
    for (int k = 0; k < 2 && ready > 0; ++k) {
      if (fds[k].revents == 0) continue;
      ssize_t count = read(fds[k].fd, buffer, sizeof buffer);
      if (count > 0) {
        (k == 0 ? run.output : run.errors).append(buffer, count);
        got = true;
      }
    }
    if (ended && !got) break;
    if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
    if (!ended && std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "tavin --map did not end within 20 s";
      break;
    }
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (terminal) {
    termios after = {};
    tcgetattr(slave, &after);
    run.settings_kept = after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
                        after.c_lflag == before.c_lflag &&
                        memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) == 0;
    close(slave);
  }
  close(out[0]);
  close(err[0]);
  return run;
}

// ---- The golden pictures ---------------------------------------------------------------

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(TAVIN_MAP_CASES))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public testing::TestWithParam<std::string> {
 protected:
  // The picture of this case's image, and checks of the run that made it.
  std::string Picture(bool terminal) {
    fs::path image = fs::path(TAVIN_MAP_CASES) / GetParam() / "image";
    Folder folder;
    fs::copy_file(image, folder.path / "DISK.TXT");
    Outcome run = RunMap(folder.path, {}, terminal, Environment{});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.settings_kept);
    EXPECT_EQ(ReadBytes(folder.path / "DISK.TXT"), ReadBytes(image)) << "the image was changed";
    return run.output;
  }

  void Compare(const std::string& file, const std::string& picture) {
    fs::path golden = fs::path(TAVIN_MAP_CASES) / GetParam() / file;
    if (std::getenv("TAVIN_UPDATE_MAPS")) WriteBytes(golden, picture);
    EXPECT_EQ(picture, ReadBytes(golden)) << golden;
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
  fs::path folder = fs::path(TAVIN_MAP_CASES) / GetParam();
  std::string colour = ReadBytes(folder / "colour");
  std::string plain = ReadBytes(folder / "plain");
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

INSTANTIATE_TEST_SUITE_P(Maps, Golden, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The sample case is the sample disk a new user starts on, which the README
// shows the map of.
TEST(SampleDisk, IsTheOneInExamples) {
  fs::path examples = fs::path(TAVIN_MAP_CASES) / ".." / ".." / "examples" / "DISK.TXT";
  EXPECT_EQ(ReadBytes(fs::path(TAVIN_MAP_CASES) / "sample-disk" / "image"), ReadBytes(examples));
}

// ---- When colour is written -------------------------------------------------------------

struct ColourCase {
  const char* what;
  bool terminal;
  Environment environment;
  bool colour;
};

TEST(ColourRule, OnlyOnATerminalThatWantsIt) {
  fs::path sample = fs::path(TAVIN_MAP_CASES) / "sample-disk";
  const std::string plain = ReadBytes(sample / "plain");
  const std::string colour = ReadBytes(sample / "colour");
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
    Folder folder;
    fs::copy_file(sample / "image", folder.path / "DISK.TXT");
    Outcome run = RunMap(folder.path, {}, c.terminal, c.environment);
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.output, c.colour ? colour : plain) << c.what;
  }
}

// ---- Images that cannot be read -----------------------------------------------------------

struct FailureCase {
  const char* what;
  std::vector<std::string> arguments;
  std::function<void(const fs::path&)> setup;
  std::string errors;
  int status;
};

TEST(Failures, MessageOnStandardErrorNothingOnStandardOutput) {
  auto nothing = [](const fs::path&) {};
  auto sample = [](const fs::path& folder) {
    fs::copy_file(fs::path(TAVIN_MAP_CASES) / "sample-disk" / "image", folder / "DISK.TXT");
  };
  const FailureCase cases[] = {
      {"a missing image", {"nosuch.txt"}, sample, "File \"NOSUCH.TXT\" not found\n", 1},
      {"no DISK.TXT", {}, nothing, "File \"DISK.TXT\" not found\n", 1},
      {"a directory",
       {"sub"},
       [](const fs::path& f) { fs::create_directory(f / "sub"); },
       "File \"SUB\" not found\n",
       1},
      {"a directory named DISK.TXT",
       {},
       [](const fs::path& f) { fs::create_directory(f / "disk.txt"); },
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
      Folder folder;
      c.setup(folder.path);
      Outcome run = RunMap(folder.path, c.arguments, terminal, Environment{});
      EXPECT_EQ(run.errors, c.errors) << c.what << (terminal ? " on a terminal" : "");
      EXPECT_EQ(run.output, "") << c.what << (terminal ? " on a terminal" : "");
      EXPECT_EQ(run.status, c.status) << c.what;
      EXPECT_TRUE(run.settings_kept) << c.what;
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

TEST(ImageNames, UpperCasedAndFoundAsLoadFindsThem) {
  const NameCase cases[] = {
      {"the default, found in lower case", "disk.txt", "", "Map of DISK.TXT\n"},
      {"a name in lower case", "Image", "image", "Map of IMAGE\n"},
      {"a path", "Sub/Disk.Txt", "sub/disk.txt", "Map of SUB/DISK.TXT\n"},
      {"Cyrillic, not upper-cased", "диск.txt", "диск.txt", "Map of диск.TXT\n"},
      {"a character code page 866 lacks is dropped", "disk.txt", "di\u20acsk.txt",
       "Map of DISK.TXT\n"},
      {"a byte that is no UTF-8 is code page 866", "disk\u0430.txt", "disk\xa0.txt",
       "Map of DISK\u0430.TXT\n"},
  };
  for (const NameCase& c : cases) {
    Folder folder;
    fs::create_directories((folder.path / c.file).parent_path());
    fs::copy_file(fs::path(TAVIN_MAP_CASES) / "sample-disk" / "image", folder.path / c.file);
    std::vector<std::string> arguments;
    if (!c.argument.empty()) arguments.push_back(c.argument);
    Outcome run = RunMap(folder.path, arguments, false, Environment{});
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.errors;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), c.title) << c.what;
  }
}

// ---- No heap --------------------------------------------------------------------------------

// With a counter of heap allocations preloaded (tests/faults/alloc_count.cpp),
// the map of a full disk on a terminal allocates nothing at all. Under
// AddressSanitizer the sanitizer owns malloc and there is nothing to count.
TEST(Heap, TheMapAllocatesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer owns malloc: nothing to count";
#else
  Folder folder;
  fs::copy_file(fs::path(TAVIN_MAP_CASES) / "full-disk" / "image", folder.path / "DISK.TXT");
  Environment environment;
  environment.more = {{"LD_PRELOAD", TAVIN_ALLOC_COUNT},
                      {"TAVIN_ALLOC_COUNT_FILE", (folder.path / "count").string()}};
  Outcome run = RunMap(folder.path, {}, true, environment);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, ReadBytes(fs::path(TAVIN_MAP_CASES) / "full-disk" / "colour"));
  EXPECT_EQ(ReadBytes(folder.path / "count"), "0");
#endif
}

}  // namespace
