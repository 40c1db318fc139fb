// What the host can do to Tavin's standard streams and typed input: NUL
// bytes and broken UTF-8 typed, long lines across many output buffers, and
// streams that are closed, odd, failing or non-blocking.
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

// ---- Typed input with NUL bytes and broken UTF-8 -----------------------------------------

TEST(TypedInput, NulBytesAreIgnoredAndBytesThatAreNoUtf8AreTakenAsTheyAre) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  // NUL is an ignored control byte; 0xFF and a cut 0xC3 are no UTF-8 and are
  // taken as code page 866 bytes; "ж" is decoded to its byte 0xA6.
  std::string typed = std::string("create x\0y\n", 11) + std::string("a\0b\xff\xc3(ж\xe2\x82", 11) +
                      "\nsave good.txt\ntype xy\n";
  Result run = RunTavin(folder.path, typed);
  EXPECT_TRUE(run.exited(0));
  std::string image = ReadHostFile(folder / "GOOD.TXT");
  std::string text = std::string("ab\xff\xc3(\xa6\xe2\x82", 8);
  EXPECT_NE(image.find("XY      08"), std::string::npos) << image;
  EXPECT_NE(image.find(text + "@@@@@@@@\r\n"), std::string::npos);
  // TYPE shows each byte as its character: a no-break space, ├, (, ж, т, В.
  EXPECT_NE(run.output.find("TAVIN>type xy\nab\u00a0├(жтВ\n"), std::string::npos) << run.output;
}

TEST(TypedInput, LinesOfEveryLengthComeOutWholeAcrossManyBuffersOfOutput) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  // 3,000 lines of 1 to 126 letters: their echoes, short and long, meet the
  // end of the output buffer at every place.
  std::string typed, want;
  for (int k = 0; k < 3000; ++k) {
    std::string line(1 + k % 126, static_cast<char>('a' + k % 26));
    std::string upper(line.size(), static_cast<char>('A' + k % 26));
    typed += line + "\n";
    want += "TAVIN>" + line + "\ninvalid command " + upper + "\n\n";
  }
  Result run = RunTavin(folder.path, typed + "\n");
  EXPECT_TRUE(run.exited(0));
  EXPECT_GT(want.size(), 4u * 65536);
  EXPECT_TRUE(run.output == want + "TAVIN>\n\n") << "output of " << run.output.size() << " bytes";
}

// ---- Standard streams ------------------------------------------------------------------

TEST(StandardStreams, ClosedOrOddStreamsEndQuietlyAndKeepTheImages) {
  struct StreamCase {
    const char* what;
    bool with_script;  // standard input still brings the script
    std::function<bool()> place;
  };
  auto reopen = [](int fd, const char* path, int flags) {
    int opened = open(path, flags);
    return opened >= 0 && dup2(opened, fd) == fd && close(opened) == 0;
  };
  const StreamCase cases[] = {
      {"standard input closed", false, [] { return close(0) == 0; }},
      {"standard input /dev/null", false, [=] { return reopen(0, "/dev/null", O_RDONLY); }},
      {"standard input a folder", false, [=] { return reopen(0, ".", O_RDONLY); }},
      {"standard output closed", true, [] { return close(1) == 0; }},
      {"standard output a pipe nobody reads", true,
       [] {
         int p[2];
         return pipe(p) == 0 && close(p[0]) == 0 && dup2(p[1], 1) == 1;
       }},
      {"both closed", false, [] { return close(0) == 0 && close(1) == 0; }},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    // The screen of the xdirs outgrows the console's buffer: where output is
    // gone, tavin ends quietly there, after the first SAVE and before the second.
    std::string script = kChange + "save disk.txt\n";
    for (int i = 0; i < 1000; ++i) script += "xdir\n";
    script += "save good.txt\n";
    Result run = RunTavin(folder.path, script, c.place);
    EXPECT_TRUE(run.exited(0)) << run.status;
    EXPECT_EQ(run.errors, "");
    if (c.with_script) {
      EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), ChangedImage());
      EXPECT_FALSE(Exists(folder / "GOOD.TXT"));
    } else {
      EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
      EXPECT_FALSE(Exists(folder / "GOOD.TXT"));
    }
    if (std::string(c.what).find("input") != std::string::npos) {
      EXPECT_EQ(run.output, "TAVIN>\n\n");
    }
    EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
  }
}

// Standard output made /dev/full, where every write fails.
bool OutputToDevFull() {
  int opened = open("/dev/full", O_WRONLY);
  return opened >= 0 && dup2(opened, 1) == 1;
}

// Standard output that fails otherwise than by going away: the session runs
// to its end unseen, its SAVEs all happen, and then one line on standard
// error tells why, with status 1, as the core utilities do. (A reader that
// went away is a quiet end: the cases above.)
TEST(StandardStreams, FailingOutputIsReportedOnceTheSessionHasRun) {
  struct FailingCase {
    const char* what;
    int xdirs;  // enough to outgrow the console's buffer, or none
    std::function<bool()> place;
    std::string said;
  };
  auto to_file = [](const char* path, rlim_t limit) {
    return [path, limit] {
      int opened = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      rlimit small = {limit, limit};
      return opened >= 0 && dup2(opened, 1) == 1 && setrlimit(RLIMIT_FSIZE, &small) == 0;
    };
  };
  const FailingCase cases[] = {
      {"/dev/full, failing part way", 2000, OutputToDevFull,
       "tavin: standard output: No space left on device\n"},
      {"/dev/full, failing at the last flush", 0, OutputToDevFull,
       "tavin: standard output: No space left on device\n"},
      // The limit leaves room for the images, not for the screen of the xdirs.
      {"a file over the file size limit", 2000, to_file("SCREEN", 100000),
       "tavin: standard output: File too large\n"},
  };
  for (const FailingCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    std::string script = kChange + "save disk.txt\n";
    for (int i = 0; i < c.xdirs; ++i) script += "xdir\n";
    script += "save good.txt\n";
    Result run = RunTavin(folder.path, script, c.place);
    EXPECT_TRUE(run.exited(1)) << run.status;
    EXPECT_EQ(run.errors, c.said);
    EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), ChangedImage());
    EXPECT_EQ(ReadHostFile(folder / "GOOD.TXT"), ChangedImage()) << "the session did not run on";
    EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
    if (Exists(folder / "SCREEN")) {
      std::string screen = ReadHostFile(folder / "SCREEN");
      EXPECT_EQ(screen.compare(0, 15, "TAVIN>create n\n"), 0);
      EXPECT_LE(screen.size(), 100000u);
    }
  }
}

// Standard streams left non-blocking by whoever opened them: reads and
// writes then fail with EAGAIN instead of waiting, and tavin must wait itself.
TEST(StandardStreams, NonBlockingPipesLoseNothing) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  std::string script;
  for (int i = 0; i < 3000; ++i) script += "xdir\n";  // far more than a pipe holds
  script += "save good.txt\n";
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  std::thread writer([&] {
    // Slowly, so that tavin finds its input empty again and again.
    for (size_t at = 0; at < script.size(); at += 4096) {
      std::string part = script.substr(at, 4096);
      if (write(in[1], part.data(), part.size()) < 0) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(in[1]);
  });
  Result run = RunTavin(folder.path, "", [&] {
    return dup2(in[0], 0) == 0 && fcntl(0, F_SETFL, O_NONBLOCK) == 0 &&
           fcntl(1, F_SETFL, O_NONBLOCK) == 0;
  });
  writer.join();
  close(in[0]);
  EXPECT_TRUE(run.exited(0)) << run.status;
  EXPECT_EQ(Count(run.output, "TAVIN>xdir\n  Имя    Байт Кластеры\nA          5   0  -  -\n"),
            3000u);
  EXPECT_EQ(ReadHostFile(folder / "GOOD.TXT"), SampleImage());
}

// Standard output a closed pipe while tavin waits for a line that never
// comes: it ends at once, quietly, rather than wait.
TEST(StandardStreams, AClosedOutputEndsTavinBeforeItWaitsForInput) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  Result run = RunTavin(folder.path, "", [&] {
    int p[2];
    return pipe(p) == 0 && close(p[0]) == 0 && dup2(p[1], 1) == 1 && dup2(in[0], 0) == 0;
  });
  close(in[0]);
  close(in[1]);
  EXPECT_TRUE(run.exited(0)) << run.status;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
}

}  // namespace
}  // namespace tavin
