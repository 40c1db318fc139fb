// What SAVE keeps besides the image: the extended attributes and ACLs of the
// file it replaces, and the script a session is reading when it saves onto
// that very file.
//
// The rename way gives the image a new file (another inode); it must carry
// the old file's attributes, shed those its folder's default ACL gave it, and
// where an attribute cannot be carried, SAVE rewrites the file in place.
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

#include "faults/saving.h"

namespace tavin {
namespace {

using namespace testing_support;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// An access or default ACL as the kernel stores it (system.posix_acl_*):
// version 2, then entries of a tag, permissions and an id.
std::string Acl(const std::vector<std::tuple<uint16_t, uint16_t, uint32_t>>& entries) {
  std::string bytes("\x02\0\0\0", 4);
  for (auto [tag, permissions, id] : entries) {
    unsigned char entry[8] = {
        static_cast<unsigned char>(tag),         static_cast<unsigned char>(tag >> 8),
        static_cast<unsigned char>(permissions), 0,
        static_cast<unsigned char>(id),          static_cast<unsigned char>(id >> 8),
        static_cast<unsigned char>(id >> 16),    static_cast<unsigned char>(id >> 24)};
    bytes.append(reinterpret_cast<char*>(entry), 8);
  }
  return bytes;
}
constexpr uint16_t kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFF;

// rw for the owner, r for user 1234 and the group, nothing for others: mode 0640.
const std::string kAccessAcl = Acl({{kUserObj, 6, kNoId},
                                    {kUser, 4, 1234},
                                    {kGroupObj, 4, kNoId},
                                    {kMask, 4, kNoId},
                                    {kOther, 0, kNoId}});

bool SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
  return setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// The attributes of `path`, name by name with their values.
std::map<std::string, std::string> Attributes(const std::string& path) {
  std::map<std::string, std::string> all;
  char names[65536];
  ssize_t length = listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < length; at += strlen(names + at) + 1) {
    char value[65536];
    ssize_t size = getxattr(path.c_str(), names + at, value, sizeof value);
    all[names + at] = size < 0 ? "(unreadable)" : std::string(value, size);
  }
  return all;
}

ino_t InodeOf(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

mode_t ModeOf(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Why a test must be skipped here, or "" when the file system takes the
// attribute `name` on a file in `folder`.
std::string AttributesRefused(const TempFolder& folder, const std::string& name,
                              const std::string& value) {
  WriteHostFile(folder / "probe", "");
  bool taken = SetAttribute(folder / "probe", name, value);
  int error = errno;
  unlink((folder / "probe").c_str());
  if (taken) return "";
  return "this file system takes no " + name + " attribute: " + strerror(error);
}

struct AttributeCase {
  const char* what;
  // Gives the folder and DISK.TXT (SampleImage()) the attributes of the case.
  std::function<bool(const TempFolder&)> setup;
  std::string probe_name;  // an attribute the file system must take for the case
  std::string probe_value;
};

// Each case: SAVE onto DISK.TXT keeps its attributes exactly (none added,
// none lost) and its mode, by a rename.
TEST(SaveKeeps, ExtendedAttributesAndAclsWithTheRenameWay) {
  const AttributeCase cases[] = {
      {"a user.* attribute",
       [](const TempFolder& f) { return SetAttribute(f / "DISK.TXT", "user.note", "kept"); },
       "user.probe", "1"},
      {"two user.* attributes, one of them empty",
       [](const TempFolder& f) {
         return SetAttribute(f / "DISK.TXT", "user.a", "first") &&
                SetAttribute(f / "DISK.TXT", "user.b", "");
       },
       "user.probe", "1"},
      {"an access ACL",
       [](const TempFolder& f) {
         return SetAttribute(f / "DISK.TXT", "system.posix_acl_access", kAccessAcl);
       },
       "system.posix_acl_access", kAccessAcl},
      // A new file in this folder gets an access ACL from the default; the
      // image replaced had none, and must still have none.
      {"a folder's default ACL, the file without one",
       [](const TempFolder& f) {
         return SetAttribute(f.path, "system.posix_acl_default", kAccessAcl);
       },
       "system.posix_acl_access", kAccessAcl},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    std::string refused = AttributesRefused(folder, c.probe_name, c.probe_value);
    if (!refused.empty()) GTEST_SKIP() << refused;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    chmod((folder / "DISK.TXT").c_str(), 0644);
    ASSERT_TRUE(c.setup(folder)) << strerror(errno);
    std::map<std::string, std::string> before = Attributes(folder / "DISK.TXT");
    mode_t mode = ModeOf(folder / "DISK.TXT");
    ino_t inode = InodeOf(folder / "DISK.TXT");
    Result run = RunTavin(folder.path, kChange + "save disk.txt\n");
    EXPECT_TRUE(run.exited(0)) << run.status;
    EXPECT_EQ(run.output.find("Write error"), std::string::npos) << run.output;
    EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), ChangedImage());
    EXPECT_NE(InodeOf(folder / "DISK.TXT"), inode) << "the rename way";
    EXPECT_EQ(Attributes(folder / "DISK.TXT"), before);
    EXPECT_EQ(ModeOf(folder / "DISK.TXT"), mode);
    EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
  }
}

// An ordinary user may not set a security.* attribute (root set this one):
// the rename way could not keep it, so the file is rewritten in place.
TEST(SaveKeeps, AnAttributeTheUserMayNotSetSendsSaveInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to set the attribute and run tavin as nobody";
  TempFolder folder;
  std::string refused = AttributesRefused(folder, "security.tavin", "x");
  if (!refused.empty()) GTEST_SKIP() << refused;
  chmod(folder.path.c_str(), 0777);
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  ASSERT_EQ(chown((folder / "DISK.TXT").c_str(), kNobody, kNogroup), 0);
  ASSERT_TRUE(SetAttribute(folder / "DISK.TXT", "security.tavin", "kept"));
  ASSERT_TRUE(SetAttribute(folder / "DISK.TXT", "user.note", "kept too"));
  std::map<std::string, std::string> before = Attributes(folder / "DISK.TXT");
  ino_t inode = InodeOf(folder / "DISK.TXT");
  Result run = RunTavin(
      folder.path, kChange + "save disk.txt\n", [] { return BecomeUser(kNobody, kNogroup); }, {},
      BinaryForUser(kNobody, kNogroup));
  EXPECT_TRUE(run.exited(0)) << run.status;
  EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), ChangedImage());
  EXPECT_EQ(InodeOf(folder / "DISK.TXT"), inode) << "in place";
  EXPECT_EQ(Attributes(folder / "DISK.TXT"), before);
  EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
}

// A session piped from a file SAVEs onto that same file and goes on: the rest
// of the script, far past the first block read of it, is read as it was.
TEST(SaveKeeps, AScriptThatSavesOntoItselfReadsOnToItsEnd) {
  constexpr int kDirs = 20000;  // 80 KB of script after the SAVE: more than one read
  std::string script = kChange + "save script.txt\n";
  for (int i = 0; i < kDirs; ++i) script += "dir\n";
  script += "ver\n";
  for (bool more_links : {false, true}) {
    SCOPED_TRACE(more_links ? "the script with a second link" : "the script");
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    WriteHostFile(folder / "SCRIPT.TXT", script);
    if (more_links) link((folder / "SCRIPT.TXT").c_str(), (folder / "LINK.TXT").c_str());
    Result run = RunTavin(folder.path, "", [] {
      int fd = open("SCRIPT.TXT", O_RDONLY);
      return fd >= 0 && dup2(fd, 0) == 0;
    });
    EXPECT_TRUE(run.exited(0)) << run.status;
    EXPECT_EQ(Count(run.output, "TAVIN>dir\nA       \nB       \nN       \n\n"),
              static_cast<size_t>(kDirs));
    const std::string end =
        "TAVIN>ver\nTAVIN - a model of a tiny text disk\nVersion - 27.08.04\n\nTAVIN>\n\n";
    EXPECT_EQ(run.output.substr(run.output.size() - std::min(run.output.size(), end.size())), end);
    EXPECT_EQ(ReadHostFile(folder / "SCRIPT.TXT"), ChangedImage());
    if (more_links) {
      EXPECT_EQ(ReadHostFile(folder / "LINK.TXT"), script);
    }
    EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tavin
