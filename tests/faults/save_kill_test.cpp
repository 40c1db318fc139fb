// SAVE survives SIGKILL at any moment: the image on disk is always the last
// one saved whole or the one being saved, byte for byte; never a mix of them,
// never cut short.
//
// Round after round, the built tavin is started on DISK.TXT and driven over a
// pipe through steps of "load the base image, change two files, save
// disk.txt", and killed during one of them. Every step's image is known
// beforehand, from a run that saves each step to a file of its own. The kill
// comes at a random moment after the step is sent, or when the watched folder
// shows the base image read, SAVE's temporary file made, that file written, or
// the rename over DISK.TXT done, so every phase of SAVE is hit.
//
// A SIGKILL between making the temporary file and renaming it leaves that file
// behind: ".DISK.TXT.tavin-save-" and six characters, hidden, holding a
// beginning of the image being written. No LOAD takes it for the image; the
// next SAVE of DISK.TXT removes it, since no running Tavin holds its lock.
// SIGTERM and SIGHUP leave nothing: tavin removes the file as it dies.
#include <sys/file.h>
#include <sys/inotify.h>

#include <algorithm>
#include <random>
#include <thread>

#include "faults/killing.h"

namespace tavin {
namespace {

using namespace testing_support;

// A sanitized tavin takes ten times as long to start.
#if defined(TAVIN_SANITIZED)
constexpr int kRounds = 150;
#else
constexpr int kRounds = 400;
#endif
constexpr int kMaxSteps = 4;  // steps per round; the last one is killed

enum class Moment { kAfterADelay, kBaseLoaded, kTemporaryMade, kTemporaryWritten, kRenamed };
constexpr int kMoments = 5;

// Every step's image, from one run that saves each to a file of its own:
// `images[r][s]` for step s of round r, up to the round's killed step.
void StepImages(const int* killed_step, std::vector<std::vector<std::string>>& images) {
  TempFolder dry;
  WriteHostFile(dry / "BASE.TXT", BaseImage());
  std::string script;
  for (int r = 0; r < kRounds; ++r)
    for (int s = 0; s <= killed_step[r]; ++s)
      script += StepScript(r, s) + "save r" + std::to_string(r) + "s" + std::to_string(s) + "\n";
  Result run = RunTavin(dry.path, script);
  ASSERT_TRUE(run.exited(0));
  for (int r = 0; r < kRounds; ++r) {
    for (int s = 0; s <= killed_step[r]; ++s) {
      images[r].push_back(ReadHostFile(dry / ("R" + std::to_string(r) + "S" + std::to_string(s))));
      ASSERT_EQ(Count(images[r].back(), "\r\n"), 112u) << r << " " << s;
      // Steps differ at the top and deep inside, so a mix would show.
      std::string before = s > 0 ? images[r][s - 1] : BaseImage();
      ASSERT_NE(images[r].back().substr(0, 18 * 16), before.substr(0, 18 * 16));
    }
  }
}

// Waits for the moment a round's kill comes: after a delay, or when the
// folder shows a phase of SAVE under way.
void AwaitMoment(Moment moment, int round, Watch& watch, std::mt19937& random) {
  switch (moment) {
    case Moment::kAfterADelay:  // short ones too, to land before SAVE begins
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (round % 8 ? 3000 : 200)));
      break;
    case Moment::kBaseLoaded:  // the step's changes come next, then SAVE
      ASSERT_TRUE(
          watch.WaitFor(IN_CLOSE_NOWRITE, [](const std::string& n) { return n == "BASE.TXT"; }));
      break;
    case Moment::kTemporaryMade:
      ASSERT_TRUE(watch.WaitFor(IN_CREATE, IsTemporary));
      break;
    case Moment::kTemporaryWritten:
      ASSERT_TRUE(watch.WaitFor(IN_MODIFY, IsTemporary));
      break;
    case Moment::kRenamed:
      ASSERT_TRUE(watch.WaitFor(IN_MOVED_TO, [](const std::string& n) { return n == "DISK.TXT"; }));
      break;
  }
}

// What the kills left, counted over the rounds.
struct KillCounts {
  int old_kept = 0, new_whole = 0, temporaries_left = 0, inside = 0;
  std::vector<std::string> left;  // temporary files seen so far
};

// What a kill left in `folder`: only the known files and SAVE's temporaries,
// each a beginning of the image that was `being_saved`. An earlier one was
// removed by this round's SAVE, which began by clearing them. `old_kept`:
// DISK.TXT still holds the image saved before.
void CountWhatIsLeft(const TempFolder& folder, const std::string& being_saved, bool old_kept,
                     KillCounts& counts) {
  size_t present = 0;
  for (const std::string& name : Listing(folder.path)) {
    if (name == "BASE.TXT" || name == "DISK.TXT") continue;
    ASSERT_TRUE(IsTemporary(name)) << name;
    ++present;
    if (std::find(counts.left.begin(), counts.left.end(), name) != counts.left.end()) continue;
    counts.left.push_back(name);
    ++counts.temporaries_left;
    if (old_kept) ++counts.inside;
    std::string part = ReadHostFile(folder / name);
    EXPECT_EQ(being_saved.compare(0, part.size(), part), 0) << name << " is no beginning";
  }
  EXPECT_LE(present, 1u);
}

// Round `r`: tavin started on DISK.TXT in `folder`, its steps up to `killed`
// saved whole, and the SAVE of step `killed` killed at `moment`. `images` are
// the round's step images; `on_disk` the image DISK.TXT holds before the
// round, and after it.
void KillRound(int r, int killed, Moment moment, const std::vector<std::string>& images,
               const TempFolder& folder, Watch& watch, std::mt19937& random, std::string& on_disk,
               KillCounts& counts) {
  Tavin tavin;
  tavin.Start(folder.path);
  ASSERT_TRUE(tavin.WaitFor("TAVIN>", 1)) << tavin.shown;
  std::string last_saved = on_disk;
  for (int s = 0; s < killed; ++s) {
    tavin.Send(StepScript(r, s) + "save disk.txt\nver\n");
    ASSERT_TRUE(tavin.WaitFor("Version - 27.08.04\n\nTAVIN>", s + 1)) << tavin.shown;
    last_saved = images[s];
  }
  watch.Forget();
  tavin.Send(StepScript(r, killed) + "save disk.txt\n");
  ASSERT_NO_FATAL_FAILURE(AwaitMoment(moment, r, watch, random));
  ASSERT_TRUE(tavin.Kill());

  std::string now = ReadHostFile(folder / "DISK.TXT");
  const std::string& being_saved = images[killed];
  ASSERT_TRUE(now == last_saved || now == being_saved)
      << "DISK.TXT is neither image: " << now.size() << " bytes";
  if (moment == Moment::kRenamed) {
    EXPECT_EQ(now, being_saved);
  }
  (now == being_saved ? counts.new_whole : counts.old_kept)++;
  on_disk = now;
  CountWhatIsLeft(folder, being_saved, now == last_saved, counts);
}

TEST(SaveKill, EveryKillLeavesTheLastSavedImageOrTheOneBeingSaved) {
  std::mt19937 random(20240611);
  // Which step of each round is killed, and how.
  int killed_step[kRounds];
  Moment moment[kRounds];
  for (int r = 0; r < kRounds; ++r) {
    killed_step[r] = static_cast<int>(random() % kMaxSteps);
    moment[r] = static_cast<Moment>(r % kMoments);
  }
  std::vector<std::vector<std::string>> images(kRounds);
  ASSERT_NO_FATAL_FAILURE(StepImages(killed_step, images));

  TempFolder folder;
  WriteHostFile(folder / "BASE.TXT", BaseImage());
  WriteHostFile(folder / "DISK.TXT", BaseImage());
  Watch watch(folder.path);
  ASSERT_GE(watch.fd, 0) << "no inotify here";
  std::string on_disk = BaseImage();  // the image DISK.TXT holds between rounds
  KillCounts counts;
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    ASSERT_NO_FATAL_FAILURE(
        KillRound(r, killed_step[r], moment[r], images[r], folder, watch, random, on_disk, counts));
  }

  // DISK.TXT still loads as the image, whatever temporaries lie beside it,
  // and one SAVE of it removes them all.
  Result run = RunTavin(folder.path, "save disk.txt\nsave check.txt\n");
  EXPECT_TRUE(run.exited(0));
  EXPECT_EQ(ReadHostFile(folder / "CHECK.TXT"), on_disk);
  EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), on_disk);
  EXPECT_EQ(Listing(folder.path), (std::vector<std::string>{"BASE.TXT", "CHECK.TXT", "DISK.TXT"}));

  RecordProperty("rounds", kRounds);
  RecordProperty("kills_keeping_the_last_image", counts.old_kept);
  RecordProperty("kills_keeping_the_new_image", counts.new_whole);
  RecordProperty("temporary_files_left", counts.temporaries_left);
  std::printf(
      "%d kills: %d before SAVE made its file, %d inside SAVE before the rename (a temporary "
      "left), %d after it (the new image whole)\n",
      kRounds, counts.old_kept - counts.inside, counts.inside, counts.new_whole);
  // Kills at the temporary file's making and closing must find SAVE inside.
  EXPECT_GT(counts.inside, 0);
}

// A temporary file of SAVE, even one holding a whole image, is never loaded
// in place of DISK.TXT: not when DISK.TXT is missing, not when it differs
// only in case. The next SAVE of the image removes the temporaries of that
// image that no running Tavin holds (here the test holds one, as a Tavin
// writing it would), and leaves alone those of another name and names that
// only look like one. The image is in the current folder, or in a subfolder
// whose temporaries are those removed, while the same names in the current
// folder, no temporaries of that image, all stay.
TEST(SaveKill, LeftoverTemporariesAreNeverTakenForTheImageAndASaveRemovesTheStaleOnes) {
  const std::vector<std::string> kept = {
      ".DISK.TXT.tavin-save-AbC123",   // of another name
      ".disk.txt.tavin-save-Held42",   // held
      ".disk.txt.tavin-save-a.b.c.",   // look like temporaries, but are a user's
      ".disk.txt.tavin-save-backup1",  //
      ".disk.txt.tavin-save-notes.bak"};
  const std::string stale = ".disk.txt.tavin-save-xyz789";
  std::string other = Image({"OTHER   0000----"});
  for (std::string place : {"", "SUB/"}) {
    SCOPED_TRACE(place.empty() ? "the image in the current folder" : "the image in a subfolder");
    TempFolder folder;
    std::string images = folder.path + "/" + place;
    mkdir(images.c_str(), 0755);
    std::vector<std::string> names = kept;
    names.push_back(stale);
    for (const std::string& name : names) {
      WriteHostFile(images + name, other);
      if (!place.empty()) WriteHostFile(folder / name, other);
    }
    Result missing = RunTavin(folder.path, "load " + place + "disk.txt\ndir\n");
    EXPECT_NE(missing.output.find("TAVIN>load " + place + "disk.txt\nFile \"" + place +
                                  "DISK.TXT\" not found\n"),
              std::string::npos)
        << missing.output;
    EXPECT_EQ(missing.output.find("OTHER"), std::string::npos);

    int held = open((images + ".disk.txt.tavin-save-Held42").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    WriteHostFile(images + "disk.txt", SampleImage());
    Result found =
        RunTavin(folder.path, "load " + place + "disk.txt\nsave " + place + "disk.txt\n");
    close(held);
    EXPECT_TRUE(found.exited(0));
    EXPECT_EQ(ReadHostFile(images + "disk.txt"), SampleImage());
    std::vector<std::string> left = kept;
    left.push_back("disk.txt");
    EXPECT_EQ(Listing(images), left);
    for (const std::string& name : kept) EXPECT_EQ(ReadHostFile(images + name), other) << name;
    if (!place.empty()) {
      names.push_back("SUB");
      std::sort(names.begin(), names.end());
      EXPECT_EQ(Listing(folder.path), names) << "the current folder";
    }
  }
}

// Two Tavins save one new name at once: the first is held between writing its
// temporary file and renaming it (by the shim, host_shim.cpp), while the
// second makes and renames its own. The second clears stale temporaries
// first, but the first's is locked: both SAVEs succeed, and the first,
// renamed last, leaves its image.
TEST(SaveKill, TwoTavinsSavingOneNameAtOnceBothSucceed) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  std::string hold = folder / "hold";
  ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
  Result first;
  std::thread first_run([&] {
    first = RunTavin(folder.path, kChange + "save new.txt\n", [&] {
      return Preload(TAVIN_HOST_SHIM, {{"TAVIN_SHIM_HOLD_RENAME", hold}});
    });
  });
  // The FIFO opens for writing once the first is held at its rename.
  int holding = -1;
  for (auto deadline = Clock::now() + kPatience; holding < 0 && Clock::now() < deadline;) {
    holding = open(hold.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (holding < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(holding, 0) << "the first never came to its rename";
  EXPECT_EQ(Temporaries(folder.path).size(), 1u);
  Result second = RunTavin(folder.path, "create m\nthe second's text\nsave new.txt\n");
  std::string saved_second = ReadHostFile(folder / "NEW.TXT");
  close(holding);
  first_run.join();
  for (const Result* run : {&first, &second}) {
    EXPECT_TRUE(run->exited(0)) << run->status;
    EXPECT_NE(run->output.find("TAVIN>save new.txt\n\nTAVIN>"), std::string::npos) << run->output;
  }
  EXPECT_NE(saved_second.find("the second's te"), std::string::npos) << saved_second;
  EXPECT_EQ(ReadHostFile(folder / "NEW.TXT"), ChangedImage());
  EXPECT_EQ(Temporaries(folder.path), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavin
