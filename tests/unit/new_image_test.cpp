// The disk written to a new image file, never over one (the setup's disk of
// an exercise), and the file system's state kept and put back (commands
// tried on the disk and taken back).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "disk/disk.h"
#include "fs/fs.h"
#include "support/capture.h"
#include "support/host_files.h"
#include "support/images.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::Exists;
using testing_support::ReadHostFile;
using testing_support::T;
using testing_support::TempFolder;
using testing_support::WriteHostFile;

void SomeFiles() {
  FormatDisk();
  CaptureConsole([] {
    CreateFile(Fit<kNameLength>(FromAscii("MEMO    ")), FromAscii("Buy milk"));
    CreateFile(Fit<kNameLength>(FromAscii("PLAN    ")),
               FromAscii("Forty characters of text, two clusters."));
  });
}

// The bytes are SAVE's; the file is made, not replaced.
TEST(NewImage, HoldsWhatSaveWrites) {
  TempFolder folder;
  SomeFiles();
  EXPECT_EQ(SaveImageToNewFile((folder / "new.txt").c_str()), 0);
  CaptureConsole([&] { SaveDisk(T(folder / "SAVED.TXT")); });
  EXPECT_EQ(ReadHostFile(folder / "new.txt"), ReadHostFile(folder / "SAVED.TXT"));
  struct stat made;
  ASSERT_EQ(stat((folder / "new.txt").c_str(), &made), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(made.st_mode & 0777, 0666 & ~mask) << "an ordinary file";
}

// A file, a link (dangling or not) or a folder of that name is left as it
// is, with EEXIST; a folder that is not there gives ENOENT and makes nothing.
TEST(NewImage, NeverReplacesWhatIsThere) {
  TempFolder folder;
  SomeFiles();
  WriteHostFile(folder / "kept.txt", "kept\n");
  ASSERT_EQ(symlink("kept.txt", (folder / "link.txt").c_str()), 0);
  ASSERT_EQ(symlink("none.txt", (folder / "dangling.txt").c_str()), 0);
  ASSERT_EQ(mkdir((folder / "folder").c_str(), 0755), 0);
  for (const char* name : {"kept.txt", "link.txt", "dangling.txt", "folder"})
    EXPECT_EQ(SaveDiskToNewFile((folder / name).c_str()), EEXIST) << name;
  EXPECT_EQ(ReadHostFile(folder / "kept.txt"), "kept\n");
  EXPECT_FALSE(Exists(folder / "none.txt")) << "no link is followed";
  EXPECT_EQ(SaveDiskToNewFile((folder / "no/new.txt").c_str()), ENOENT);
}

// Put back, the disk and the table are as they were, a hidden file's
// clusters still marked though no live entry names them.
TEST(FileSystemState, PutBackIsAsItWas) {
  SomeFiles();
  CaptureConsole([] {
    WriteDirEntry(1, Fit<kSectorLength>(Join(FromAscii("@LAN    "), Part(ReadDirEntry(1), 9, 8))));
  });
  FileSystemState kept = KeepFileSystemState();
  ASSERT_TRUE(kept.table.in_use[1] && kept.table.in_use[2]) << "the hidden file's clusters";
  CaptureConsole([] {
    CreateFile(Fit<kNameLength>(FromAscii("LIST    ")), FromAscii("x"));
    RebuildClusterTable();
  });
  PutBackFileSystemState(kept);
  for (int n = 0; n < kSectorCount; ++n)
    EXPECT_TRUE(Equal(WholeDisk().sectors[n], kept.disk.sectors[n])) << "sector " << n;
  for (int c = 0; c < kClusterCount; ++c)
    EXPECT_EQ(ReadClusterTable().in_use[c], kept.table.in_use[c]) << "cluster " << c;
  int next = -1;
  CaptureConsole([&] { next = AllocateCluster(); });
  EXPECT_EQ(next, 3) << "the hidden file's clusters are not handed out";
}

}  // namespace
}  // namespace tavin
