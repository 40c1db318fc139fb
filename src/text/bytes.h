// Byte tricks: the few places where Tavin reads several bytes as one word or
// one vector, or moves a run of a size fixed at compile time, because a
// benchmark showed that it pays for a user. Each has a plain loop beside it in
// tests/unit/bytes_test.cpp that must give the same answer for every input:
// read that first.
//
// Elsewhere a common case is at most taken first, in plain code that says so
// where it stands: a text copied whole when its capacity is known at compile
// time (text.h's Fit, Append, PartAt and Equal), a field of two digits read or
// written at once (text.cpp's ReadNumberField and PutNumber, fs.cpp's
// ReadField and ClusterField), a padded name compared as its 8 bytes (fs.cpp's
// FindFile).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavin {

// The place (0 to 15) of the first byte equal to `wanted` among the 16 bytes
// at `at`, or 16 when none is. All 16 are read, compared as one vector: LOAD
// looks for the CR of each image line this way.
inline int FirstOfSixteen(const unsigned char* at, unsigned char wanted) {
  using Sixteen = unsigned char __attribute__((vector_size(16)));
  Sixteen bytes;
  memcpy(&bytes, at, 16);
  Sixteen equal = bytes == wanted;  // all ones where `wanted` is
  std::uint64_t halves[2];
  memcpy(halves, &equal, sizeof halves);
  // A half's first byte set is its lowest in memory.
  auto first_set = [](std::uint64_t half) {
    return (std::endian::native == std::endian::little ? std::countr_zero(half)
                                                       : std::countl_zero(half)) /
           8;
  };
  return halves[0] != 0 ? first_set(halves[0]) : halves[1] != 0 ? 8 + first_set(halves[1]) : 16;
}

// How many of the eight bytes of `eight`, in their order in memory, are
// printable ASCII (32 to 126) before the first that is not: 8 when all are.
inline int PrintableOfEight(std::uint64_t eight) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  // A byte below 32, or above 126. The lowest flag of each is exact: a borrow
  // or carry runs upward only out of a byte that is flagged itself.
  std::uint64_t below_32 = (eight - kOnes * 32) & ~eight & kHighBits;
  std::uint64_t above_126 = ((eight + kOnes) | eight) & kHighBits;
  std::uint64_t flags = below_32 | above_126;
  if (flags == 0) return 8;
  return (std::endian::native == std::endian::little ? std::countr_zero(flags)
                                                     : std::countl_zero(flags)) /
         8;
}

// How many of the `count` bytes at `chars` are printable ASCII (32 to 126)
// before the first that is not, tested eight at a step. Most bytes the
// console writes and reads are such a run.
inline int PrintableAsciiLength(const unsigned char* chars, int count) {
  int length = 0;
  for (; length + 8 <= count; length += 8) {
    std::uint64_t eight;
    memcpy(&eight, chars + length, 8);
    int printable = PrintableOfEight(eight);
    if (printable < 8) return length + printable;
  }
  while (length < count && chars[length] >= 32 && chars[length] < 127) ++length;
  return length;
}

// PrintableAsciiLength of the `count` bytes at `from`, the run copied to `to`
// as it is found, eight bytes a step. `to` has room for `count` bytes: up to
// seven past the run may be written too.
inline int CopyPrintableAscii(const unsigned char* from, int count, unsigned char* to) {
  int length = 0;
  for (; length + 8 <= count; length += 8) {
    std::uint64_t eight;
    memcpy(&eight, from + length, 8);
    memcpy(to + length, &eight, 8);
    int printable = PrintableOfEight(eight);
    if (printable < 8) return length + printable;
  }
  for (; length < count && from[length] >= 32 && from[length] < 127; ++length)
    to[length] = from[length];
  return length;
}

// The most bytes CopyRun moves in one step of a size known at compile time.
inline constexpr int kShortRun = 32;

// Copies the `count` bytes at `from[from_at]` to `to[to_at]`. A run of
// kShortRun or fewer, as most lines of a session are, is moved as kShortRun
// bytes at once when both arrays have room for them (the bytes past `count`
// are then overwritten too, and must mean nothing); any other by memcpy.
template <std::size_t To, std::size_t From>
inline void CopyRun(unsigned char (&to)[To], int to_at, const unsigned char (&from)[From],
                    int from_at, int count) {
  constexpr int kTo = static_cast<int>(To), kFrom = static_cast<int>(From);
  if (count <= kShortRun && kTo - to_at >= kShortRun && kFrom - from_at >= kShortRun)
    memcpy(to + to_at, from + from_at, kShortRun);
  else
    memcpy(to + to_at, from + from_at, count);
}

}  // namespace tavin
