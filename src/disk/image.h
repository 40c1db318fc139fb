// The disk image format, private to the disk layer: how the bytes of an image
// file become 112 sectors, and how the sectors become the bytes SAVE writes.
// Defined in image.cpp.
//
//   MEMO    0800----CR LF     one line a sector, 0 to 16 characters, CR LF
//   @@@@@@@@@@@@@@@@CR LF     after each; 112 lines and nothing else
//
// Reading is kinder than writing. The first CR or LF of the image tells its
// line ends. Otherwise, as SAVE writes, a line ends at a CR, taking one LF
// right after it, and a lone LF is a character. When it is an LF, as a Linux
// editor writes, an LF ends a line too: each LF ends one, a CR right before
// it belongs to that line end, and a lone CR ends a line as well, so that no
// sector holds a CR and what SAVE writes of it loads back the same. A line's
// characters past 16 are dropped; a Ctrl-Z ends the image as the end of the
// file does; sectors the image has no line for are unused (16 "@"); lines
// after the 112th are not read. The host files (load.cpp, save.cpp) read the
// bytes and write them; this part never makes a system call.
#pragma once

#include "disk/disk.h"

namespace tavin {

// The most bytes an image file is read in at once, as one block.
inline constexpr long kImageBlockSize = 65536;

// The bytes of an image as SAVE writes them: 16 characters and CR LF a sector
// at the most.
inline constexpr int kMaxImageBytes = kSectorCount * (kSectorLength + 2);

// What ends a line of an image: told by its first CR or LF.
enum class LineEnds {
  kNotSeen,  // neither a CR nor an LF yet: the image is still in its first line
  kCr,       // a CR, taking one LF after it; a lone LF is a character
  kLf,       // an LF, or a CR as in kCr: a CR LF is one line end
};

// Where the cutting of an image into lines stands, from one block of it to
// the next.
struct LineCut {
  Disk* into;  // the disk the lines become sectors of
  LineEnds ends = LineEnds::kNotSeen;
  int sector = 0;         // the sector of the line being cut, or of the next
  bool in_line = false;   // that line has begun and not ended
  bool after_cr = false;  // the last block ended with a CR: a first LF belongs to it
  bool done = false;      // a Ctrl-Z or the 112th line end was reached: read no more
};

// Cuts the next `count` bytes of the image, at `block`, into lines of
// `cut.into`. kSectorLength bytes before `block` and after its end must be
// there to be written and read: a line begun in the block before is cut again
// from its start there, and a line's first 16 bytes are read at once.
void CutLines(LineCut& cut, unsigned char* block, long count);

// The image has ended: the sectors it had no line for become unused.
void FinishCut(const LineCut& cut);

// The image of `from` at `out` (room for kMaxImageBytes); gives its length.
int FormatImage(const Disk& from, unsigned char* out);

}  // namespace tavin
