// SAVE makes the new image durable before it takes the old one's place: the
// temporary file is synced before it is renamed over the target, and the
// folder after, so a machine that crashes at any moment comes back with the
// old image or the new one, whole. Only a crash shows a sync left out, so the
// calls are watched instead, by a library preloaded into the built tavin
// (sync_log.cpp) that logs each sync and rename it makes.
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "faults/saving.h"
#include "support/text_lines.h"

namespace tavin {
namespace {

using namespace testing_support;

// "<device>:<inode>" of a file, as the log names it.
std::string Inode(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return "missing " + path;
  return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(info.st_ino));
}

TEST(SaveSync, TheTemporaryIsSyncedBeforeItsRenameAndTheFolderAfter) {
  for (std::string target : {"DISK.TXT", "NEW.TXT"}) {
    SCOPED_TRACE(target == "DISK.TXT" ? "over the image" : "a new image");
    TempFolder folder;
    WriteHostFile(folder / "DISK.TXT", SampleImage());
    std::string log = folder / "sync.log";
    Result run = RunTavin(folder.path, "create n\nnew file text\nsave " + target + "\n", [&] {
      return Preload(TAVIN_SYNC_LOG, {{"TAVIN_SYNC_LOG_FILE", log}});
    });
    ASSERT_TRUE(run.exited(0)) << run.status << run.errors;
    ASSERT_EQ(run.output.find("Write error"), std::string::npos) << run.output;
    ASSERT_NE(ReadHostFile(folder / target).find("N       1303----"), std::string::npos);

    // The file renamed is the image now there; the same file was synced
    // before the rename, and the folder holding it after.
    std::string image = Inode(folder / target);
    std::string logged = ReadHostFile(log);
    std::vector<std::string> lines = Lines(logged);
    auto at = [&](const std::string& line, size_t from) {
      auto found = std::find(lines.begin() + std::min(from, lines.size()), lines.end(), line);
      return static_cast<size_t>(found - lines.begin());
    };
    size_t renamed = at("rename " + image, 0);
    ASSERT_LT(renamed, lines.size()) << "the image was never renamed into place:\n" << logged;
    EXPECT_LT(at("sync " + image, 0), renamed) << "the image was not synced before it:\n" << logged;
    EXPECT_LT(at("sync " + Inode(folder.path), renamed), lines.size())
        << "the folder was not synced after it:\n"
        << logged;
  }
}

}  // namespace
}  // namespace tavin
