// What the host can do to Tavin: SAVE and LOAD aimed at things that are no
// plain image file, a disk that fills up, images that are huge, odd or gone,
// and standard streams that are closed or go nowhere.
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
const std::string kVersion = "TAVIN - a model of a tiny text disk\nVersion - 27.08.04\n";

TEST(Sample, ChangedImageDiffersFromTheSample) {
  EXPECT_NE(ChangedImage().find("N       1303----\r\n"), std::string::npos) << ChangedImage();
  EXPECT_NE(ChangedImage(), SampleImage());
}

// ---- SAVE to what is no plain image file -----------------------------------------------

struct SaveCase {
  const char* what;
  std::string target;                            // as typed after "save "
  std::function<void(const TempFolder&)> setup;  // before tavin starts
  bool fails;                                    // "Write error"
  std::function<void(const TempFolder&)> check;  // the target afterwards
  bool disk_txt_changes = false;                 // the case saves over DISK.TXT itself
};

void MakeLink(const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

void ExpectLink(const std::string& link, const std::string& target) {
  char got[4096];
  ssize_t n = readlink(link.c_str(), got, sizeof got);
  ASSERT_GT(n, 0) << link << " is no longer a link";
  EXPECT_EQ(std::string(got, n), target);
}

std::vector<SaveCase> SaveCases() {
  bool root = geteuid() == 0;
  auto nothing = [](const TempFolder&) {};
  return {
      {"a directory", "directory",
       [](const TempFolder& f) {
         mkdir((f / "DIRECTORY").c_str(), 0755);
         WriteHostFile(f / "DIRECTORY/INSIDE", "kept");
       },
       true,
       [](const TempFolder& f) {
         EXPECT_EQ(Listing(f / "DIRECTORY"), std::vector<std::string>{"INSIDE"});
         EXPECT_EQ(ReadHostFile(f / "DIRECTORY/INSIDE"), "kept");
       }},
      {"a folder that does not exist", "nosuch/image.txt", nothing, true,
       [](const TempFolder& f) { EXPECT_FALSE(Exists(f / "NOSUCH")); }},
      {"a folder that cannot be written (/proc)", "/proc/tavin-image.txt", nothing, true,
       [](const TempFolder&) { EXPECT_FALSE(Exists("/proc/TAVIN-IMAGE.TXT")); }},
      {"the current folder", ".", nothing, true, nothing},
      {"the root folder", "/", nothing, true, nothing},
      {"a trailing slash", "disk.txt/", nothing, true, nothing},
      {"a name longer than the host allows", std::string(100 * 3, '\0'), nothing, true, nothing},
      {"/dev/full", "/dev/full", nothing, true, nothing},
      {"/dev/null", "/dev/null", nothing, false, nothing},
      {"/dev/zero", "/dev/zero", nothing, false, nothing},
      {"a FIFO that nobody reads", "fifo",
       [](const TempFolder& f) { ASSERT_EQ(mkfifo((f / "FIFO").c_str(), 0644), 0); }, true,
       [](const TempFolder& f) {
         struct stat info;
         ASSERT_EQ(lstat((f / "FIFO").c_str(), &info), 0);
         EXPECT_TRUE(S_ISFIFO(info.st_mode));
       }},
      {"a link: the file it names is replaced, the link kept", "link",
       [](const TempFolder& f) {
         mkdir((f / "SUB").c_str(), 0755);
         WriteHostFile(f / "SUB/REAL.TXT", "old");
         MakeLink("SUB/REAL.TXT", f / "LINK");
       },
       false,
       [](const TempFolder& f) {
         ExpectLink(f / "LINK", "SUB/REAL.TXT");
         EXPECT_EQ(ReadHostFile(f / "SUB/REAL.TXT"), ChangedImage());
       }},
      {"a link to a link in another folder", "first",
       [](const TempFolder& f) {
         mkdir((f / "SUB").c_str(), 0755);
         WriteHostFile(f / "SUB/REAL.TXT", "old");
         MakeLink("REAL.TXT", f / "SUB/SECOND");
         MakeLink(f / "SUB/SECOND", f / "FIRST");
       },
       false,
       [](const TempFolder& f) {
         ExpectLink(f / "FIRST", f / "SUB/SECOND");
         ExpectLink(f / "SUB/SECOND", "REAL.TXT");
         EXPECT_EQ(ReadHostFile(f / "SUB/REAL.TXT"), ChangedImage());
       }},
      {"a dangling link: the file it names is made", "dangling",
       [](const TempFolder& f) { MakeLink("MADE.TXT", f / "DANGLING"); }, false,
       [](const TempFolder& f) {
         ExpectLink(f / "DANGLING", "MADE.TXT");
         EXPECT_EQ(ReadHostFile(f / "MADE.TXT"), ChangedImage());
       }},
      {"a loop of links", "loop1",
       [](const TempFolder& f) {
         MakeLink("LOOP2", f / "LOOP1");
         MakeLink("LOOP1", f / "LOOP2");
       },
       true, [](const TempFolder& f) { ExpectLink(f / "LOOP1", "LOOP2"); }},
      {"a link to a directory", "linkdir",
       [](const TempFolder& f) {
         mkdir((f / "SUB").c_str(), 0755);
         MakeLink("SUB", f / "LINKDIR");
       },
       true, [](const TempFolder& f) { EXPECT_TRUE(Listing(f / "SUB").empty()); }},
      {"a link to /dev/null", "tonull",
       [](const TempFolder& f) { MakeLink("/dev/null", f / "TONULL"); }, false,
       [](const TempFolder& f) { ExpectLink(f / "TONULL", "/dev/null"); }},
      {root ? "a read-only file: root replaces it, and it stays read-only"
            : "a read-only file is refused",
       "readonly.txt",
       [](const TempFolder& f) {
         WriteHostFile(f / "READONLY.TXT", "old");
         chmod((f / "READONLY.TXT").c_str(), 0444);
       },
       !root,
       [root](const TempFolder& f) {
         EXPECT_EQ(ReadHostFile(f / "READONLY.TXT"), root ? ChangedImage() : "old");
         struct stat info;
         ASSERT_EQ(stat((f / "READONLY.TXT").c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 07777, 0444u);
       }},
      {"a hard link: both names get the image, and stay one file", "disk.txt",
       [](const TempFolder& f) {
         ASSERT_EQ(link((f / "DISK.TXT").c_str(), (f / "HARD.TXT").c_str()), 0);
       },
       false,
       [](const TempFolder& f) {
         EXPECT_EQ(ReadHostFile(f / "DISK.TXT"), ChangedImage());
         EXPECT_EQ(ReadHostFile(f / "HARD.TXT"), ChangedImage());
         struct stat disk_txt, hard_txt;
         ASSERT_EQ(stat((f / "DISK.TXT").c_str(), &disk_txt), 0);
         ASSERT_EQ(stat((f / "HARD.TXT").c_str(), &hard_txt), 0);
         EXPECT_EQ(disk_txt.st_ino, hard_txt.st_ino);
         EXPECT_EQ(disk_txt.st_nlink, 2u);
       },
       true},
  };
}

// The typed name of the "longer than the host allows" case: 100 box-drawing
// characters, three bytes each in a host name.
std::string Typed(const std::string& target) {
  if (target.empty() || target[0] != '\0') return target;
  std::string name;
  for (int i = 0; i < 100; ++i) name += "░";
  return name;
}

TEST(SaveFaults, EachTargetFailsOrSucceedsAndTheDiskSurvives) {
  for (const SaveCase& c : SaveCases()) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    c.setup(folder);
    std::string typed = Typed(c.target);
    Result run = RunTavin(folder.path, kChange + "save " + typed + "\nver\nsave good.txt\n");
    EXPECT_TRUE(run.exited(0)) << run.status;
    EXPECT_EQ(run.errors, "");
    std::string expected = "TAVIN>save " + typed + "\n" + (c.fails ? kWriteError : "") +
                           "\nTAVIN>ver\n" + kVersion + "\nTAVIN>save good.txt\n\n";
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    EXPECT_EQ(ReadHostFile(folder / "GOOD.TXT"), ChangedImage()) << "the disk in memory changed";
    if (!c.disk_txt_changes) {
      EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
    }
    c.check(folder);
    EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
  }
}

// A FIFO that someone reads is written in place: the reader gets the image.
TEST(SaveFaults, AFifoWithAReaderGetsTheImage) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  ASSERT_EQ(mkfifo((folder / "FIFO").c_str(), 0644), 0);
  int reader = open((folder / "FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Result run = RunTavin(folder.path, kChange + "save fifo\nsave good.txt\n");
  std::string got;
  Drain(reader, got);
  close(reader);
  EXPECT_NE(run.output.find("TAVIN>save fifo\n\nTAVIN>"), std::string::npos) << run.output;
  EXPECT_EQ(got, ChangedImage());
  EXPECT_EQ(ReadHostFile(folder / "GOOD.TXT"), ChangedImage());
}

// /dev/stdout names standard output through links the kernel makes (to
// "pipe:[...]" here): it is written in place like any other pipe, after the
// screen so far, though all the input is there at once and the console would
// otherwise write its buffered screen only at the end.
TEST(SaveFaults, StandardOutputAsATargetGetsTheImageInOrder) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  Result run = RunTavin(folder.path, kChange + "ver\nsave /dev/stdout\nver\n\n");
  EXPECT_TRUE(run.exited(0));
  std::string before = "TAVIN>create n\nВведите текст файла:\nnew file text\n\nTAVIN>ver\n" +
                       kVersion + "\nTAVIN>save /dev/stdout\n";
  EXPECT_EQ(run.output, before + ChangedImage() + "\nTAVIN>ver\n" + kVersion + "\nTAVIN>\n\n");
  EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
}

// ---- A disk that fills up part way through a SAVE ----------------------------------------

// RLIMIT_FSIZE stops the temporary file part way, as a full disk would; tavin
// ignores SIGXFSZ itself, so the child leaves it as it comes.
TEST(SaveFaults, AFileSizeLimitPartWayKeepsTheOldImageAndTheDisk) {
  for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{1000}, rlim_t{ChangedImage().size() - 1}}) {
    SCOPED_TRACE(limit);
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    // The disk in memory is checked by saving it where no limit applies: into
    // a FIFO the test reads.
    ASSERT_EQ(mkfifo((folder / "FIFO").c_str(), 0644), 0);
    int reader = open((folder / "FIFO").c_str(), O_RDONLY | O_NONBLOCK);
    Result run =
        RunTavin(folder.path, kChange + "save disk.txt\nsave other.txt\nver\nsave fifo\n", [limit] {
          rlimit small = {limit, limit};
          return setrlimit(RLIMIT_FSIZE, &small) == 0;
        });
    std::string got;
    Drain(reader, got);
    close(reader);
    EXPECT_TRUE(run.exited(0)) << run.status;
    EXPECT_EQ(Count(run.output, kWriteError), 2u) << run.output;
    EXPECT_NE(run.output.find(kVersion), std::string::npos);
    EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
    EXPECT_FALSE(Exists(folder / "OTHER.TXT"));
    EXPECT_EQ(got, ChangedImage());
    EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
  }
}

// A real full disk: a tmpfs of 12 KiB holding the old image and a filler. Its
// files vanish with the namespace, so the disk in memory is saved to the
// folder above and the child copies out what else the test checks.
TEST(SaveFaults, AFullFileSystemKeepsTheOldImageAndTheDisk) {
  TempFolder folder;
  std::string disk = folder / "disk";
  mkdir(disk.c_str(), 0755);
  int status = 0;
  bool ran = InPrivateMounts(
      [&] {
        if (mount("tavin", disk.c_str(), "tmpfs", 0, "size=12k") != 0) return 77;
        WriteHostFile(disk + "/DISK.TXT", SampleImage());
        // Fill the rest: a tmpfs gives whole pages, so the new image finds none.
        std::string filler(4096, 'f');
        int fd = open((disk + "/FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
        while (write(fd, filler.data(), filler.size()) > 0) {
        }
        close(fd);
        Result run = RunTavin(disk, kChange + "save disk.txt\nver\nsave ../good.txt\n");
        WriteHostFile(folder / "output", run.output);
        WriteHostFile(folder / "DISK.AFTER", ReadHostFile(disk + "/DISK.TXT"));
        std::string names;
        for (const std::string& name : Listing(disk)) names += name + "\n";
        WriteHostFile(folder / "listing", names);
        return run.exited(0) ? 0 : 1;
      },
      &status);
  if (!ran) GTEST_SKIP() << "no mount namespace for a small file system here";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string output = ReadHostFile(folder / "output");
  EXPECT_NE(output.find("save disk.txt\n" + kWriteError), std::string::npos) << output;
  EXPECT_NE(output.find(kVersion), std::string::npos);
  EXPECT_EQ(ReadHostFile(folder / "GOOD.TXT"), ChangedImage()) << "the disk in memory";
  EXPECT_EQ(ReadHostFile(folder / "DISK.AFTER"), SampleImage());
  EXPECT_EQ(ReadHostFile(folder / "listing"), "DISK.TXT\nFILLER\n");
}

// A folder on a read-only mount refuses even root.
TEST(SaveFaults, AReadOnlyFolderRefusesEvenRoot) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  int status = 0;
  bool ran = InPrivateMounts(
      [&] {
        if (mount(folder.path.c_str(), folder.path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, folder.path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                  nullptr) != 0)
          return 77;
        Result run = RunTavin(folder.path, kChange + "save disk.txt\nsave new.txt\nver\n");
        return run.exited(0) && Count(run.output, kWriteError) == 2 &&
                       run.output.find(kVersion) != std::string::npos
                   ? 0
                   : 1;
      },
      &status);
  if (!ran) GTEST_SKIP() << "no mount namespace for a read-only mount here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
  EXPECT_EQ(Listing(folder.path), std::vector<std::string>{"DISK.TXT"});
}

// What root may do is no test of a read-only file: as an ordinary user, SAVE
// over a file that may not be written is refused and the file kept.
TEST(SaveFaults, AReadOnlyFileIsRefusedToAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an ordinary user";
  TempFolder folder;
  chmod(folder.path.c_str(), 0777);
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  chmod((folder / "DISK.TXT").c_str(), 0444);
  Result run = RunTavin(
      folder.path, kChange + "save disk.txt\nsave good.txt\n",
      [] { return BecomeUser(65534, 65534); }, {}, BinaryForUser(65534, 65534));
  EXPECT_TRUE(run.exited(0)) << run.status;
  EXPECT_NE(run.output.find("save disk.txt\n" + kWriteError), std::string::npos) << run.output;
  EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
  EXPECT_EQ(ReadHostFile(folder / "GOOD.TXT"), ChangedImage());
  EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
}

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

// The image, or the whole folder, is removed while tavin runs: LOAD then
// finds nothing and keeps the disk; SAVE makes the image again, or, with no
// folder left, reports "Write error" and keeps the disk for a SAVE elsewhere.
TEST(LoadFaults, AnImageOrItsFolderRemovedWhileTavinRuns) {
  for (bool whole_folder : {false, true}) {
    SCOPED_TRACE(whole_folder ? "the folder removed" : "the image removed");
    TempFolder folder, elsewhere;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
      if (dup2(in[0], 0) != 0 || dup2(out[1], 1) != 1 || chdir(folder.path.c_str()) != 0)
        _exit(126);
      execl(TAVIN_BINARY, TAVIN_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::string output;
    auto read_until = [&](const std::string& wanted) {
      for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
        if (output.find(wanted) != std::string::npos) return true;
        char buffer[4096];
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
          ssize_t n = read(out[0], buffer, sizeof buffer);
          if (n <= 0) return false;
          output.append(buffer, n);
        }
      }
      return false;
    };
    ASSERT_TRUE(read_until("TAVIN>"));
    if (whole_folder)
      ASSERT_EQ(std::system(("rm -rf '" + folder.path + "'").c_str()), 0);
    else
      ASSERT_EQ(unlink((folder / "DISK.TXT").c_str()), 0);
    std::string script = "load disk.txt\nsave disk.txt\nsave " + (elsewhere / "good.txt") + "\n\n";
    ASSERT_EQ(write(in[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(in[1]);
    EXPECT_TRUE(read_until("TAVIN>\n\n"));
    int status;
    waitpid(pid, &status, 0);
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(output.find("load disk.txt\n" + kNoDisk + "\nTAVIN>save disk.txt\n" +
                          (whole_folder ? kWriteError : "") + "\nTAVIN>save "),
              std::string::npos)
        << output;
    EXPECT_EQ(ReadHostFile(elsewhere / "GOOD.TXT"), SampleImage());
    if (!whole_folder) {
      EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
    }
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
  std::thread swapper([&] {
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
  });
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
      {"/dev/full, failing part way", 2000,
       [] {
         int opened = open("/dev/full", O_WRONLY);
         return opened >= 0 && dup2(opened, 1) == 1;
       },
       "tavin: standard output: No space left on device\n"},
      {"/dev/full, failing at the last flush", 0,
       [] {
         int opened = open("/dev/full", O_WRONLY);
         return opened >= 0 && dup2(opened, 1) == 1;
       },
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
