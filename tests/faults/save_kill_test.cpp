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

#include <random>
#include <thread>

#include "faults/saving.h"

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
constexpr int kFiles = 10;

enum class Moment { kAfterADelay, kBaseLoaded, kTemporaryMade, kTemporaryWritten, kRenamed };
constexpr int kMoments = 5;

// A base disk of kFiles files F0 to F9, two clusters each, so the changes of
// a step run through the directory and the clusters.
std::string BaseImage() {
  std::vector<std::string> sectors;
  for (int i = 0; i < kFiles; ++i) {
    char entry[17];
    snprintf(entry, sizeof entry, "F%-7d50%02d%02d--", i, 2 * i, 2 * i + 1);
    sectors.push_back(entry);
  }
  sectors.resize(16, std::string(16, '@'));
  for (int c = 0; c < 2 * kFiles; ++c) {
    sectors.push_back("base text " + std::to_string(c) + std::string(16, '.'));
    sectors.back().resize(16);
    sectors.push_back(std::string(16, '+'));
  }
  return Image(sectors);
}

std::string StepText(int round, int step, int which) {
  std::string text = "round " + std::to_string(round) + " step " + std::to_string(step) + " file " +
                     std::to_string(which) + " ";
  size_t length = 40 + (round * 7 + step * 13 + which * 29) % 57;
  while (text.size() < length) text += static_cast<char>('a' + text.size() % 26);
  return text;
}

std::string StepScript(int round, int step) {
  int first = (round * 3 + step) % kFiles, second = (first + 1 + round % 7) % kFiles;
  return "load base.txt\nchange f" + std::to_string(first) + "\n" + StepText(round, step, 0) +
         "\nchange f" + std::to_string(second) + "\n" + StepText(round, step, 1) + "\n";
}

// ---- One run of tavin over pipes -------------------------------------------------

struct Tavin {
  pid_t pid = -1;
  int input = -1, output = -1;
  std::string shown;

  void Start(const std::string& folder) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      if (dup2(in[0], 0) != 0 || dup2(out[1], 1) != 1 || dup2(null, 2) != 2 ||
          chdir(folder.c_str()) != 0)
        _exit(126);
      execl(TAVIN_BINARY, TAVIN_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input = in[1];
    output = out[0];
    fcntl(output, F_SETFL, O_NONBLOCK);
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(input, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `wanted` has been shown `times` times in all.
  bool WaitFor(const std::string& wanted, size_t times) {
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      if (Count(shown, wanted) >= times) return true;
      pollfd p = {output, POLLIN, 0};
      poll(&p, 1, 20);
      Drain(output, shown);
    }
    return false;
  }

  // Sends `signal_number`; true when that signal is what ended it.
  bool Kill(int signal_number = SIGKILL) {
    kill(pid, signal_number);
    int status;
    waitpid(pid, &status, 0);
    close(input);
    close(output);
    pid = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
  }
};

// ---- The folder watched ------------------------------------------------------------

struct Watch {
  int fd = -1;
  explicit Watch(const std::string& folder) {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && inotify_add_watch(fd, folder.c_str(),
                                     IN_CREATE | IN_MODIFY | IN_CLOSE_NOWRITE | IN_MOVED_TO) < 0) {
      close(fd);
      fd = -1;
    }
  }
  ~Watch() { close(fd); }

  void Forget() {
    alignas(inotify_event) char buffer[8192];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  }

  // Waits for an event of `mask` on a name that `matches`.
  template <typename Matches>
  bool WaitFor(uint32_t mask, Matches matches) {
    alignas(inotify_event) char buffer[8192];
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t got = read(fd, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        auto* event = reinterpret_cast<inotify_event*>(buffer + at);
        at += sizeof(inotify_event) + event->len;
        if ((event->mask & mask) && event->len > 0 && matches(std::string(event->name)))
          return true;
      }
    }
    return false;
  }
};

// Whether `name` is one of the temporary files a SAVE of `target` leaves when
// it is killed: ".{target}.tavin-save-" and six characters.
bool IsSaveTemporary(const std::string& name, const std::string& target) {
  std::string prefix = "." + target + ".tavin-save-";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool IsTemporary(const std::string& name) {
  return IsSaveTemporary(name, "DISK.TXT");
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

  // Every step's image, from one run that saves each to a file of its own.
  std::vector<std::vector<std::string>> images(kRounds);
  {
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
        images[r].push_back(
            ReadHostFile(dry / ("R" + std::to_string(r) + "S" + std::to_string(s))));
        ASSERT_EQ(Count(images[r].back(), "\r\n"), 112u) << r << " " << s;
        // Steps differ at the top and deep inside, so a mix would show.
        std::string before = s > 0 ? images[r][s - 1] : BaseImage();
        ASSERT_NE(images[r].back().substr(0, 18 * 16), before.substr(0, 18 * 16));
      }
    }
  }

  TempFolder folder;
  WriteHostFile(folder / "BASE.TXT", BaseImage());
  WriteHostFile(folder / "DISK.TXT", BaseImage());
  Watch watch(folder.path);
  ASSERT_GE(watch.fd, 0) << "no inotify here";
  std::string on_disk = BaseImage();  // the image DISK.TXT holds between rounds
  int old_kept = 0, new_whole = 0, temporaries_left = 0, inside = 0;
  std::vector<std::string> left;  // temporary files seen so far

  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    Tavin tavin;
    tavin.Start(folder.path);
    ASSERT_TRUE(tavin.WaitFor("TAVIN>", 1)) << tavin.shown;
    std::string last_saved = on_disk;
    for (int s = 0; s < killed_step[r]; ++s) {
      tavin.Send(StepScript(r, s) + "save disk.txt\nver\n");
      ASSERT_TRUE(tavin.WaitFor("Version - 27.08.04\n\nTAVIN>", s + 1)) << tavin.shown;
      last_saved = images[r][s];
    }
    int k = killed_step[r];
    watch.Forget();
    tavin.Send(StepScript(r, k) + "save disk.txt\n");
    switch (moment[r]) {
      case Moment::kAfterADelay:  // short ones too, to land before SAVE begins
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (r % 8 ? 3000 : 200)));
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
        ASSERT_TRUE(
            watch.WaitFor(IN_MOVED_TO, [](const std::string& n) { return n == "DISK.TXT"; }));
        break;
    }
    ASSERT_TRUE(tavin.Kill());

    std::string now = ReadHostFile(folder / "DISK.TXT");
    const std::string& being_saved = images[r][k];
    ASSERT_TRUE(now == last_saved || now == being_saved)
        << "DISK.TXT is neither image: " << now.size() << " bytes";
    if (moment[r] == Moment::kRenamed) {
      EXPECT_EQ(now, being_saved);
    }
    (now == being_saved ? new_whole : old_kept)++;
    on_disk = now;

    // What the kill left: only the known files and SAVE's temporaries, each a
    // beginning of the image that was being written. An earlier one was
    // removed by this round's SAVE, which began by clearing them.
    size_t present = 0;
    for (const std::string& name : Listing(folder.path)) {
      if (name == "BASE.TXT" || name == "DISK.TXT") continue;
      ASSERT_TRUE(IsTemporary(name)) << name;
      ++present;
      if (std::find(left.begin(), left.end(), name) != left.end()) continue;
      left.push_back(name);
      ++temporaries_left;
      if (now == last_saved) ++inside;
      std::string part = ReadHostFile(folder / name);
      EXPECT_EQ(being_saved.compare(0, part.size(), part), 0) << name << " is no beginning";
    }
    EXPECT_LE(present, 1u);
  }

  // DISK.TXT still loads as the image, whatever temporaries lie beside it,
  // and one SAVE of it removes them all.
  Result run = RunTavin(folder.path, "save disk.txt\nsave check.txt\n");
  EXPECT_TRUE(run.exited(0));
  EXPECT_EQ(ReadHostFile(folder / "CHECK.TXT"), on_disk);
  EXPECT_EQ(ReadHostFile(folder / "DISK.TXT"), on_disk);
  EXPECT_EQ(Listing(folder.path), (std::vector<std::string>{"BASE.TXT", "CHECK.TXT", "DISK.TXT"}));

  RecordProperty("rounds", kRounds);
  RecordProperty("kills_keeping_the_last_image", old_kept);
  RecordProperty("kills_keeping_the_new_image", new_whole);
  RecordProperty("temporary_files_left", temporaries_left);
  std::printf(
      "%d kills: %d before SAVE made its file, %d inside SAVE before the rename (a temporary "
      "left), %d after it (the new image whole)\n",
      kRounds, old_kept - inside, inside, new_whole);
  // Kills at the temporary file's making and closing must find SAVE inside.
  EXPECT_GT(inside, 0);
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

// SIGTERM and SIGHUP at every phase of SAVE: tavin dies of the signal,
// DISK.TXT holds the old image or the new one, and no temporary file is left.
// The same on the in-place way (DISK.TXT with a second link), where no
// temporary file is made and the signal must never find the image half
// rewritten.
TEST(SaveKill, SigtermAndSighupDuringSaveLeaveNoTemporary) {
#if defined(TAVIN_SANITIZED)
  constexpr int kSignalRounds = 20;
#else
  constexpr int kSignalRounds = 60;
#endif
  // The image each round saves, from one run that saves them all.
  std::vector<std::string> images(kSignalRounds);
  {
    TempFolder dry;
    WriteHostFile(dry / "BASE.TXT", BaseImage());
    std::string script;
    for (int r = 0; r < kSignalRounds; ++r)
      script += StepScript(r, 0) + "save r" + std::to_string(r) + "\n";
    ASSERT_TRUE(RunTavin(dry.path, script).exited(0));
    for (int r = 0; r < kSignalRounds; ++r)
      images[r] = ReadHostFile(dry / ("R" + std::to_string(r)));
  }
  std::mt19937 random(20240612);
  for (int signal_number : {SIGTERM, SIGHUP}) {
    for (bool in_place : {false, true}) {
      SCOPED_TRACE(std::string(signal_number == SIGTERM ? "SIGTERM" : "SIGHUP") +
                   (in_place ? ", in place" : ", by rename"));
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
        auto is_disk = [](const std::string& n) { return n == "DISK.TXT"; };
        switch (r % 4) {
          case 0:
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            break;
          case 1:  // the temporary file made; in place, soon after the base image read
            if (in_place) {
              ASSERT_TRUE(watch.WaitFor(IN_CLOSE_NOWRITE,
                                        [](const std::string& n) { return n == "BASE.TXT"; }));
              std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            } else {
              ASSERT_TRUE(watch.WaitFor(IN_CREATE, IsTemporary));
            }
            break;
          case 2:  // the temporary file written; in place, the base image read
            ASSERT_TRUE(in_place
                            ? watch.WaitFor(IN_CLOSE_NOWRITE,
                                            [](const std::string& n) { return n == "BASE.TXT"; })
                            : watch.WaitFor(IN_MODIFY, IsTemporary));
            break;
          case 3:  // renamed; in place, written
            ASSERT_TRUE(in_place ? watch.WaitFor(IN_MODIFY, is_disk)
                                 : watch.WaitFor(IN_MOVED_TO, is_disk));
            break;
        }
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
      RecordProperty(std::string(signal_number == SIGTERM ? "sigterm" : "sighup") +
                         (in_place ? "_in_place" : "_by_rename") + "_new_image_whole",
                     new_whole);
    }
  }
}

}  // namespace
}  // namespace tavin
