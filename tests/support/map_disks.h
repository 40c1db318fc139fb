// Test support for the map's unit tests: disks made in memory, of random
// entries and clusters built from the pieces real and hand-edited entries are
// made of, or by a random session of commands.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "disk/disk.h"
#include "fs/fs.h"
#include "shell/shell.h"
#include "support/capture.h"

namespace tavin::testing_support {

inline void SetEntry(int i, const std::string& entry) {
  simulated_disk.sectors[i] = Fit<16>(T(entry));
}

// A disk of random entries built from the pieces real and hand-edited entries
// are made of, and random cluster contents, every byte value included.
inline void RandomDisk(std::mt19937& random) {
  const std::vector<std::string> names = {"MEMO    ",
                                          "@EMO    ",
                                          "LETTER  ",
                                          "@ETTER  ",
                                          "@@@@@@@@",
                                          "        ",
                                          "A",
                                          "@",
                                          "",
                                          "E\x1b[2JX  ",
                                          "B\x07\x08\x0a\x0d  Z",
                                          "\x8f\xe0\xa8\xa2\xa5\xe2  ",
                                          "MEMO"};
  const std::vector<std::string> lengths = {"05", "96", "00", "32", "33", " 5", "$A", "-5",
                                            "+7", "XX", "5 ", "@@", "--", "99", ""};
  std::vector<std::string> clusters = {"--", "99", "-5", "$F", " 3", "+7", "-1", "@@", "4"};
  for (int c = 0; c < 48; ++c) clusters.push_back((c < 10 ? "0" : "") + std::to_string(c));
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  for (int i = 0; i < 16; ++i) {
    std::string entry = pick(names);
    if (entry.size() == 8)
      entry += pick(lengths) + pick(clusters) + pick(clusters) + pick(clusters);
    SetEntry(i, entry.substr(0, 16));
  }
  for (int s = 16; s < 112; ++s) {
    std::string sector(std::uniform_int_distribution<int>(0, 16)(random), '@');
    for (char& ch : sector)
      if (random() % 3 == 0) ch = static_cast<char>(random() % 256);
    simulated_disk.sectors[s] = Fit<16>(T(sector));
  }
  RebuildClusterTable();
}

// Slots that are neither free nor empty.
inline int UsedSlots() {
  int used = 0;
  for (const SlotView& view : MapDisk().slots)
    used += view.state != SlotState::kFree && view.state != SlotState::kEmpty;
  return used;
}

// A disk as the system writes it: a random session of CREATE, DEL, UNERASE,
// REN, COPY and CHANGE on a blank disk, the shell reading its keys from
// memory, and no command kept that makes more than `max_used` slots used
// (more than 8 also brings more names, and more files made first, each of a
// name of its own). A file
// takes the lowest free or deleted slot, so the used slots are the first
// ones. The names share their last letters often, so that UNERASE meets
// lower slots of its name and lower live files of the name with another first
// letter; names and texts are ASCII, the texts lower-case letters and blanks.
inline void SessionDisk(std::mt19937& random, int max_used = 8) {
  std::vector<std::string> names = {"DRAFT", "CRAFT", "MEMO",     "DEMO", "LETTER", "SUMMARY",
                                    "NOTES", "VOTES", "BOOKLIST", "A",    "PLAN",   "TODO"};
  if (max_used > 8)
    names.insert(names.end(), {"SONG", "LONG", "BIRDS", "WORDS", "MAPS", "CAPS", "QUIZ", "DIARY"});
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  auto name = [&] { return names[below(static_cast<int>(names.size()))]; };
  // Mostly a file there is: most commands then do something.
  auto live_name = [&] {
    std::vector<std::string> live;
    for (int i = 0; i < 16; ++i) {
      std::string entry = S(EntryName(i));
      if (!entry.empty() && entry[0] != '@') live.push_back(entry.substr(0, entry.find(' ')));
    }
    return live.empty() || below(4) == 0 ? name() : live[below(static_cast<int>(live.size()))];
  };
  auto text = [&] {
    std::string line;
    for (int length = below(97); static_cast<int>(line.size()) < length;)
      line += below(6) == 0 ? ' ' : static_cast<char>('a' + below(26));
    return line + "\n";
  };
  CaptureConsole([&] {
    ConsoleStartOutput();
    FormatDisk();
    // Files made, then changed, deleted, undeleted, renamed and copied, then
    // more of them deleted.
    int made = (max_used > 8 ? 14 : 4) + below(7), steps = below(30), deletions = below(7);
    for (int step = 0; step < made + steps + deletions; ++step) {
      Disk before = simulated_disk;
      std::string command, keys;
      int what = step < made ? 0 : step >= made + steps ? 3 : below(12);
      switch (what) {
        case 0:
        case 1:
        case 2:
          // A full directory's first files have names of their own.
          command = "create " + (max_used > 8 && step < made ? names[step] : name()), keys = text();
          break;
        case 3:
        case 4:
        case 5:
          command = "del " + live_name();
          break;
        case 6:
        case 7:
          command = "unerase " + std::string(1, "ABCDLMNPSTV"[below(11)]) + name().substr(1);
          break;
        case 8:
          command = "ren " + live_name() + " " + name();
          break;
        case 9:
          command = "copy " + live_name() + " " + name();
          break;
        default:
          command = "change " + live_name(), keys = text();
          break;
      }
      ConsoleStartInMemory(reinterpret_cast<const unsigned char*>(keys.data()),
                           static_cast<int>(keys.size()));
      ExecuteCommand(T(command));
      if (UsedSlots() > max_used) {
        simulated_disk = before;
        RebuildClusterTable();
      }
    }
    ConsoleEndInMemory();
  });
}

}  // namespace tavin::testing_support
