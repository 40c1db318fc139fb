// The disk image format: cutting the bytes of an image into sectors, and
// formatting the sectors as the bytes SAVE writes.
//
// An image is cut into lines a whole run at a time: memchr finds the Ctrl-Z
// that ends a block early, then each line's CR is looked for among its first
// sixteen bytes at once, and past them by memchr. Lines of 16 characters and
// CR LF, the lines SAVE writes, are taken a step each while they come. An
// image of LF line ends (its first CR or LF an LF) is cut at each LF or CR by
// memchr, plainly: such images come from an editor, one at a time.
#include "disk/image.h"

#include <cstring>

#include "text/bytes.h"

namespace tavin {

namespace {

constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;
constexpr unsigned char kCtrlZ = 26;

// The line ends of an image whose first bytes before `end` are at `at`: told
// by the first CR or LF among them, kNotSeen when there is neither.
LineEnds FirstLineEnd(const unsigned char* at, const unsigned char* end) {
  for (; at < end; ++at) {
    if (*at == kCR) return LineEnds::kCr;
    if (*at == kLF) return LineEnds::kLf;
  }
  return LineEnds::kNotSeen;
}

// Takes the lines of 16 characters and CR LF that start at `at`, the line
// SAVE writes for each sector the system fills, a step each while they come,
// as many as the bytes before `end` and the sectors before `last` hold; moves
// `at` past them and gives the sector after them.
SectorText* TakeWholeLines(unsigned char*& at, const unsigned char* end, SectorText* sector,
                           const SectorText* last) {
  constexpr int kWholeLine = kSectorLength + 2;
  long whole = (end - at) / kWholeLine;
  if (whole > last - sector) whole = last - sector;
  for (; whole > 0 && FirstOfSixteen(at, kCR) == kSectorLength && at[kSectorLength] == kCR &&
         at[kSectorLength + 1] == kLF;
       --whole) {
    memcpy(sector->chars, at, kSectorLength);
    sector->length = kSectorLength;
    at += kWholeLine;
    ++sector;
  }
  return sector;
}

// Cuts the lines of a CR image from `at` to `end` into sectors from `sector`
// on; gives the sector it stopped at. An image still in its first line (no
// CR or LF yet) is cut here too: with no CR, its line stays open.
SectorText* CutCrLines(LineCut& cut, unsigned char* at, unsigned char* end, SectorText* sector) {
  SectorText* const last = cut.into->sectors + kSectorCount;
  while (at < end) {
    sector = TakeWholeLines(at, end, sector, last);
    if (sector == last) {
      cut.done = true;
      break;
    }
    if (at == end) break;
    // Any other line. Its first 16 bytes are read past `end` when the block
    // ends sooner; a CR found there is not taken.
    int first = FirstOfSixteen(at, kCR);
    long left = end - at;
    unsigned char* cr = end;
    if (first < kSectorLength) {
      if (first < left) cr = at + first;
    } else if (left > kSectorLength) {
      void* found = memchr(at + kSectorLength, kCR, left - kSectorLength);
      if (found != nullptr) cr = static_cast<unsigned char*>(found);
    }
    long length = cr - at;
    memcpy(sector->chars, at, kSectorLength);
    sector->length = static_cast<int>(length < kSectorLength ? length : kSectorLength);
    if (cr == end) {
      cut.in_line = true;
      break;
    }
    at = cr + 1;
    if (++sector == last) {  // lines after the 112th are not read
      cut.done = true;
      break;
    }
    if (at == end)
      cut.after_cr = true;
    else if (*at == kLF)
      ++at;
  }
  return sector;
}

// Cuts the lines of an LF image from `at` to `end`, as CutCrLines does: a
// line ends at an LF, or at a CR, which takes one LF right after it (a CR in
// a sector would end a line in the image SAVE writes).
SectorText* CutLfLines(LineCut& cut, unsigned char* at, unsigned char* end, SectorText* sector) {
  SectorText* const last = cut.into->sectors + kSectorCount;
  while (at < end) {
    void* lf = memchr(at, kLF, end - at);
    unsigned char* stop = lf ? static_cast<unsigned char*>(lf) : end;
    if (void* cr = memchr(at, kCR, stop - at)) stop = static_cast<unsigned char*>(cr);
    long length = stop - at;
    memcpy(sector->chars, at, kSectorLength);
    sector->length = static_cast<int>(length < kSectorLength ? length : kSectorLength);
    if (stop == end) {
      cut.in_line = true;
      break;
    }
    bool cr_ended = *stop == kCR;
    at = stop + 1;
    if (++sector == last) {  // lines after the 112th are not read
      cut.done = true;
      break;
    }
    if (!cr_ended) continue;
    if (at == end)
      cut.after_cr = true;
    else if (*at == kLF)
      ++at;
  }
  return sector;
}

}  // namespace

void CutLines(LineCut& cut, unsigned char* block, long count) {
  unsigned char* at = block;
  unsigned char* end = block + count;
  if (void* ctrl_z = memchr(at, kCtrlZ, count)) {
    end = static_cast<unsigned char*>(ctrl_z);
    cut.done = true;
  }
  // Told once, by the first CR or LF before any Ctrl-Z, whichever block it is in.
  if (cut.ends == LineEnds::kNotSeen) cut.ends = FirstLineEnd(at, end);
  if (cut.after_cr && at < end && *at == kLF) ++at;
  cut.after_cr = false;
  SectorText* sector = cut.into->sectors + cut.sector;
  if (cut.in_line) {  // the line begun in the block before is cut again from its start
    at -= sector->length;
    memcpy(at, sector->chars, sector->length);
    cut.in_line = false;
  }
  sector = cut.ends == LineEnds::kLf ? CutLfLines(cut, at, end, sector)
                                     : CutCrLines(cut, at, end, sector);
  cut.sector = static_cast<int>(sector - cut.into->sectors);
}

void FinishCut(const LineCut& cut) {
  for (int n = cut.sector + (cut.in_line ? 1 : 0); n < kSectorCount; ++n)
    cut.into->sectors[n] = kUnusedSector;
}

int FormatImage(const Disk& from, unsigned char* out) {
  int used = 0;
  for (const SectorText& sector : from.sectors) {
    memcpy(out + used, sector.chars, sector.length);
    used += sector.length;
    out[used++] = kCR;
    out[used++] = kLF;
  }
  return used;
}

}  // namespace tavin
