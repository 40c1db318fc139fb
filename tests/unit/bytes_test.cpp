// The byte tricks of text/bytes.h, each against the plain loop it stands for:
// the same answer for every byte at every place, runs of every length, and
// reads that start anywhere in a word.
#include "text/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace tavin {
namespace {

// Gives the index of the first match, or 16 when none of the bytes matches, so a result below 16
// is an index. It may read all sixteen bytes, so that many must be readable.
int PlainFirstOfSixteen(const unsigned char* at, unsigned char wanted) {
  for (int i = 0; i < 16; ++i)
    if (at[i] == wanted) return i;
  return 16;
}

// The count is tested before the byte is read, so a count of 0 reads nothing and gives 0.
int PlainPrintableAsciiLength(const unsigned char* chars, int count) {
  int length = 0;
  while (length < count && chars[length] >= 32 && chars[length] <= 126) ++length;
  return length;
}

TEST(FirstOfSixteen, FindsTheFirstOfEveryByteAtEveryPlace) {
  unsigned char sixteen[16];
  // For wanted 255 the filler wraps round to 0, so it still differs from the byte looked for.
  for (int wanted = 0; wanted < 256; ++wanted)
    for (int place = 0; place <= 16; ++place) {
      // Every other byte is wanted + 1, and a second `wanted` follows the first.
      memset(sixteen, static_cast<unsigned char>(wanted + 1), sizeof sixteen);
      // Place 16 leaves the byte out altogether, which must give 16.
      if (place < 16) sixteen[place] = static_cast<unsigned char>(wanted);
      // From place 13 on there is no room for the second match, so the first stands alone.
      if (place + 3 < 16) sixteen[place + 3] = static_cast<unsigned char>(wanted);
      ASSERT_EQ(FirstOfSixteen(sixteen, static_cast<unsigned char>(wanted)),
                PlainFirstOfSixteen(sixteen, static_cast<unsigned char>(wanted)))
          << "byte " << wanted << " at " << place;
    }
}

TEST(FirstOfSixteen, AgreesOnRandomBytes) {
  std::mt19937 random(866);
  unsigned char sixteen[16];
  for (int round = 0; round < 20000; ++round) {
    // Values run from 11 to 14, so 13 usually occurs several times; about one round in a hundred
    // has none.
    for (unsigned char& byte : sixteen) byte = static_cast<unsigned char>(random() % 4 + 11);
    ASSERT_EQ(FirstOfSixteen(sixteen, 13), PlainFirstOfSixteen(sixteen, 13)) << round;
  }
}

TEST(PrintableAsciiLength, StopsAtTheFirstOtherByteWhereverItIs) {
  unsigned char line[64];
  for (int stop = 0; stop < 256; ++stop) {
    // Printable bytes would not end the run.
    if (stop >= 32 && stop <= 126) continue;
    for (int place = 0; place < 40; ++place)
      for (int count : {place, place + 1, 40, 64}) {
        // Filled anew each time, since the stop and its borders from the last place would
        // otherwise remain.
        memset(line, 'a', sizeof line);
        line[place] = static_cast<unsigned char>(stop);
        // The borders of the printable range around the stop, as a mask may
        // confuse them with it.
        if (place > 0) line[place - 1] = 126;
        if (place + 1 < 64) line[place + 1] = 32;
        // The answer is `place` for all four counts: the first count ends just before the stop
        // byte, the others take it in.
        ASSERT_EQ(PrintableAsciiLength(line, count), PlainPrintableAsciiLength(line, count))
            << "byte " << stop << " at " << place << " of " << count;
      }
  }
}

TEST(PrintableAsciiLength, AgreesOnRandomRunsFromEveryStart) {
  std::mt19937 random(127);
  unsigned char bytes[80];
  for (int round = 0; round < 5000; ++round) {
    for (unsigned char& byte : bytes)
      byte = static_cast<unsigned char>(random() % 16 == 0 ? random() % 256 : 32 + random() % 95);
    // At most 7 + 71 = 78 bytes are reached, within the 80 there are. Starts 0 to 7 give every
    // offset within an eight-byte word.
    int start = static_cast<int>(random() % 8), count = static_cast<int>(random() % 72);
    ASSERT_EQ(PrintableAsciiLength(bytes + start, count),
              PlainPrintableAsciiLength(bytes + start, count))
        << round;
  }
}

TEST(CopyPrintableAscii, CopiesWhatPrintableAsciiLengthCounts) {
  std::mt19937 random(32);
  unsigned char from[80], to[80];
  for (int round = 0; round < 5000; ++round) {
    for (unsigned char& byte : from)
      byte = static_cast<unsigned char>(random() % 24 == 0 ? random() % 256 : 32 + random() % 95);
    // 0xEE is not printable ASCII, so a byte rightly copied can't pass for the filler.
    memset(to, 0xEE, sizeof to);
    int count = static_cast<int>(random() % 80);
    int length = CopyPrintableAscii(from, count, to);
    ASSERT_EQ(length, PlainPrintableAsciiLength(from, count)) << round;
    ASSERT_EQ(memcmp(to, from, length), 0) << round;
    // Bytes between `length` and `count` go unchecked. With count 50 and a stop at 20, bytes 0 to
    // 19 must match, 20 to 49 may hold anything, and 50 to 79 must still be filler.
    for (int i = count; i < 80; ++i) ASSERT_EQ(to[i], 0xEE) << "written past the room " << round;
  }
}

TEST(CopyRun, CopiesTheRunAndNothingPastTheArrays) {
  unsigned char from[64];
  // Values 1 to 64 hold no zero, so a stray copied byte shows up in the zeroed target.
  for (int i = 0; i < 64; ++i) from[i] = static_cast<unsigned char>(i + 1);
  for (int count : {0, 1, 31, 32, 33, 40})
    for (int to_at : {0, 8, 24, 31, 32})
      for (int from_at : {0, 16, 24}) {
        // Only the target side can overrun: 33 + 31 = 64 just fits and is run, 33 + 32 = 65 is
        // skipped.
        if (from_at + count > 64 || to_at + count > 64) continue;
        struct {
          unsigned char inside[64];
          unsigned char after[8];  // must stay 0
        } to = {};
        CopyRun(to.inside, to_at, from, from_at, count);
        ASSERT_EQ(memcmp(to.inside + to_at, from + from_at, count), 0) << count << " at " << to_at;
        // Bytes before the run must stay 0. Those after it but still inside the 64 are not
        // compared, so a copy may spill there.
        for (int i = 0; i < to_at; ++i) ASSERT_EQ(to.inside[i], 0) << count << " at " << to_at;
        for (unsigned char byte : to.after) ASSERT_EQ(byte, 0) << count << " at " << to_at;
      }
}

}  // namespace
}  // namespace tavin
