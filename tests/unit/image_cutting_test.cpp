// LOAD's line cutter where a read block ends: it reads an image 64 KiB at a
// time and cuts each block a run at a time, so a line may begin in one block
// and end in the next, a CR may end one block and its LF begin the next.
// Every kind of line end, a Ctrl-Z and lines of 16 characters are put at
// every offset from 65,520 to 65,552, with more lines after them or the end
// of the image, in an image of CR LF line ends and in one of LF line ends,
// and the disk LOAD gives must be the plain reference's
// (support/image_lines.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/disk.h"
#include "support/capture.h"
#include "support/image_lines.h"
#include "support/images.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::ImageLines;
using testing_support::kFreeSector;
using testing_support::S;
using testing_support::T;
using testing_support::TempFolder;
using testing_support::WriteHostFile;

constexpr size_t kBlock = 65536;
constexpr size_t kFirstOffset = kBlock - 16, kLastOffset = kBlock + 16;

// 63 lines of 1,024 bytes (sectors 0 to 62), then sector 63's line, which
// runs on to the offset where the case's bytes are put.
constexpr int kFillerLines = 63;
constexpr size_t kFillerLength = 1022;
constexpr int kTailSector = kFillerLines;

// Letters that differ from place to place, so a sector cut from the wrong
// place shows.
std::string Letters(size_t count, size_t from) {
  std::string letters;
  for (size_t i = 0; i < count; ++i) letters += static_cast<char>('a' + (from + i) % 26);
  return letters;
}

// What the lines after the case's bytes, if any, become.
enum class After { kTheirOwnSectors, kPartOfTheLastLine, kNothing };

struct Case {
  std::string name;
  bool lf_image;      // every line before the offset, and after it, ends with LF alone
  bool ends_line;     // sector 63's line ends (CR LF, or LF) just before the offset
  std::string bytes;  // put at the offset
  bool then_end;      // the image ends after them; otherwise lines "AFTER 0" to "AFTER 9" follow
  std::vector<std::string> after;  // what sectors 64 on read, before the free ones
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::vector<Case> Cases() {
  const std::string sixteen[3] = {"SIXTEEN LETTER 0", "SIXTEEN LETTER 1", "SIXTEEN LETTER 2"};
  std::vector<Case> cases;
  for (bool then_end : {false, true}) {
    bool lf_image = false;
    auto add = [&](const std::string& kind, bool ends_line, const std::string& bytes,
                   std::vector<std::string> sectors, After after) {
      if (!then_end && after != After::kNothing) {
        int from = 0;
        if (after == After::kPartOfTheLastLine) sectors.back() += "AFTER " + std::to_string(from++);
        for (int k = from; k < 10; ++k) sectors.push_back("AFTER " + std::to_string(k));
      }
      cases.push_back(
          {(lf_image ? "LF_image_" : "") + kind + (then_end ? "_then_the_end" : "_then_more_lines"),
           lf_image, ends_line, bytes, then_end, sectors});
    };
    add("CR", false, "\r", {}, After::kTheirOwnSectors);
    add("CR_LF", false, "\r\n", {}, After::kTheirOwnSectors);
    // An LF that begins a line is a character of it, even right after a CR LF.
    add("LF_beginning_a_line", true, "\n", {"\n"}, After::kPartOfTheLastLine);
    add("Ctrl_Z_in_a_line", false, "\x1a", {}, After::kNothing);
    add("Ctrl_Z_beginning_a_line", true, "\x1a", {}, After::kNothing);
    add("lines_of_16", true, sixteen[0] + "\r\n" + sixteen[1] + "\r\n" + sixteen[2] + "\r\n",
        {sixteen[0], sixteen[1], sixteen[2]}, After::kTheirOwnSectors);
    // An image of LF line ends, told by its first line: an LF ends a line, a
    // CR right before it belongs to the line end, a lone CR ends one too.
    lf_image = true;
    add("LF", false, "\n", {}, After::kTheirOwnSectors);
    add("LF_beginning_a_line", true, "\n", {""}, After::kTheirOwnSectors);  // an empty line
    add("CR_LF", false, "\r\n", {}, After::kTheirOwnSectors);
    add("CR_LF_beginning_a_line", true, "\r\n", {""}, After::kTheirOwnSectors);
    add("CR", false, "\r", {}, After::kTheirOwnSectors);
    add("CR_beginning_a_line", true, "\r", {""}, After::kTheirOwnSectors);
    add("CR_CR_LF", false, "\r\r\n", {""}, After::kTheirOwnSectors);
    add("Ctrl_Z_in_a_line", false, "\x1a", {}, After::kNothing);
    add("lines_of_16", true, sixteen[0] + "\n" + sixteen[1] + "\r\n" + sixteen[2] + "\n",
        {sixteen[0], sixteen[1], sixteen[2]}, After::kTheirOwnSectors);
  }
  return cases;
}

std::string ImageWith(const Case& c, size_t offset) {
  // Lines of 1,024 bytes either way: an LF image's are a letter longer.
  std::string line_end = c.lf_image ? "\n" : "\r\n";
  size_t letters = kFillerLength + 2 - line_end.size();
  std::string image;
  for (int k = 0; k < kFillerLines; ++k)
    image +=
        "LINE " + std::to_string(k) + " " + Letters(letters - 6 - (k < 10 ? 1 : 2), k) + line_end;
  std::string tail_end = c.ends_line ? line_end : "";
  image += Letters(offset - image.size() - tail_end.size(), offset) + tail_end;
  image += c.bytes;
  if (!c.then_end)
    for (int k = 0; k < 10; ++k) image += "AFTER " + std::to_string(k) + line_end;
  return image;
}

class LinesAtABlockEnd : public testing::TestWithParam<Case> {};

TEST_P(LinesAtABlockEnd, LoadGivesWhatThePlainReferenceGives) {
  const Case& c = GetParam();
  TempFolder folder;
  for (size_t offset = kFirstOffset; offset <= kLastOffset; ++offset) {
    SCOPED_TRACE("at offset " + std::to_string(offset));
    std::string image = ImageWith(c, offset);
    ASSERT_EQ(image.compare(offset, c.bytes.size(), c.bytes), 0);
    Disk want = ImageLines(image);
    // The reference reads the case as it means.
    std::string tail = image.substr(kFillerLines * (kFillerLength + 2), 16);
    ASSERT_EQ(S(want.sectors[kTailSector]), tail);
    for (int n = kTailSector + 1; n < kSectorCount; ++n) {
      size_t k = n - kTailSector - 1;
      ASSERT_EQ(S(want.sectors[n]), k < c.after.size() ? c.after[k] : kFreeSector) << n;
    }

    WriteHostFile(folder / "IMAGE.TXT", image);
    simulated_disk = Disk{};
    bool loaded = false;
    EXPECT_EQ(CaptureConsole([&] { loaded = LoadDisk(T(folder / "IMAGE.TXT")); }), "");
    EXPECT_TRUE(loaded);
    for (int n = 0; n < kSectorCount; ++n)
      ASSERT_EQ(S(simulated_disk.sectors[n]), S(want.sectors[n])) << "sector " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOffsetFrom65520To65552, LinesAtABlockEnd, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace tavin
