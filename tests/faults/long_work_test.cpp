// Work that takes long or names much: a huge image with no line end gives way
// to Ctrl-C, and a host name near the folder's limit can be saved to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "support/images.h"
#include "support/run.h"

namespace tavin::testing_support {
namespace {

TEST(LongWork, CtrlCEndsTheLoadOfAHugeImageWithNoLineEnd) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  // 64 GiB of nothing but a hole: one endless first line that LOAD must skip.
  int fd = open((folder / "HUGE.TXT").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 64LL << 30), 0) << "no sparse files here";
  close(fd);
  auto started = Clock::now();
  Result result = RunTavin(folder.path, "load huge.txt\nsave disk.txt\n", [] {
    if (fork() == 0) {  // the user presses Ctrl-C a moment after LOAD began
      for (int fd = 0; fd < 3; ++fd) close(fd);
      usleep(300 * 1000);
      kill(getppid(), SIGINT);
      _exit(0);
    }
    return true;
  });
  EXPECT_TRUE(result.exited(255)) << result.status;
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(result.output, "TAVIN>load huge.txt\n^C\n");
  EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), SampleImage());
}

TEST(LongWork, ALongNameTooLongForTheTemporarysAdditionsCanBeSaved) {
  TempFolder folder;
  // 121 Cyrillic letters, the most a command line leaves for the name, are 242
  // bytes in the host's UTF-8: the temporary's dot and suffix do not fit beside them.
  std::string name;
  for (int k = 0; k < 121; ++k) name += "Ж";
  Result result = RunTavin(folder.path, "save " + name + "\n");
  EXPECT_TRUE(result.exited(0));
  EXPECT_EQ(result.output.find("Write error"), std::string::npos) << result.output;
  EXPECT_TRUE(Exists(folder / name));
  EXPECT_EQ(Listing(folder.path).size(), 1u);
}

}  // namespace
}  // namespace tavin::testing_support
