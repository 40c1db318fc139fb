// What the host can do to a SAVE: aimed at things that are no plain image
// file (folders, devices, FIFOs, links, read-only and linked files), and a
// disk or a file size limit that fills up part way.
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

// Targets that are no image file: folders, names the host refuses, devices,
// a FIFO.
std::vector<SaveCase> SaveCasesOfNoFile() {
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
  };
}

// Links, which SAVE follows and keeps.
std::vector<SaveCase> SaveCasesOfLinks() {
  return {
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
  };
}

// Files SAVE must keep what they are: read-only, and linked twice.
std::vector<SaveCase> SaveCasesOfFiles() {
  bool root = geteuid() == 0;
  return {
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

std::vector<SaveCase> SaveCases() {
  std::vector<SaveCase> cases = SaveCasesOfNoFile();
  for (SaveCase& c : SaveCasesOfLinks()) cases.push_back(std::move(c));
  for (SaveCase& c : SaveCasesOfFiles()) cases.push_back(std::move(c));
  return cases;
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

}  // namespace
}  // namespace tavin
