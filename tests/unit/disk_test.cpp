// The sector store and the image file: range-tested access, and the reading
// rules for hand-edited images (image_writing_test.cpp has SAVE's side).
#include "disk/disk.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "support/capture.h"
#include "support/images.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::kFreeSector;
using testing_support::ListedAsTheFolderListsThem;
using testing_support::Listing;
using testing_support::ReadHostFile;
using testing_support::S;
using testing_support::T;
using testing_support::TempFolder;
using testing_support::WriteHostFile;

void ClearDisk() {
  simulated_disk = Disk{};
}

TEST(Sectors, ReadAndWriteInRange) {
  ClearDisk();
  WriteSector(111, T("LAST"));
  EXPECT_EQ(S(ReadSector(111)), "LAST");
  WriteSector(5, T("ABCDEFGHIJKLMNOPQRST"));
  EXPECT_EQ(S(ReadSector(5)), "ABCDEFGHIJKLMNOP");
  WriteSector(5, T(""));
  EXPECT_EQ(ReadSector(5).length, 0);
}

TEST(Sectors, OutOfRangeNumbersAreReportedAndChangeNothing) {
  ClearDisk();
  Disk before = simulated_disk;
  SectorText got;
  std::string out = CaptureConsole([&] {
    got = ReadSector(112);
    ReadSector(-1);
    WriteSector(527, T("X"));
    WriteSector(65536 + 3, T("Y"));  // taken as a 16-bit number: sector 3
  });
  EXPECT_EQ(out, "Bad sector number 112\nBad sector number -1\nBad sector number 527\n");
  EXPECT_EQ(got.length, 0);
  EXPECT_EQ(S(simulated_disk.sectors[3]), "Y");
  simulated_disk.sectors[3] = before.sectors[3];
  for (int n = 0; n < kSectorCount; ++n)
    EXPECT_TRUE(Equal(simulated_disk.sectors[n], before.sectors[n]));
}

struct ImageCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> first_sectors;  // the rest must read 16 "@"
};

// LOAD of `bytes` as an image gives `sectors` first and unused ones after
// them, with no message.
void ExpectLoads(const TempFolder& folder, const std::string& bytes,
                 const std::vector<std::string>& sectors, const char* what) {
  WriteHostFile(folder / "IMG.TXT", bytes);
  ClearDisk();
  bool loaded = false;
  std::string out = CaptureConsole([&] { loaded = LoadDisk(T(folder / "IMG.TXT")); });
  EXPECT_EQ(out, "") << what;
  EXPECT_TRUE(loaded) << what;
  for (int n = 0; n < kSectorCount; ++n) {
    std::string want = n < static_cast<int>(sectors.size()) ? sectors[n] : kFreeSector;
    EXPECT_EQ(S(simulated_disk.sectors[n]), want) << what << ", sector " << n;
  }
}

// Lines of every length, CR LF and LF images, and lines cut to 16.
std::vector<ImageCase> LineCases() {
  std::string lf_only = "ABCDEFGH\nIJKLMNOP\nQR\n";
  // A line end at every place in and past the 16 characters a sector keeps.
  ImageCase every_length = {"lines of every length from 0 to 40", "", {}};
  for (int length = 0; length <= 40; ++length) {
    std::string line(length, static_cast<char>('a' + length % 26));
    every_length.bytes += line + "\r\n";
    every_length.first_sectors.push_back(line.substr(0, 16));
  }
  return {
      every_length,
      {"CRs alone", std::string(40, '\r'), std::vector<std::string>(40, "")},
      {"a last line without a line end, over the CRs read before",
       "A\r\nBCDEFGHIJ",
       {"A", "BCDEFGHIJ"}},
      {"empty file", "", {}},
      {"CR LF lines", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
      {"30 characters cut to 16",
       std::string(30, 'x') + "\r\nNEXT\r\n",
       {std::string(16, 'x'), "NEXT"}},
      {"LF line ends, told by the first line end", lf_only, {"ABCDEFGH", "IJKLMNOP", "QR"}},
      {"after a first CR a lone LF is a character", "A\r\nB\nC\r\n", {"A", "B\nC"}},
      {"in an LF image a CR before an LF belongs to the line end, a lone one ends a line",
       "A\nB\r\nC\rD\n\r\n\r\rE",
       {"A", "B", "C", "D", "", "", "", "E"}},
      {"an LF image's lines cut to 16",
       std::string(30, 'x') + "\nNEXT",
       {std::string(16, 'x'), "NEXT"}},
      {"an LF image that starts with an empty line", "\nA\n", {"", "A"}},
  };
}

// How the line ends are told, by the first CR or LF, and Ctrl-Z and other bytes.
std::vector<ImageCase> LineEndCases() {
  return {
      {"a first CR past the 16th character tells the line ends",
       "ABCDEFGHIJKLMNOPQ\rR\nS\r\n",
       {"ABCDEFGHIJKLMNOP", "R\nS"}},
      {"a first LF past the 16th character tells the line ends",
       "ABCDEFGHIJKLMNOPQ\nR\nS\rT\n",
       {"ABCDEFGHIJKLMNOP", "R", "S", "T"}},
      {"an LF after a Ctrl-Z tells nothing", "AB\x1A\nCD\n", {"AB"}},
      {"Ctrl-Z ends the file",
       "AB\x1A"
       "CD\r\n",
       {"AB"}},
      {"CR without LF ends a line", "X\rY\r\n", {"X", "Y"}},
      {"CR without LF after 16 characters", "ABCDEFGHIJKLMNOP\rQ\r\n", {"ABCDEFGHIJKLMNOP", "Q"}},
      {"empty line gives an empty sector", "A\r\n\r\nB\r\n", {"A", "", "B"}},
      {"last line without a line end", "A\r\nB", {"A", "B"}},
      {"Ctrl-Z at a line start",
       "A\r\n\x1A"
       "B\r\n",
       {"A"}},
      {"CR CR LF", "A\r\r\nB\r\n", {"A", "", "B"}},
      {"NUL and high bytes are characters",
       std::string("\0\xFF\x80", 3) + "\r\n",
       {std::string("\0\xFF\x80", 3)}},
  };
}

TEST(ImageReading, FollowsTheLineRules) {
  TempFolder folder;
  for (const auto& cases : {LineCases(), LineEndCases()})
    for (const ImageCase& c : cases) ExpectLoads(folder, c.bytes, c.first_sectors, c.what);
}

TEST(ImageReading, TwentyLinesSetTwentySectorsAndLinesAfter112AreIgnored) {
  TempFolder folder;
  std::string twenty, many;
  for (int k = 0; k < 20; ++k) twenty += "L" + std::to_string(k) + "\r\n";
  for (int k = 0; k < 100000; ++k) many += std::to_string(k) + "\r\n";
  WriteHostFile(folder / "A.TXT", twenty);
  LoadDisk(T(folder / "A.TXT"));
  EXPECT_EQ(S(simulated_disk.sectors[19]), "L19");
  EXPECT_EQ(S(simulated_disk.sectors[20]), kFreeSector);
  WriteHostFile(folder / "B.TXT", many);
  LoadDisk(T(folder / "B.TXT"));
  EXPECT_EQ(S(simulated_disk.sectors[0]), "0");
  EXPECT_EQ(S(simulated_disk.sectors[111]), "111");
}

TEST(ImageReading, LinesOfSixteenReadWholeWhereverTheyLie) {
  // 65 long lines fill most of a 64 KiB block of reading, so one of the lines
  // of 16 characters after them lies across the end of the block; then the
  // 112th line ends the image.
  std::string image;
  std::vector<std::string> want;
  for (int k = 0; k < 65; ++k) {
    image += std::string(1000, static_cast<char>('a' + k % 26)) + "\r\n";
    want.push_back(std::string(16, static_cast<char>('a' + k % 26)));
  }
  for (int k = 65; k < 120; ++k) {
    char line[17];
    snprintf(line, sizeof line, "LINE%12d", k);
    image += std::string(line) + "\r\n";
    want.push_back(line);
  }
  TempFolder folder;
  WriteHostFile(folder / "A.TXT", image);
  LoadDisk(T(folder / "A.TXT"));
  for (int n = 0; n < kSectorCount; ++n) EXPECT_EQ(S(simulated_disk.sectors[n]), want[n]) << n;
}

// An image is read in blocks of 64 KiB: its line ends are told once, by the
// first CR or LF wherever it lies, and an LF image's lines are cut the same
// across the end of a block.
TEST(ImageReading, LineEndsAreToldOnceAcrossBlocks) {
  const int kBlock = 65536;
  struct BlockCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> sectors;  // the rest must read 16 "@"
  };
  std::vector<BlockCase> cases;
  // The first line longer than a block: its LF lies in the second.
  cases.push_back({"a first line longer than a block, then LF ends",
                   std::string(kBlock + 100, 'x') + "\nB\r\nC\nD\n",
                   {std::string(16, 'x'), "B", "C", "D"}});
  cases.push_back({"a first line longer than a block, then CR ends",
                   std::string(kBlock + 100, 'x') + "\rB\nC\r\n",
                   {std::string(16, 'x'), "B\nC"}});
  // A CR that is the last byte of the first block, and its LF the first of
  // the next: in an LF image the CR belongs to the line end.
  {
    std::string head = "A\n" + std::string(1000, 'y') + "\n";
    std::string filler(kBlock - head.size() - 4, 'z');
    std::string bytes = head + filler + "\nXY\r" + "\nNEXT\n";
    EXPECT_EQ(bytes.find("\r"), static_cast<size_t>(kBlock - 1));
    cases.push_back({"an LF image's CR LF across the end of a block",
                     bytes,
                     {"A", std::string(16, 'y'), std::string(16, 'z'), "XY", "NEXT"}});
  }
  // Long LF lines, so that short ones lie across the end of the first block,
  // and more than 112 lines: the 113th is not read.
  {
    BlockCase many = {"LF lines across the end of a block, past the 112th", "", {}};
    for (int k = 0; k < 65; ++k) {
      many.bytes += std::string(1000, static_cast<char>('a' + k % 26)) + "\n";
      many.sectors.push_back(std::string(16, static_cast<char>('a' + k % 26)));
    }
    for (int k = 65; k < 120; ++k) {
      std::string line = "L" + std::to_string(k);
      many.bytes += line + (k % 2 ? "\r\n" : "\n");
      if (k < kSectorCount) many.sectors.push_back(line);
    }
    cases.push_back(many);
  }
  TempFolder folder;
  for (const BlockCase& c : cases) ExpectLoads(folder, c.bytes, c.sectors, c.what);
}

// What SAVE writes of a disk loads back as that disk, whatever line ends the
// image it came from had: no sector holds a CR, and the first sector no LF.
TEST(ImageReading, WhatSaveWritesOfAnyImageLoadsBackTheSame) {
  const std::string images[] = {
      "ONE\nTWO\r\nTHREE\rFOUR\r\n\r\nAB\x1a"
      "CD\r\n",                                 // an LF image with lone CRs
      "A\nB\rC\n",                              // LF, CR, LF
      "A\r\nB\nC\r\n" + std::string(20, '\n'),  // a CR image with lone LFs
      "\r\n\nX\r\n",                            // a first empty line, then an LF character
      std::string(40, 'x') + "\n\r\n\r",        // a long first line of an LF image
  };
  TempFolder folder;
  for (const std::string& image : images) {
    SCOPED_TRACE(::testing::PrintToString(image));
    WriteHostFile(folder / "IN.TXT", image);
    ClearDisk();
    ASSERT_TRUE(LoadDisk(T(folder / "IN.TXT")));
    Disk loaded = simulated_disk;
    for (const SectorText& sector : loaded.sectors)
      EXPECT_EQ(std::find(sector.chars, sector.chars + sector.length, '\r'),
                sector.chars + sector.length);
    SaveDisk(T(folder / "OUT.TXT"));
    ClearDisk();
    ASSERT_TRUE(LoadDisk(T(folder / "OUT.TXT")));
    for (int n = 0; n < kSectorCount; ++n)
      EXPECT_EQ(S(simulated_disk.sectors[n]), S(loaded.sectors[n])) << "sector " << n;
  }
}

TEST(ImageReading, WhatIsNotARegularFileIsNotFoundAndChangesNothing) {
  TempFolder folder;
  ClearDisk();
  simulated_disk.sectors[0] = Fit<16>(T("KEEP"));
  mkfifo((folder / "FIFO").c_str(), 0644);
  mkdir((folder / "DIR").c_str(), 0755);
  for (std::string name : {folder / "NOSUCH.TXT", folder / "DIR", folder / "FIFO",
                           std::string("/dev/zero"), std::string("/dev/null")}) {
    bool loaded = true;
    std::string out = CaptureConsole([&] { loaded = LoadDisk(T(name)); });
    EXPECT_EQ(out, "File \"" + name + "\" not found\n");
    EXPECT_EQ(S(simulated_disk.sectors[0]), "KEEP") << name;
    EXPECT_FALSE(loaded) << name;
  }
  bool loaded = true;  // opened, then failing to read
  EXPECT_EQ(CaptureConsole([&] { loaded = LoadDisk(T("/proc/self/mem")); }), "Read error\n");
  EXPECT_FALSE(loaded);
  EXPECT_EQ(S(simulated_disk.sectors[0]), "KEEP");
}

TEST(ImageReading, NamesFindFilesWhateverTheirCase) {
  TempFolder folder;
  mkdir((folder / "Sub").c_str(), 0755);
  WriteHostFile(folder / "Sub/disk.txt", "LOWER\r\n");
  WriteHostFile(folder / "Sub/Disk.txt", "MIXED\r\n");
  LoadDisk(T(folder / "SUB/DISK.TXT"));  // first match in byte order: "Disk.txt"
  EXPECT_EQ(S(simulated_disk.sectors[0]), "MIXED");
  WriteHostFile(folder / "Sub/DISK.TXT", "EXACT\r\n");
  LoadDisk(T(folder / "SUB/DISK.TXT"));
  EXPECT_EQ(S(simulated_disk.sectors[0]), "EXACT");
}

// The names that match but for case are taken in byte order, not in the order
// the folder happens to list them: this folder is made so that it lists
// another match first.
TEST(ImageReading, NamesTakeTheFirstMatchInByteOrderWhateverTheFolderLists) {
  TempFolder folder;
  // Made in this order, the first in byte order ("DISK.txt") is neither the
  // first made nor the last, so a folder that lists names as they were made,
  // or newest first, starts with another.
  for (std::string name : {"disK.txt", "Disk.Txt", "DISK.txt", "Disk.txt", "disk.txt", "dISK.TXT"})
    WriteHostFile(folder / name, name + "\r\n");
  // A folder that lists by a hash of the names may still start with it: then
  // that name goes, until the listing starts with another than the first.
  for (;;) {
    std::vector<std::string> listed = ListedAsTheFolderListsThem(folder.path);
    if (listed.size() < 2) GTEST_SKIP() << "this folder lists names in byte order";
    if (listed.front() != *std::min_element(listed.begin(), listed.end())) break;
    unlink((folder / listed.front()).c_str());
  }
  std::string first = Listing(folder.path).front();
  LoadDisk(T(folder / "DISK.TXT"));
  EXPECT_EQ(S(simulated_disk.sectors[0]), first);
}

// The command line's image is a host path, used as given: exact names first,
// however long, and named in the message as given.
TEST(ImageReading, AHostPathIsUsedAsGiven) {
  TempFolder folder;
  WriteHostFile(folder / "lesson.txt", "LOWER\r\n");
  WriteHostFile(folder / "LESSON.TXT", "UPPER\r\n");
  WriteHostFile(folder / "a.txt", "A\r\n");
  WriteHostFile(folder / "a\u65e5.txt", "A-NICHI\r\n");
  WriteHostFile(folder / "Mixed.txt", "MIXED\r\n");
  // Nested folders of 200-character names, to a path of over 4000 bytes.
  std::string deep = folder.path;
  while (deep.size() < 4000) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << strerror(errno);
  }
  WriteHostFile(deep + "/Deep.txt", "DEEP\r\n");
  const struct {
    std::string path;
    std::string sector;  // sector 0 after the load, or the message
    bool loaded;
  } cases[] = {
      {folder / "lesson.txt", "LOWER", true},
      {folder / "LESSON.TXT", "UPPER", true},
      {folder / "a\u65e5.txt", "A-NICHI", true},
      {folder / "MIXED.TXT", "MIXED", true},  // no file has that name: found ignoring case
      {deep + "/Deep.txt", "DEEP", true},
      {deep + "/deep.TXT", "DEEP", true},
      {folder / "b\u65e5.txt", "File \"" + folder / "b?.txt\" not found\n", false},
      {deep + "/none.txt", "File \"" + deep + "/none.txt\" not found\n", false},
      {deep + "/" + std::string(200, 'x'),
       "File \"" + deep + "/" + std::string(200, 'x') + "\" not found\n", false},
  };
  for (const auto& c : cases) {
    ClearDisk();
    bool loaded = !c.loaded;
    std::string out = CaptureConsole([&] { loaded = LoadDiskFromPath(c.path.c_str()); });
    EXPECT_EQ(loaded, c.loaded) << c.path.size() << " bytes: " << c.path.substr(0, 80);
    if (c.loaded) {
      EXPECT_EQ(out, "") << c.path.substr(0, 80);
      EXPECT_EQ(S(simulated_disk.sectors[0]), c.sector) << c.path.substr(0, 80);
    } else {
      EXPECT_EQ(out, c.sector);
    }
  }
}

TEST(ImageReading, AReadOnlyFileLoads) {
  TempFolder folder;
  WriteHostFile(folder / "RO.TXT", "RO\r\n");
  chmod((folder / "RO.TXT").c_str(), 0444);
  LoadDisk(T(folder / "RO.TXT"));
  EXPECT_EQ(S(simulated_disk.sectors[0]), "RO");
}

}  // namespace
}  // namespace tavin
