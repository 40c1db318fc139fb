// The image file as SAVE writes it: one CR LF line a sector, the old image's
// permissions and links kept, no temporary file left, and a failure that
// keeps the old image and the disk.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "disk/disk.h"
#include "support/capture.h"
#include "support/images.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::kFreeSector;
using testing_support::ListedAsTheFolderListsThem;
using testing_support::Listing;
using testing_support::ReadHostFile;
using testing_support::S;
using testing_support::T;
using testing_support::TempFolder;
using testing_support::WriteHostFile;

void ClearDisk() {
  simulated_disk = Disk{};
}

void FillDisk() {
  for (int n = 0; n < kSectorCount; ++n)
    simulated_disk.sectors[n] = Fit<16>(T("S" + std::to_string(n)));
}

TEST(ImageWriting, WritesOneCrLfLinePerSectorAndRoundTrips) {
  TempFolder folder;
  ClearDisk();
  SaveDisk(T(folder / "EMPTY.TXT"));
  std::string empty;
  for (int n = 0; n < kSectorCount; ++n) empty += "\r\n";
  EXPECT_EQ(ReadHostFile(folder / "EMPTY.TXT"), empty);

  FillDisk();
  simulated_disk.sectors[7] = Fit<16>(T(std::string("A\nB\0\x80", 5)));
  simulated_disk.sectors[9] = SectorText{};
  SaveDisk(T(folder / "FULL.TXT"));
  std::string saved = ReadHostFile(folder / "FULL.TXT");
  Disk written = simulated_disk;
  ClearDisk();
  LoadDisk(T(folder / "FULL.TXT"));
  for (int n = 0; n < kSectorCount; ++n)
    EXPECT_TRUE(Equal(simulated_disk.sectors[n], written.sectors[n]));
  SaveDisk(T(folder / "AGAIN.TXT"));
  EXPECT_EQ(ReadHostFile(folder / "AGAIN.TXT"), saved);
}

TEST(ImageWriting, KeepsPermissionsFollowsLinksAndLeavesNoTemporaryFile) {
  TempFolder folder;
  FillDisk();
  WriteHostFile(folder / "OLD.TXT", "old");
  chmod((folder / "OLD.TXT").c_str(), 0640);
  symlink("OLD.TXT", (folder / "LINK.TXT").c_str());
  SaveDisk(T(folder / "LINK.TXT"));
  struct stat link_info, file_info;
  ASSERT_EQ(lstat((folder / "LINK.TXT").c_str(), &link_info), 0);
  EXPECT_TRUE(S_ISLNK(link_info.st_mode));
  ASSERT_EQ(stat((folder / "OLD.TXT").c_str(), &file_info), 0);
  EXPECT_EQ(file_info.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadHostFile(folder / "OLD.TXT").substr(0, 4), "S0\r\n");
  EXPECT_EQ(std::system(("test $(ls -A '" + folder.path + "' | wc -l) -eq 2").c_str()), 0);
}

// A new image gets the mode any new file gets: 0666 less the umask.
TEST(ImageWriting, ANewImageGetsTheModeTheUmaskLeaves) {
  TempFolder folder;
  FillDisk();
  mode_t kept = umask(0);
  for (mode_t mask : {0000, 0002, 0022, 0027, 0077}) {
    umask(mask);
    std::string name = folder / ("NEW" + std::to_string(mask) + ".TXT");
    SaveDisk(T(name));
    struct stat info;
    ASSERT_EQ(stat(name.c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask)
        << "mode 0" << std::oct << (info.st_mode & 07777) << " under umask 0" << mask;
  }
  umask(kept);
}

// Each failure writes "Write error", leaves the old image byte for byte and
// the disk in memory as it was.
TEST(ImageWriting, FailuresKeepTheOldImageAndTheDisk) {
  TempFolder folder;
  FillDisk();
  Disk in_memory = simulated_disk;
  mkdir((folder / "DIR").c_str(), 0755);
  for (std::string name : {folder / "DIR", folder / "NO/SUCH/FOLDER/X.TXT",
                           std::string("/dev/full"), std::string("/proc/TAVIN.TXT")}) {
    std::string out = CaptureConsole([&] { SaveDisk(T(name)); });
    EXPECT_EQ(out, "Write error\n") << name;
  }
  for (int n = 0; n < kSectorCount; ++n)
    EXPECT_TRUE(Equal(simulated_disk.sectors[n], in_memory.sectors[n]));
  EXPECT_EQ(CaptureConsole([&] { SaveDisk(T("/dev/null")); }), "");
}

// A file-size limit stops the temporary part way, as a full disk would; the
// SaveFaults tests do the same to the whole program.
TEST(ImageWriting, AFileSizeLimitPartWayKeepsTheOldImage) {
  TempFolder folder;
  WriteHostFile(folder / "IMG.TXT", "old image\r\n");
  FillDisk();
  pid_t child = fork();
  if (child == 0) {
    struct rlimit limit = {100, 100};  // bytes: the image is about 700
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string out = CaptureConsole([&] { SaveDisk(T(folder / "IMG.TXT")); });
    _exit(out == "Write error\n" ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadHostFile(folder / "IMG.TXT"), "old image\r\n");
  EXPECT_EQ(std::system(("test $(ls -A '" + folder.path + "' | wc -l) -eq 1").c_str()), 0);
}

}  // namespace
}  // namespace tavin
