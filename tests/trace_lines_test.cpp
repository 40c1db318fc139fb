// What the trace's lines say (tavin --trace), on pipes: what each kind of
// change is called, by a table of small sessions; the table's and LOAD's
// lines at their widest; the ways of SAVE that a session folder cannot set
// up; and the command lines that are refused.
#include "support/trace_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/images.h"
#include "support/run.h"
#include "support/text_lines.h"

namespace {

using namespace tavin::testing_support;

// A small disk and what is typed on it, and the trace lines it must give
// after the start-up load's.
struct Case {
  // Shown in the failure report through SCOPED_TRACE; it plays no part in the session.
  const char* name;
  std::vector<std::string> sectors;
  // Commands, and after a CREATE or CHANGE the text it asks for, each ended by a newline.
  std::string typed;
  // Compared whole, so the order counts and a line too many fails; an empty string means that the
  // session must give no line.
  std::string trace;
};

// EXPECT_EQ, not ASSERT_EQ, so that the cases after a failed one still run.
void ExpectTraces(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TraceAfterStart(c.sectors, c.typed), c.trace);
  }
}

// An entry is 16 characters: a name of 8, a length of 2 digits, and three cluster numbers of 2
// digits each, with -- for none. This one has 8 characters of text in cluster 0.
const std::string kMemo = "MEMO    0800----";
// Both halves of cluster 0: the 8 characters that kMemo's length counts, filled up with @, then a
// free half. With both given, a sector added after them would belong to cluster 1.
const std::vector<std::string> kMemoText = {"Buy milk@@@@@@@@", kFreeSector};

// A new file is created, whatever the fields it replaces, and a CHANGE says
// what it changed.
TEST(ChangesAreNamed, NewFilesByTheCommandThatMadeThem) {
  // The command decides the name, not the bytes alone: @EMO made MEMO with the same length and
  // cluster looks like an undeletion, but CREATE did it. In the first case ten free sectors put
  // the old text in cluster 5; CHANGE writes to cluster 0 and leaves the old text alone, so
  // cluster 5 gets a table line but no sector line. In the @ names' case COPY takes @X's slot but
  // not its cluster 1, which the table still has as used; the CHANGE after it does get cluster 1.
  ExpectTraces({
      {"a file moved to other clusters keeps its slot",
       Disk({"MEMO    0805----"},
            {kFreeSector, kFreeSector, kFreeSector, kFreeSector, kFreeSector, kFreeSector,
             kFreeSector, kFreeSector, kFreeSector, kFreeSector, "Buy milk@@@@@@@@", kFreeSector}),
       "change memo\nBuy eggs\n",
       "» MEMO    0805---- -> MEMO    0800----  slot 0, line 1: clusters changed\n"
       "» @@@@@@@@@@@@@@@@ -> Buy eggs@@@@@@@@  cluster 0, 1st half, line 17: MEMO\n"
       "» table: cluster 0 now used\n"
       "» table: cluster 5 now free\n"
       "» MEMO: clusters 5 -> 0\n"},
      {"a changed file in a lower free slot leaves its own",
       Disk({"@LD     0300----", kMemo}, kMemoText), "change memo\nBuy eggs\n",
       "» @LD     0300---- -> MEMO    0800----  slot 0, line 1: created\n"
       "» MEMO    0800---- -> @EMO    0800----  slot 1, line 2: deleted\n"
       "» Buy milk@@@@@@@@ -> Buy eggs@@@@@@@@  cluster 0, 1st half, line 17: MEMO\n"
       "» @LD's entry is gone: UNERASE can no longer find it\n"},
      {"a new file in a deleted file's slot, of its length and clusters, is created",
       Disk({"@EMO    0300----"}, {"abc@@@@@@@@@@@@@"}), "create memo\nxyz\ncreate plan\nqrs\n",
       "» @EMO    0300---- -> MEMO    0300----  slot 0, line 1: created\n"
       "» abc@@@@@@@@@@@@@ -> xyz@@@@@@@@@@@@@  cluster 0, 1st half, line 17: MEMO\n"
       "» table: cluster 0 now used\n"
       "» @EMO's entry is gone: UNERASE can no longer find it\n"
       "» @@@@@@@@@@@@@@@@ -> PLAN    0301----  slot 1, line 2: created\n"
       "» @@@@@@@@@@@@@@@@ -> qrs@@@@@@@@@@@@@  cluster 1, 1st half, line 19: PLAN\n"
       "» table: cluster 1 now used\n"},
      {"a new file of an @ name is created hidden, by CREATE, COPY or CHANGE",
       Disk({kMemo}, kMemoText), "create @x\nx\ncopy memo @y\nchange @y\nz\n",
       "» @@@@@@@@@@@@@@@@ -> @X      0101----  slot 1, line 2: created, hidden\n"
       "» @@@@@@@@@@@@@@@@ -> x@@@@@@@@@@@@@@@  cluster 1, 1st half, line 19: @X\n"
       "» table: cluster 1 now used\n"
       // @X is a free slot like any other: COPY's new file takes it
       "» @X      0101---- -> @Y      0802----  slot 1, line 2: created, hidden\n"
       "» @@@@@@@@@@@@@@@@ -> Buy milk@@@@@@@@  cluster 2, 1st half, line 21: @Y\n"
       "» table: cluster 2 now used\n"
       "» @X's entry is gone: UNERASE can no longer find it\n"
       "» @Y      0802---- -> @Y      0101----  slot 1, line 2: created, hidden\n"
       "» x@@@@@@@@@@@@@@@ -> z@@@@@@@@@@@@@@@  cluster 1, 1st half, line 19: @Y\n"
       "» table: cluster 2 now free\n"
       "» @Y: clusters 2 -> 1\n"},
      {"the widest cluster line fills 80 columns", FullDiskBut(45),
       "create abcdefgh\n" + std::string(20, 'z') + "\n",
       "» @@@@@@@@@@@@@@@@ -> ABCDEFGH2045----  slot 15, line 16: created\n"
       "» @@@@@@@@@@@@@@@@ -> zzzzzzzzzzzzzzzz  cluster 45, 1st half, line 107: ABCDEFGH\n"
       "» @@@@@@@@@@@@@@@@ -> zzzz@@@@@@@@@@@@  cluster 45, 2nd half, line 108: ABCDEFGH\n"
       "» table: cluster 45 now used\n"},
  });
}

TEST(ChangesAreNamed, DeletionsAndRenamesByTheCommandThatMadeThem) {
  // A deletion frees clusters and says "text kept" only if no other live file names them: COPY has
  // cluster 0 too, so deleting MEMO does neither. Hiding by REN leaves the table as it was; the
  // next DEL then frees the hidden file's cluster 0 along with NOTE's own 1. The last entry has no
  // clusters, so its rename gives a slot line alone, 79 columns wide.
  ExpectTraces({
      {"a deleted file whose cluster another file names frees nothing, and keeps no text",
       Disk({kMemo, "COPY    0800----"}, kMemoText), "del memo\n",
       "» MEMO    0800---- -> @EMO    0800----  slot 0, line 1: deleted\n"},
      {"a file hidden is hidden whoever else names its clusters",
       Disk({kMemo, "COPY    0800----"}, kMemoText), "ren memo @emo\n",
       "» MEMO    0800---- -> @EMO    0800----  slot 0, line 1: hidden\n"},
      {"a deleted file's @ name made another is renamed", Disk({"@EMO    0800----"}, kMemoText),
       "ren @emo @ld\n", "» @EMO    0800---- -> @LD     0800----  slot 0, line 1: renamed\n"},
      {"a hidden file's clusters are freed by the next deletion",
       Disk({kMemo, "NOTE    0401----"}, {"Buy milk@@@@@@@@", kFreeSector, "note@@@@@@@@@@@@"}),
       "ren memo @x\ndel note\n",
       "» MEMO    0800---- -> @X      0800----  slot 0, line 1: hidden\n"
       "» NOTE    0401---- -> @OTE    0401----  slot 1, line 2: deleted, text kept\n"
       "» table: clusters 0 1 now free\n"},
      {"an UNERASE that gives back the @ changes nothing", Disk({"@EMO    0800----"}, kMemoText),
       "unerase @emo\ntype @emo\n", ""},
      {"the widest slot line fits in 80 columns",
       Disk({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "@OLDNAME00------"}, {}),
       "ren @oldname newname1\n",
       "» @OLDNAME00------ -> NEWNAME100------  slot 15, line 16: renamed and undeleted\n"},
  });
}

TEST(TableLines, GoOnUnderTheirNumbers) {
  // Fifteen files are hidden without a table line, so the one DEL frees all 48 clusters. The
  // numbers start at column 19: 0 to 23 end at column 79, where another number would not fit, and
  // 24 to 44 end at column 80 exactly.
  ExpectTraces({
      {"a table too long for a line goes on under its numbers", FullDisk(),
       "ren f0 @0\nren f1 @1\nren f2 @2\nren f3 @3\nren f4 @4\nren f5 @5\nren f6 @6\n"
       "ren f7 @7\nren f8 @8\nren f9 @9\nren f10 @10\nren f11 @11\nren f12 @12\n"
       "ren f13 @13\nren f14 @14\ndel f15\n",
       "» F0      70000102 -> @0      70000102  slot 0, line 1: hidden\n"
       "» F1      70030405 -> @1      70030405  slot 1, line 2: hidden\n"
       "» F2      70060708 -> @2      70060708  slot 2, line 3: hidden\n"
       "» F3      70091011 -> @3      70091011  slot 3, line 4: hidden\n"
       "» F4      70121314 -> @4      70121314  slot 4, line 5: hidden\n"
       "» F5      70151617 -> @5      70151617  slot 5, line 6: hidden\n"
       "» F6      70181920 -> @6      70181920  slot 6, line 7: hidden\n"
       "» F7      70212223 -> @7      70212223  slot 7, line 8: hidden\n"
       "» F8      70242526 -> @8      70242526  slot 8, line 9: hidden\n"
       "» F9      70272829 -> @9      70272829  slot 9, line 10: hidden\n"
       "» F10     70303132 -> @10     70303132  slot 10, line 11: hidden\n"
       "» F11     70333435 -> @11     70333435  slot 11, line 12: hidden\n"
       "» F12     70363738 -> @12     70363738  slot 12, line 13: hidden\n"
       "» F13     70394041 -> @13     70394041  slot 13, line 14: hidden\n"
       "» F14     70424344 -> @14     70424344  slot 14, line 15: hidden\n"
       "» F15     70454647 -> @15     70454647  slot 15, line 16: deleted, text kept\n"
       "» table: clusters 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n"
       "»                 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44\n"
       "»                 45 46 47 now free\n"},
  });
}

// ---- Lines at their widest ------------------------------------------------------------

// Every count of clusters freed at once from 3 to 48, by hiding files of a
// full disk and then deleting one: the table's lines name each cluster once,
// in order, and end with " now free", each within 80 columns and each further
// line with its numbers under the first's.
TEST(TableLines, NameEveryClusterAndEndWithWhatTheyAreNow) {
  for (int files = 1; files <= 16; ++files) {
    SCOPED_TRACE(3 * files);
    std::string typed;
    // Hides every file but the last; with one file there is nothing to hide, and DEL F0 alone
    // frees clusters 0 1 2.
    for (int i = 0; i + 1 < files; ++i)
      typed += "ren f" + std::to_string(i) + " @" + std::to_string(i) + "\n";
    // The deletion must come last: it is what frees the hidden files' clusters, all in one table
    // message.
    typed += "del f" + std::to_string(files - 1) + "\n";
    std::string trace = TraceAfterStart(FullDisk(), typed);
    // Drops the slot lines, which come before the table's, so that each line left is the table's
    // first or goes on under it.
    std::vector<std::string> lines = Lines(trace.substr(trace.find(kMark + " table: ")));
    // Both starts are 18 columns wide: the mark, then 17 characters of words or of spaces.
    const std::string first = kMark + " table: clusters ", under = kMark + std::string(17, ' ');
    std::string numbers;
    for (size_t i = 0; i < lines.size(); ++i) {
      // Counted in columns, since the mark is one column but more than one byte.
      EXPECT_LE(Columns(lines[i]), 80) << lines[i];
      const std::string& start = i == 0 ? first : under;
      // Stops here on a wrong start, as the next line cuts off that many bytes unseen.
      ASSERT_EQ(lines[i].compare(0, start.size(), start), 0) << lines[i];
      // The space keeps the last number of a line apart from the first of the next.
      numbers += lines[i].substr(start.size()) + " ";
    }
    std::string expected;
    for (int c = 0; c < 3 * files; ++c) expected += std::to_string(c) + " ";
    EXPECT_EQ(numbers, expected + "now free ");
    // The joined text would be the same with "now" and "free" on two lines; this check rules that
    // out.
    EXPECT_TRUE(lines.back().ends_with(" now free")) << lines.back();
  }
}

// A LOAD whose numbers are the widest they can be, of an image whose name is
// too long for the line: the name keeps its end after "…", and the line fills
// the 80 columns with every number whole.
TEST(LoadLine, AtItsWidestKeepsEveryNumberAndTheNamesEnd) {
  TempFolder folder;
  const std::string name = "the-second-week-of-the-term-in-one-image.txt";
  WriteHostFile(folder / "DISK.TXT", Image(FullDisk()));
  // A full disk that differs from the first in every sector, 16 of directory and 96 of text, which
  // makes the 112 below. The file's name is in capitals because Tavin puts a typed name in
  // capitals.
  WriteHostFile(folder / "THE-SECOND-WEEK-OF-THE-TERM-IN-ONE-IMAGE.TXT",
                Image(FullDiskBut(48, 'G', 'y')));
  Result run = RunTavin(folder.path, "load " + name + "\n", nullptr, {"--trace"});
  EXPECT_TRUE(run.exited(0)) << run.errors;
  std::vector<std::string> trace = Lines(TraceOf(run.output));
  // The start-up load's line and this LOAD's.
  ASSERT_EQ(trace.size(), 2u) << run.output;
  const std::string& line = trace[1];
  const std::string start = kMark + " LOAD …";
  const std::string end = ": 112 sectors changed, clusters in use: 48 -> 48";
  EXPECT_EQ(Columns(line), 80) << line;
  ASSERT_EQ(line.compare(0, start.size(), start), 0) << line;
  ASSERT_TRUE(line.ends_with(end)) << line;
  // The start ends with "…" and the end begins with a colon, so the two cannot overlap and the
  // length cannot go below zero. Of 80 columns they take 8 and 48, which leaves the last 24 of the
  // name's 44 characters.
  std::string kept = line.substr(start.size(), line.size() - start.size() - end.size());
  EXPECT_TRUE(std::string("THE-SECOND-WEEK-OF-THE-TERM-IN-ONE-IMAGE.TXT").ends_with(kept)) << kept;
}

// ---- SAVE's ways that a session folder cannot set up ----------------------------------

TEST(SaveWays, InPlaceForAFileOfTwoLinks) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  // A second name for the same file: a new file put in DISK.TXT's place would leave OTHER.TXT with
  // the old image, while writing in place keeps the two as one.
  ASSERT_EQ(link((folder / "DISK.TXT").c_str(), (folder / "OTHER.TXT").c_str()), 0);
  Result run = RunTavin(folder.path, "save disk.txt\n", nullptr, {"--trace"});
  EXPECT_TRUE(run.exited(0)) << run.errors;
  // 2016 bytes are 112 sectors, each a line of 18 bytes.
  EXPECT_NE(run.output.find("TAVIN>save disk.txt\n» SAVE DISK.TXT: 2016 bytes, in place\n\n"),
            std::string::npos)
      << run.output;
}

// SAVE onto Tavin's own standard output, a file: the image lands in it, and
// the trace line after it.
TEST(SaveWays, IntoStandardOutput) {
  TempFolder folder;
  std::string out = folder / "OUT.TXT";
  Result run = RunTavin(folder.path, "save /dev/stdout\n",
                        [&] {
                          // Standard output becomes this file, so what Tavin writes is read back
                          // from it and not from run.output.
                          int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                          return fd >= 0 && dup2(fd, 1) == 1;
                        },
                        {"--trace"});
  EXPECT_TRUE(run.exited(0)) << run.errors;
  std::string written = ReadHostFile(out);
  std::string image = Image({});
  // The image must stand between the echoed command and the trace line: opening the file anew and
  // emptying it would lose the prompt, and output held back would land after the image. No
  // DISK.TXT was there, so the image is that of an empty disk.
  EXPECT_EQ(written, "File \"DISK.TXT\" not found\nTAVIN>save /dev/stdout\n" + image +
                         "» SAVE /DEV/STDOUT: 2016 bytes, into standard output\n\nTAVIN>\n\n");
}

// ---- Command lines ----------------------------------------------------------------------

TEST(CommandLine, TraceTakesOneImageAndNoOtherOption) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--trace", "--trace"}, "unknown option '--trace'; try 'tavin --help'"},
      {{"--trace", "--map"}, "'--map' must come first, as in 'tavin --map IMAGE'"},
      {{"--trace", "--help"}, "unknown option '--help'; try 'tavin --help'"},
      {{"--trace", "-"}, "unknown option '-'; try 'tavin --help'"},
      {{"--trace", "a.txt", "b.txt"}, "unexpected argument 'b.txt'; try 'tavin --help'"},
      {{"disk.txt", "--trace"}, "'--trace' must come first, as in 'tavin --trace IMAGE'"},
      {{"--map", "--trace"}, "'--trace' must come first, as in 'tavin --trace IMAGE'"},
      {{"--trace=yes"}, "unknown option '--trace=yes'; try 'tavin --help'"},
      {{"--help", "--trace"}, "'--trace' must come first, as in 'tavin --trace IMAGE'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // An empty folder: none of the images named exists, yet the error must be about the arguments.
    TempFolder folder;
    // VER would be echoed after a prompt if Tavin started, so the empty output below shows that it
    // never did.
    Result run = RunTavin(folder.path, "ver\n", nullptr, c.arguments);
    EXPECT_EQ(ExitStatus(run), 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "tavin: " + c.error + "\n");
  }
}

TEST(CommandLine, TraceStartsOnTheImageNamed) {
  TempFolder folder;
  // In small letters, as a name from the command line is used and shown as given, unlike one typed
  // at the prompt.
  WriteHostFile(folder / "lesson.txt", SampleImage());
  Result run = RunTavin(folder.path, "del a\n", nullptr, {"--trace", "lesson.txt"});
  EXPECT_TRUE(run.exited(0)) << run.errors;
  // The whole output, so the load's line must come before the first prompt. It counts from an
  // empty disk: 9 sectors differ, and clusters in use go from 0 to 3.
  EXPECT_EQ(run.output,
            "» LOAD lesson.txt: 9 sectors changed, clusters in use: 0 -> 3\n"
            "TAVIN>del a\n"
            "» A       0500---- -> @       0500----  slot 0, line 1: deleted, text kept\n"
            "» table: cluster 0 now free\n"
            "\n"
            "TAVIN>\n\n");
}

}  // namespace
