// SIGTERM and SIGHUP during a SAVE: tavin removes its temporary file as it
// dies of the signal, so nothing is left beside the image, and the image is
// the old one or the new one, whole, by rename and in place alike.
#include <sys/inotify.h>

#include <random>
#include <thread>

#include "faults/killing.h"

namespace tavin {
namespace {

using namespace testing_support;

// SIGTERM and SIGHUP at every phase of SAVE: tavin dies of the signal,
// DISK.TXT holds the old image or the new one, and no temporary file is left.
// The same on the in-place way (DISK.TXT with a second link), where no
// temporary file is made and the signal must never find the image half
// rewritten.
#if defined(TAVIN_SANITIZED)
constexpr int kSignalRounds = 20;
#else
constexpr int kSignalRounds = 60;
#endif

// The image each round saves, from one run that saves them all.
void RoundImages(std::vector<std::string>& images) {
  TempFolder dry;
  WriteHostFile(dry / "BASE.TXT", BaseImage());
  std::string script;
  for (int r = 0; r < kSignalRounds; ++r)
    script += StepScript(r, 0) + "save r" + std::to_string(r) + "\n";
  ASSERT_TRUE(RunTavin(dry.path, script).exited(0));
  for (int r = 0; r < kSignalRounds; ++r)
    images.push_back(ReadHostFile(dry / ("R" + std::to_string(r))));
}

// Waits for the moment round `round`'s signal comes, a phase of SAVE by
// rename or in place, or a delay.
void AwaitPhase(int round, bool in_place, Watch& watch, std::mt19937& random) {
  auto is_base = [](const std::string& n) { return n == "BASE.TXT"; };
  auto is_disk = [](const std::string& n) { return n == "DISK.TXT"; };
  switch (round % 4) {
    case 0:
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      break;
    case 1:  // the temporary file made; in place, soon after the base image read
      if (in_place) {
        ASSERT_TRUE(watch.WaitFor(IN_CLOSE_NOWRITE, is_base));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
      } else {
        ASSERT_TRUE(watch.WaitFor(IN_CREATE, IsTemporary));
      }
      break;
    case 2:  // the temporary file written; in place, the base image read
      ASSERT_TRUE(in_place ? watch.WaitFor(IN_CLOSE_NOWRITE, is_base)
                           : watch.WaitFor(IN_MODIFY, IsTemporary));
      break;
    case 3:  // renamed; in place, written
      ASSERT_TRUE(in_place ? watch.WaitFor(IN_MODIFY, is_disk)
                           : watch.WaitFor(IN_MOVED_TO, is_disk));
      break;
  }
}

// Rounds of one signal on one way of SAVE: each round's `images` saved and
// signalled at a phase of it.
void SignalEachRound(int signal_number, bool in_place, const std::vector<std::string>& images,
                     std::mt19937& random) {
  TempFolder folder;
  WriteHostFile(folder / "BASE.TXT", BaseImage());
  WriteHostFile(folder / "DISK.TXT", BaseImage());
  std::vector<std::string> known = {"BASE.TXT", "DISK.TXT"};
  if (in_place) {
    ASSERT_EQ(link((folder / "DISK.TXT").c_str(), (folder / "HARD.TXT").c_str()), 0);
    known.push_back("HARD.TXT");
  }
  Watch watch(folder.path);
  ASSERT_GE(watch.fd, 0) << "no inotify here";
  std::string on_disk = BaseImage();
  int new_whole = 0;
  for (int r = 0; r < kSignalRounds; ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    Tavin tavin;
    tavin.Start(folder.path);
    ASSERT_TRUE(tavin.WaitFor("TAVIN>", 1)) << tavin.shown;
    watch.Forget();
    tavin.Send(StepScript(r, 0) + "save disk.txt\n");
    ASSERT_NO_FATAL_FAILURE(AwaitPhase(r, in_place, watch, random));
    ASSERT_TRUE(tavin.Kill(signal_number));
    std::string now = ReadHostFile(folder / "DISK.TXT");
    ASSERT_TRUE(now == on_disk || now == images[r])
        << "DISK.TXT is neither image: " << now.size() << " bytes";
    new_whole += now == images[r] ? 1 : 0;
    on_disk = now;
    EXPECT_EQ(Listing(folder.path), known);
    if (in_place) {
      EXPECT_EQ(ReadHostFile(folder / "HARD.TXT"), now);
    }
  }
  ::testing::Test::RecordProperty(std::string(signal_number == SIGTERM ? "sigterm" : "sighup") +
                                      (in_place ? "_in_place" : "_by_rename") + "_new_image_whole",
                                  new_whole);
}

TEST(SaveKill, SigtermAndSighupDuringSaveLeaveNoTemporary) {
  std::vector<std::string> images;
  ASSERT_NO_FATAL_FAILURE(RoundImages(images));
  std::mt19937 random(20240612);
  for (int signal_number : {SIGTERM, SIGHUP}) {
    for (bool in_place : {false, true}) {
      SCOPED_TRACE(std::string(signal_number == SIGTERM ? "SIGTERM" : "SIGHUP") +
                   (in_place ? ", in place" : ", by rename"));
      SignalEachRound(signal_number, in_place, images, random);
    }
  }
}

}  // namespace
}  // namespace tavin
