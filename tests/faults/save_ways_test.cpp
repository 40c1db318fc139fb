// Which way SAVE takes where users keep images, and that the file saved to
// stays the same file: its content, its links, its owner and mode, and no
// temporary file left beside it.
//
// The temporary-file way replaces the file by a new one (another inode); the
// in-place way rewrites the file itself (the same inode). Where a case needs
// an ordinary user, tavin runs as nobody (65534), which needs root here.
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include "faults/saving.h"

namespace tavin {
namespace {

using namespace testing_support;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
const std::string kWriteError = "Write error\n";

enum class Way { kRenamed, kInPlace, kRefused };

const char* WayName(Way way) {
  switch (way) {
    case Way::kRenamed:
      return "a temporary file renamed over it";
    case Way::kInPlace:
      return "in place";
    case Way::kRefused:
      return "refused";
  }
  return "?";
}

struct Status {
  ino_t inode;
  uid_t owner;
  gid_t group;
  mode_t mode;
  nlink_t links;
};

Status StatusOf(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777),
          info.st_nlink};
}

struct WayCase {
  const char* what;
  // Makes the folder and DISK.TXT (holding SampleImage()) as the case wants them.
  std::function<void(const TempFolder&)> setup;
  uid_t user;  // who runs tavin: 0 for root
  gid_t group;
  Way way;
  Status after;  // of DISK.TXT afterwards; its inode is set by `way`
};

// Creates DISK.TXT with the sample image, then gives folder and file their
// owners and modes.
std::function<void(const TempFolder&)> Place(uid_t folder_owner, mode_t folder_mode,
                                             uid_t file_owner, gid_t file_group, mode_t file_mode) {
  return [=](const TempFolder& f) {
    WriteHostFile(f / "DISK.TXT", SampleImage());
    ASSERT_EQ(chown((f / "DISK.TXT").c_str(), file_owner, file_group), 0);
    ASSERT_EQ(chmod((f / "DISK.TXT").c_str(), file_mode), 0);
    ASSERT_EQ(chown(f.path.c_str(), folder_owner, folder_owner == 0 ? 0 : kNogroup), 0);
    ASSERT_EQ(chmod(f.path.c_str(), folder_mode), 0);
  };
}

// Creates DISK.TXT with the sample image and a second hard link to it.
void PlaceWithAHardLink(const TempFolder& f) {
  WriteHostFile(f / "DISK.TXT", SampleImage());
  ASSERT_EQ(link((f / "DISK.TXT").c_str(), (f / "HARD.TXT").c_str()), 0);
}

std::vector<WayCase> WayCases() {
  return {
      {"root's image in root's folder",
       Place(0, 0755, 0, 0, 0644),
       0,
       0,
       Way::kRenamed,
       {0, 0, 0, 0644, 1}},
      {"a user's own image in their own folder",
       Place(kNobody, 0755, kNobody, kNogroup, 0640),
       kNobody,
       kNogroup,
       Way::kRenamed,
       {0, kNobody, kNogroup, 0640, 1}},
      {"a user's image saved by root: the owner is kept",
       Place(0, 0755, kNobody, kNogroup, 0600),
       0,
       0,
       Way::kRenamed,
       {0, kNobody, kNogroup, 0600, 1}},
      {"a writable image in a folder the user may not write",
       Place(0, 0755, 0, 0, 0666),
       kNobody,
       kNogroup,
       Way::kInPlace,
       {0, 0, 0, 0666, 1}},
      {"another user's 0666 image in a sticky folder",
       Place(0, 01777, 0, 0, 0666),
       kNobody,
       kNogroup,
       Way::kInPlace,
       {0, 0, 0, 0666, 1}},
      {"another user's image that the saver's group may write",
       Place(0, 0777, 0, kNogroup, 0664),
       kNobody,
       kNogroup,
       Way::kInPlace,
       {0, 0, kNogroup, 0664, 1}},
      {"an image the user may not write",
       Place(0, 0777, 0, 0, 0444),
       kNobody,
       kNogroup,
       Way::kRefused,
       {0, 0, 0, 0444, 1}},
  };
}

// Every place: those of WayCases, and an image with a second hard link.
std::vector<WayCase> EveryWayCase() {
  std::vector<WayCase> cases = WayCases();
  cases.push_back({"an image with a second hard link",
                   PlaceWithAHardLink,
                   0,
                   0,
                   Way::kInPlace,
                   {0, 0, 0, 0644, 2}});
  return cases;
}

// An image longer than any SAVE writes: 300 lines of 40 characters.
std::string LongerImage() {
  std::string image;
  for (int i = 0; i < 300; ++i) {
    std::string line = "OLD LINE " + std::to_string(i) + " of a longer image";
    image += line + std::string(40 - line.size(), '.') + "\r\n";
  }
  return image;
}

TEST(SaveWays, EachPlaceGetsTheWayThatKeepsTheFileTheSameFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make other users' files and be nobody";
  for (const WayCase& c : EveryWayCase()) {
    SCOPED_TRACE(std::string(c.what) + ": " + WayName(c.way));
    TempFolder folder, elsewhere;  // the disk in memory is saved elsewhere too
    ASSERT_EQ(chmod(elsewhere.path.c_str(), 0777), 0);
    c.setup(folder);
    Status before = StatusOf(folder / "DISK.TXT");
    uid_t user = c.user;
    gid_t group = c.group;
    Result run = RunTavin(
        folder.path, kChange + "save disk.txt\nsave " + (elsewhere / "good.txt") + "\n",
        [=] { return user == 0 || BecomeUser(user, group); }, {},
        user == 0 ? TAVIN_BINARY : BinaryForUser(user, group));
    EXPECT_TRUE(run.exited(0)) << run.status;
    bool refused = c.way == Way::kRefused;
    EXPECT_NE(run.output.find("TAVIN>save disk.txt\n" + (refused ? kWriteError : "") + "\nTAVIN>"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadHostFile(elsewhere / "GOOD.TXT"), ChangedImage()) << "the disk in memory";
    EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), refused ? SampleImage() : ChangedImage());
    Status after = StatusOf(folder / "DISK.TXT");
    if (c.way == Way::kRenamed) {
      EXPECT_NE(after.inode, before.inode) << "not replaced";
    } else {
      EXPECT_EQ(after.inode, before.inode) << "replaced";
    }
    EXPECT_EQ(after.owner, c.after.owner);
    EXPECT_EQ(after.group, c.after.group);
    EXPECT_EQ(after.mode, c.after.mode);
    EXPECT_EQ(after.links, c.after.links);
    if (Exists(folder / "HARD.TXT")) {
      EXPECT_EQ(StatusOf(folder / "HARD.TXT").inode, after.inode);
      EXPECT_EQ(ReadHostFile(folder / "HARD.TXT"), ChangedImage());
    }
    EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
  }
}

// An image that is a mount point, as a container volume of one file is: the
// rename over it fails (EBUSY), and SAVE writes it in place instead. Outside
// the mount namespace the volume's own file holds the new image and the file
// under the mount point is untouched.
TEST(SaveWays, AnImageThatIsAMountPointIsWrittenInPlace) {
  TempFolder folder;
  mkdir((folder / "VOLUME").c_str(), 0755);
  WriteHostFile(folder / "VOLUME/IMAGE", SampleImage());
  WriteHostFile(folder / "DISK.TXT", "under the mount point\r\n");
  Status volume_before = StatusOf(folder / "VOLUME/IMAGE");
  int status = 0;
  bool ran = InPrivateMounts(
      [&] {
        if (mount((folder / "VOLUME/IMAGE").c_str(), (folder / "DISK.TXT").c_str(), nullptr,
                  MS_BIND, nullptr) != 0)
          return 77;
        Result run = RunTavin(folder.path, kChange + "save disk.txt\nsave good.txt\n");
        WriteHostFile(folder / "output", run.output);
        return run.exited(0) ? 0 : 1;
      },
      &status);
  if (!ran) GTEST_SKIP() << "no mount namespace for a bind mount here";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string output = ReadHostFile(folder / "output");
  EXPECT_NE(output.find("TAVIN>save disk.txt\n\nTAVIN>"), std::string::npos) << output;
  EXPECT_EQ(ReadHostFile(folder / "GOOD.TXT"), ChangedImage()) << "the disk in memory";
  EXPECT_EQ(ReadHostFile(folder / "VOLUME/IMAGE"), ChangedImage());
  Status volume_after = StatusOf(folder / "VOLUME/IMAGE");
  EXPECT_EQ(volume_after.inode, volume_before.inode);
  EXPECT_EQ(volume_after.mode, volume_before.mode);
  EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), "under the mount point\r\n");
  EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
}

// In a private mount namespace: mounts the file system image fs.img of
// `folder` on `disk`, puts `old_image` there as DISK.TXT with a second link,
// fills it up, and saves a changed disk onto it twice, full and then with
// room. What each run saw and left is written into `folder`, for the test
// to read outside; the status is 0 when both ran and the links stayed one
// file, 77 when the image cannot be mounted.
int SaveOnAFullDisk(const TempFolder& folder, const std::string& disk,
                    const std::string& old_image) {
  std::string mount_it = "mount -o loop '" + (folder / "fs.img") + "' '" + disk + "' 2>/dev/null";
  if (std::system(mount_it.c_str()) != 0) return 77;
  WriteHostFile(disk + "/DISK.TXT", old_image);
  if (link((disk + "/DISK.TXT").c_str(), (disk + "/HARD.TXT").c_str()) != 0) return 1;
  // Fill every block left, down to the last byte.
  int fd = open((disk + "/FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
  std::string filler(1024, 'f');
  for (size_t piece = 1024; piece > 0; piece /= 2)
    while (write(fd, filler.data(), piece) == static_cast<ssize_t>(piece)) {
    }
  fsync(fd);
  close(fd);
  Result full = RunTavin(disk, kChange + "save disk.txt\nsave ../good.txt\n");
  WriteHostFile(folder / "full.output", full.output);
  WriteHostFile(folder / "DISK.FULL", ReadHostFile(disk + "/DISK.TXT"));
  WriteHostFile(folder / "HARD.FULL", ReadHostFile(disk + "/HARD.TXT"));
  std::string names;
  for (const std::string& name : Listing(disk)) names += name + "\n";
  WriteHostFile(folder / "listing", names);
  unlink((disk + "/FILLER").c_str());
  sync();
  Result roomy = RunTavin(disk, kChange + "save disk.txt\n");
  WriteHostFile(folder / "roomy.output", roomy.output);
  WriteHostFile(folder / "DISK.ROOMY", ReadHostFile(disk + "/DISK.TXT"));
  struct stat disk_txt, hard_txt;
  bool one_file = stat((disk + "/DISK.TXT").c_str(), &disk_txt) == 0 &&
                  stat((disk + "/HARD.TXT").c_str(), &hard_txt) == 0 &&
                  disk_txt.st_ino == hard_txt.st_ino;
  umount(disk.c_str());
  return full.exited(0) && roomy.exited(0) && one_file ? 0 : 1;
}

// A full disk on the in-place way: an image of 20 lines (one block) that is
// hard-linked, on a file system of 1 KiB blocks filled up, cannot grow to 112
// lines. SAVE fails with the old image whole under both names (a rewrite that
// emptied the file first would have lost it); once there is room the same
// SAVE succeeds. ext4 reserves the room with fallocate; ext2 cannot, and the
// room past the old end is taken by writing Ctrl-Z there first (which LOAD
// reads as the end of the file) and given back when that fails. (Here the
// host would refuse the image's one-page write whole anyway; the reservation
// is for hosts that take a write in part or fail it only later.)
TEST(SaveWays, AFullDiskOnTheInPlaceWayKeepsTheOldImageWhole) {
  if (std::system("command -v mke2fs >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mke2fs here";
  // An empty directory and four lines of clusters.
  std::string old_image;
  for (int i = 0; i < 20; ++i)
    old_image += (i < 16 ? std::string(16, '@') : "OLD TEXT " + std::to_string(i)) + "\r\n";
  for (const char* type : {"ext4", "ext2"}) {
    SCOPED_TRACE(type);
    TempFolder folder;
    std::string disk = folder / "disk";
    mkdir(disk.c_str(), 0755);
    std::string make = std::string("mke2fs -q -F -t ") + type + " -b 1024 -O ^has_journal -m 0 '" +
                       (folder / "fs.img") + "' 1024 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    int status = 0;
    bool ran = InPrivateMounts([&] { return SaveOnAFullDisk(folder, disk, old_image); }, &status);
    if (!ran) GTEST_SKIP() << "no loop mount in a mount namespace here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string full = ReadHostFile(folder / "full.output");
    EXPECT_NE(full.find("TAVIN>save disk.txt\n" + kWriteError), std::string::npos) << full;
    EXPECT_EQ(ReadHostFile(folder / "DISK.FULL"), old_image) << "the old image was touched";
    EXPECT_EQ(ReadHostFile(folder / "HARD.FULL"), old_image);
    EXPECT_EQ(ReadHostFile(folder / "listing"), "DISK.TXT\nFILLER\nHARD.TXT\nlost+found\n");
    std::string changed = ReadHostFile(folder / "GOOD.TXT");
    EXPECT_EQ(changed.substr(0, 18), "N       1300----\r\n") << "the disk in memory";
    std::string roomy = ReadHostFile(folder / "roomy.output");
    EXPECT_NE(roomy.find("TAVIN>save disk.txt\n\nTAVIN>"), std::string::npos) << roomy;
    EXPECT_EQ(ReadHostFile(folder / "DISK.ROOMY"), changed);
  }
}

// A file size limit stands in for a full disk on the in-place way too: the
// image does not fit under it, so nothing of the old one is touched.
TEST(SaveWays, AFileSizeLimitOnTheInPlaceWayKeepsTheOldImage) {
  std::string old_image = "SHORT   0000----\r\n";
  for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{1000}, rlim_t{ChangedImage().size() - 1}}) {
    SCOPED_TRACE(limit);
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    WriteHostFile(folder / "SHORT.TXT", old_image);
    ASSERT_EQ(link((folder / "SHORT.TXT").c_str(), (folder / "HARD.TXT").c_str()), 0);
    Result run = RunTavin(folder.path, kChange + "save short.txt\nver\n", [limit] {
      rlimit small = {limit, limit};
      return setrlimit(RLIMIT_FSIZE, &small) == 0;
    });
    EXPECT_TRUE(run.exited(0)) << run.status;
    EXPECT_NE(run.output.find("TAVIN>save short.txt\n" + kWriteError), std::string::npos)
        << run.output;
    EXPECT_EQ(ReadHostFile(folder / "SHORT.TXT"), old_image);
    EXPECT_EQ(ReadHostFile(folder / "HARD.TXT"), old_image);
  }
}

// In place, the file must end up exactly the new image whatever it held:
// nothing of a longer old image may stay after it (LOAD would not read it,
// but the file would be no image SAVE writes), and an empty file takes the
// whole image, its room reserved as for any other.
TEST(SaveWays, AnInPlaceSaveLeavesExactlyTheNewImageWhateverTheFileHeld) {
  for (const std::string& old : {std::string(), LongerImage()}) {
    SCOPED_TRACE(old.empty() ? "an empty file" : "a longer image");
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    WriteHostFile(folder / "OLD.TXT", old);
    ASSERT_EQ(link((folder / "OLD.TXT").c_str(), (folder / "HARD.TXT").c_str()), 0);
    ino_t inode = StatusOf(folder / "OLD.TXT").inode;
    Result run = RunTavin(folder.path, kChange + "save old.txt\n");
    EXPECT_TRUE(run.exited(0)) << run.status;
    EXPECT_NE(run.output.find("TAVIN>save old.txt\n\nTAVIN>"), std::string::npos) << run.output;
    EXPECT_EQ(ReadHostFile(folder / "OLD.TXT"), ChangedImage());
    EXPECT_EQ(ReadHostFile(folder / "HARD.TXT"), ChangedImage());
    EXPECT_EQ(StatusOf(folder / "OLD.TXT").inode, inode);
  }
}

// A full disk on a host that takes a write in part, as the shim makes it
// (host_shim.cpp: no file may grow, and a write past a file's end writes what
// lies below the end). An in-place SAVE that would grow the image fails with
// the old image whole, whether the room is reserved by fallocate or by
// writing past the end; one that shrinks it needs no room and succeeds.
TEST(SaveWays, AFullDiskThatTakesWritesInPartKeepsTheOldImageWhole) {
  const std::string shorter = Image({"SHORT   0000----"}).substr(0, 18 * 20);
  for (const char* full_disk : {"reserving", "unreserving"}) {
    for (bool grows : {true, false}) {
      SCOPED_TRACE(std::string(full_disk) + (grows ? ", the image grows" : ", it shrinks"));
      const std::string old = grows ? shorter : LongerImage();
      TempFolder folder;
      WriteHostFile(folder / "DISK.TXT", SampleImage());
      WriteHostFile(folder / "OLD.TXT", old);
      ASSERT_EQ(link((folder / "OLD.TXT").c_str(), (folder / "HARD.TXT").c_str()), 0);
      Result run = RunTavin(folder.path, kChange + "save old.txt\nver\n", [&] {
        return Preload(TAVIN_HOST_SHIM, {{"TAVIN_SHIM_FULL_DISK", full_disk}});
      });
      EXPECT_TRUE(run.exited(0)) << run.status << run.errors;
      EXPECT_NE(
          run.output.find("TAVIN>save old.txt\n" + (grows ? kWriteError : "") + "\nTAVIN>ver"),
          std::string::npos)
          << run.output;
      EXPECT_EQ(ReadHostFile(folder / "OLD.TXT"), grows ? old : ChangedImage());
      EXPECT_EQ(ReadHostFile(folder / "HARD.TXT"), grows ? old : ChangedImage());
    }
  }
}

// Tavin's own standard output or input as the target, each a regular file.
// Standard output gets the image through itself, after the screen so far and
// before what follows: the transcript is kept. Standard input (here the
// script) is replaced by a rename, and the session goes on with the script it
// was given.
TEST(SaveWays, TavinsOwnStandardOutputIsWrittenInOrderAndItsInputReplaced) {
  const std::string kVersion = "TAVIN - a model of a tiny text disk\nVersion - 27.08.04\n";
  {
    SCOPED_TRACE("standard output");
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    WriteHostFile(folder / "SCREEN", "");
    Result run = RunTavin(folder.path, kChange + "ver\nsave /dev/stdout\nver\n\n", [] {
      int screen = open("SCREEN", O_WRONLY);
      return screen >= 0 && dup2(screen, 1) == 1;
    });
    EXPECT_TRUE(run.exited(0)) << run.status;
    std::string before = "TAVIN>create n\nВведите текст файла:\nnew file text\n\nTAVIN>ver\n" +
                         kVersion + "\nTAVIN>save /dev/stdout\n";
    EXPECT_EQ(ReadHostFile(folder / "SCREEN"),
              before + ChangedImage() + "\nTAVIN>ver\n" + kVersion + "\nTAVIN>\n\n");
    EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("standard input");
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    WriteHostFile(folder / "SCRIPT", kChange + "save /dev/stdin\nver\n");
    ino_t inode = StatusOf(folder / "SCRIPT").inode;
    Result run = RunTavin(folder.path, "", [] {
      int script = open("SCRIPT", O_RDONLY);
      return script >= 0 && dup2(script, 0) == 0;
    });
    EXPECT_TRUE(run.exited(0)) << run.status;
    EXPECT_NE(run.output.find("TAVIN>save /dev/stdin\n\nTAVIN>ver\n" + kVersion), std::string::npos)
        << run.output;
    EXPECT_EQ(ReadHostFile(folder / "SCRIPT"), ChangedImage());
    EXPECT_NE(StatusOf(folder / "SCRIPT").inode, inode);
    EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tavin
