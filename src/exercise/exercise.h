// Exercises: a lesson on the file system, printed as a sheet for a student
// and as its key. From a seed and a level come a starting disk (the commands
// that make it, typed on a blank disk), a history of commands typed on it,
// and questions on what they did: what XDIR shows after a step, which
// clusters the cluster-use table holds free, what TYPE shows after an
// UNERASE, which steps were refused and how, and which command a step left
// out of the history was. Each answer of the key is what the shell itself
// printed, or the file system's own table held, when the setup and the
// history were run on a disk in memory; each question is one the sheet
// decides and does not answer itself.
//
// A layer of its own above the shell, beside the map: it runs command lines
// through the shell, on keys the console reads from memory with what is
// written kept there, and reads the disk through the file system. No host
// file is read, and none is written but the setup's disk when asked for; the
// same seed and level give the same exercise on every machine, compiler and
// build. `tavin --exercise SEED|FROM-TO [--answers] [--level N] [--disk
// FILE]` prints them and ends.
#pragma once

#include <cstdint>

namespace tavin {

// Seeds run from 0 to this.
inline constexpr std::uint32_t kMaxSeed = 4294967295u;

// The most sheets a class set prints.
inline constexpr int kMaxClassSet = 200;

// The levels: 1 the shortest histories, 3 the longest; 2 unless asked.
inline constexpr int kFirstLevel = 1;
inline constexpr int kLastLevel = 3;
inline constexpr int kDefaultLevel = 2;

// A seed for an exercise asked for without one: from the system's random
// numbers, or the clock when they cannot be had.
std::uint32_t DrawSeed();

// What tavin --exercise is asked for.
struct ExerciseRequest {
  std::uint32_t first_seed = 0;  // the seeds, first_seed to last_seed: at
  std::uint32_t last_seed = 0;   // most kMaxClassSet of them
  int level = kDefaultLevel;
  bool answers = false;             // the key instead of the sheet
  const char* disk_path = nullptr;  // where to write the setup's disk, one seed only
};

// Writes the sheet (or with `answers` the key) of each seed on standard
// output, within 80 columns, a form feed between two. With `disk_path` it
// first writes the disk the setup makes, as SAVE writes it, into a new host
// file there: when that cannot be done it writes nothing, gives the host's
// error code in *disk_error and returns 2 where a file exists there (EEXIST),
// 1 otherwise. Else *disk_error is 0 and the status 0 (a failed write of the
// output ends the program with status 1, as ConsoleStop does).
int RunExercises(const ExerciseRequest& request, int* disk_error);

}  // namespace tavin
