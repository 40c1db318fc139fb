// What the host can do to a LOAD: things that are no image, odd images, and
// an image removed or swapped while Tavin runs.
//
// Each case runs the built tavin in a fresh folder holding DISK.TXT, changes
// the disk, meets the fault, and then saves to GOOD.TXT. Afterwards: the
// message is the one expected and the session went on (or ended quietly),
// GOOD.TXT holds exactly the disk it should (so the disk in memory survived),
// DISK.TXT and every other image are as they should be, and no temporary file
// is left behind.
#include <sys/mount.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "faults/saving.h"

namespace tavin {
namespace {

using namespace testing_support;

const std::string kNoDisk = "File \"DISK.TXT\" not found\n";
const std::string kWriteError = "Write error\n";

// ---- LOAD of what is no image, and of odd images ----------------------------------------

struct LoadCase {
  const char* what;
  std::string target;  // as typed after "load "
  std::function<void(const TempFolder&)> setup;
  std::string message;  // the line LOAD writes, if any
  std::string image;    // what the disk holds afterwards; empty: the sample, unchanged
};

std::string NotFound(const std::string& name) {
  return "File \"" + name + "\" not found\n";
}

std::vector<LoadCase> LoadCases() {
  auto nothing = [](const TempFolder&) {};
  std::string odd_bytes = std::string("\0\x01\x1b[31m\xff\xfe", 9) + "\x80\xc3(\xe2\x82";
  std::vector<std::string> odd = {odd_bytes.substr(0, 16), std::string("NUL\0NAME", 8)};
  return {
      {"a directory", "sub", [](const TempFolder& f) { mkdir((f / "SUB").c_str(), 0755); },
       NotFound("SUB"), ""},
      {"a FIFO with no writer", "fifo",
       [](const TempFolder& f) { mkfifo((f / "FIFO").c_str(), 0644); }, NotFound("FIFO"), ""},
      {"/dev/zero", "/dev/zero", nothing, NotFound("/DEV/ZERO"), ""},
      {"/dev/null", "/dev/null", nothing, NotFound("/DEV/NULL"), ""},
      {"a link to a directory", "linkdir",
       [](const TempFolder& f) {
         mkdir((f / "SUB").c_str(), 0755);
         MakeLink("SUB", f / "LINKDIR");
       },
       NotFound("LINKDIR"), ""},
      {"a dangling link", "dangling", [](const TempFolder& f) { MakeLink("GONE", f / "DANGLING"); },
       NotFound("DANGLING"), ""},
      {"a file that fails to read after it opened (/proc/self/mem)", "/proc/self/mem", nothing,
       "Read error\n", ""},
      {"a file no one may read: root still reads it", "secret.txt",
       [](const TempFolder& f) {
         WriteHostFile(f / "SECRET.TXT", Image({"SECRET  0000----"}));
         chmod((f / "SECRET.TXT").c_str(), 0);
       },
       geteuid() == 0 ? "" : NotFound("SECRET.TXT"),
       geteuid() == 0 ? Image({"SECRET  0000----"}) : ""},
      {"several megabytes on one line", "long.txt",
       [](const TempFolder& f) {
         WriteHostFile(f / "LONG.TXT", std::string(5 << 20, 'x') + "\r\n");
       },
       "", Image({std::string(16, 'x')})},
      {"100,000 lines", "many.txt",
       [](const TempFolder& f) {
         std::string bytes;
         for (int i = 0; i < 100000; ++i) bytes += "LINE " + std::to_string(i) + "\r\n";
         WriteHostFile(f / "MANY.TXT", bytes);
       },
       "",
       [] {
         std::vector<std::string> s;
         for (int i = 0; i < 112; ++i) s.push_back("LINE " + std::to_string(i));
         return Image(s);
       }()},
      {"NUL bytes, escapes and invalid UTF-8", "odd.txt",
       [odd](const TempFolder& f) { WriteHostFile(f / "ODD.TXT", Image(odd)); }, "", Image(odd)},
  };
}

TEST(LoadFaults, WhatIsNoImageIsNotFoundAndOddImagesLoadByTheRules) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    c.setup(folder);
    auto started = Clock::now();
    Result run = RunTavin(folder.path, "load " + c.target + "\ndir\nsave good.txt\n");
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(run.exited(0)) << run.status;
    EXPECT_NE(run.output.find("TAVIN>load " + c.target + "\n" + c.message + "\nTAVIN>dir\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadHostFile(folder / "GOOD.TXT"), c.image.empty() ? SampleImage() : c.image);
    EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
  }
}

// Whatever an image holds, the screen gets characters, never the image's
// control bytes: no escape sequence reaches the terminal.
TEST(LoadFaults, ImageBytesNeverReachTheScreenRaw) {
  TempFolder folder;
  std::string name = std::string("\x1b[2J\x0e\0\x7f\x01", 8);
  std::vector<std::string> sectors = {name + "0500----", "SHOW    1600----"};
  sectors.resize(16, std::string(16, '@'));
  sectors.push_back("\x1b]0;x\x07@@@@@@@@@@");  // cluster 0: a terminal title sequence
  WriteHostFile(folder / "DISK.TXT", Image(sectors));
  Result run = RunTavin(folder.path, "dir\nxdir\ntype show\n");
  EXPECT_TRUE(run.exited(0));
  for (char raw : {'\x1b', '\x0e', '\x7f', '\x01', '\0'})
    EXPECT_EQ(run.output.find(raw), std::string::npos) << static_cast<int>(raw) << run.output;
  EXPECT_NE(run.output.find("\n←[2J♫ ⌂☺\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("TAVIN>type show\n←]0;x\x07@@@@@@@@@@\n"), std::string::npos);
}

// Tavin run on pipes in a folder, typed to and read a step at a time.
struct PipedTavin {
  pid_t pid = -1;
  int to = -1;    // its standard input
  int from = -1;  // its standard output
  std::string output;

  void Start(const std::string& folder) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid = fork();
    if (pid == 0) {
      if (dup2(in[0], 0) != 0 || dup2(out[1], 1) != 1 || chdir(folder.c_str()) != 0) _exit(126);
      execl(TAVIN_BINARY, TAVIN_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to = in[1];
    from = out[0];
  }

  // Reads until `wanted` has been written; false when it never is.
  bool ReadUntil(const std::string& wanted) {
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      if (output.find(wanted) != std::string::npos) return true;
      char buffer[4096];
      pollfd p = {from, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0) return false;
        output.append(buffer, n);
      }
    }
    return false;
  }

  // Ends its input and waits for its end: its wait status.
  int Finish() {
    close(to);
    int status = -1;
    waitpid(pid, &status, 0);
    close(from);
    return status;
  }
};

// The image, or the whole folder, is removed while tavin runs: LOAD then
// finds nothing and keeps the disk; SAVE makes the image again, or, with no
// folder left, reports "Write error" and keeps the disk for a SAVE elsewhere.
TEST(LoadFaults, AnImageOrItsFolderRemovedWhileTavinRuns) {
  for (bool whole_folder : {false, true}) {
    SCOPED_TRACE(whole_folder ? "the folder removed" : "the image removed");
    TempFolder folder, elsewhere;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    PipedTavin tavin;
    ASSERT_NO_FATAL_FAILURE(tavin.Start(folder.path));
    ASSERT_TRUE(tavin.ReadUntil("TAVIN>"));
    if (whole_folder)
      ASSERT_EQ(std::system(("rm -rf '" + folder.path + "'").c_str()), 0);
    else
      ASSERT_EQ(unlink((folder / "DISK.TXT").c_str()), 0);
    std::string script = "load disk.txt\nsave disk.txt\nsave " + (elsewhere / "good.txt") + "\n\n";
    ASSERT_EQ(write(tavin.to, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    EXPECT_TRUE(tavin.ReadUntil("TAVIN>\n\n"));
    int status = tavin.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(tavin.output.find("load disk.txt\n" + kNoDisk + "\nTAVIN>save disk.txt\n" +
                                (whole_folder ? kWriteError : "") + "\nTAVIN>save "),
              std::string::npos)
        << tavin.output;
    EXPECT_EQ(ReadHostFile(elsewhere / "GOOD.TXT"), SampleImage());
    if (!whole_folder) {
      EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
    }
  }
}

// Makes A.TXT in `folder` one image (FIRST), another (SECOND), a FIFO, a
// directory and nothing, in turn and by rename, until `stop`; counts `swaps`.
void SwapUntilStopped(const TempFolder& folder, const std::atomic<bool>& stop,
                      std::atomic<int>& swaps) {
  std::string name = folder / "A.TXT", spare = folder / "SPARE";
  for (int k = 0; !stop; ++k) {
    rmdir(name.c_str());
    switch (k % 5) {
      case 0:
        link((folder / "FIRST").c_str(), spare.c_str());
        break;
      case 1:
        link((folder / "SECOND").c_str(), spare.c_str());
        break;
      case 2:
        mkfifo(spare.c_str(), 0644);
        break;
      case 3:
        unlink(name.c_str());
        mkdir(spare.c_str(), 0755);
        break;
      case 4:
        unlink(name.c_str());
        continue;
    }
    rename(spare.c_str(), name.c_str());
    ++swaps;
  }
}

// While tavin loads A.TXT again and again, the test keeps swapping what that
// name is: one image, another, nothing, a FIFO, a directory. Every LOAD gets
// one whole image or reports it not found and keeps the disk; none hangs.
TEST(LoadFaults, AnImageSwappedUnderRepeatedLoadsIsWholeOrNotFound) {
  TempFolder folder;
  std::string first = SampleImage();
  std::string second = Image({"OTHER   0100----", "SECOND  0101----"});
  WriteHostFile(folder / "DISK.TXT", first);
  WriteHostFile(folder / "FIRST", first);
  WriteHostFile(folder / "SECOND", second);
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] { SwapUntilStopped(folder, stop, swaps); });
  while (swaps < 20) std::this_thread::yield();  // under way before tavin starts
  std::string script;
  // Listings between the loads give the swapper time to change the name.
  const int kLoads = 1000;
  for (int i = 0; i < kLoads; ++i) script += "load a.txt\ndir\nxdir\nxdir\nxdir\nxdir\n";
  Result run = RunTavin(folder.path, script);
  stop = true;
  swapper.join();
  EXPECT_TRUE(run.exited(0)) << run.status;
  // After each LOAD: nothing, "not found", or "Read error"; then the listing
  // of one image or the other.
  const std::string listings[] = {"A       \nB       \n", "OTHER   \nSECOND  \n"};
  size_t at = 0;
  int whole = 0, missing = 0;
  for (int i = 0; i < kLoads; ++i) {
    size_t load = run.output.find("TAVIN>load a.txt\n", at);
    size_t dir = run.output.find("TAVIN>dir\n", load);
    size_t next = run.output.find("TAVIN>", dir + 1);
    ASSERT_NE(next, std::string::npos) << i;
    std::string said = run.output.substr(load + 17, dir - load - 17);
    std::string listed = run.output.substr(dir + 10, next - dir - 10);
    EXPECT_TRUE(said == "\n" || said == NotFound("A.TXT") + "\n") << said;
    EXPECT_TRUE(listed == listings[0] + "\n" || listed == listings[1] + "\n") << listed;
    (said == "\n" ? whole : missing)++;
    at = next;
  }
  EXPECT_EQ(whole + missing, kLoads);
  std::printf("%d loads: %d whole, %d not found, over %d swaps\n", kLoads, whole, missing,
              swaps.load());
  RecordProperty("loads_whole", whole);
  RecordProperty("loads_not_found", missing);
  RecordProperty("swaps", swaps.load());
}

}  // namespace
}  // namespace tavin
