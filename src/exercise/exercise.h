// Exercises: a lesson on the file system, printed as a handout. From a seed
// come a starting disk (the commands that make it, typed on a blank disk), a
// history of commands typed on it, and questions on what they did: what XDIR
// shows after a step, which clusters the cluster-use table holds free, what
// TYPE shows after an UNERASE, which steps were refused and how, and which
// command a step left out of the history was. With the answers, each is what
// the shell itself printed, or the file system's own table held, when the
// setup and the history were run on a disk in memory.
//
// A layer of its own above the shell, beside the map: it runs command lines
// through the shell, on keys the console reads from memory with what is
// written kept there, and reads the disk through the file system. No host
// file is read or written; the same seed gives the same exercise on every
// machine, compiler and build. `tavin --exercise [SEED] [--answers]` prints
// one and ends.
#pragma once

#include <cstdint>

namespace tavin {

// Seeds run from 0 to this.
inline constexpr std::uint32_t kMaxSeed = 4294967295u;

// A seed for an exercise asked for without one: from the system's random
// numbers, or the clock when they cannot be had.
std::uint32_t DrawSeed();

// tavin --exercise [SEED] [--answers]: writes the exercise of `seed` on
// standard output, within 80 columns, with each answer under its question
// when `answers`. Returns the exit status, 0 (a failed write ends the program
// with status 1, as ConsoleStop does).
int RunExercise(std::uint32_t seed, bool answers);

}  // namespace tavin
