// The trace (tavin --trace) of the built tavin, on pipes.
//
// Every session under tests/sessions is run the other way too: those without
// --trace with it, the traced ones without it. Either way the session itself
// must be the same byte for byte once the trace lines are dropped (grep -v
// of the mark), with the same files and status, and every trace line must
// begin with the mark, fit in 80 columns and stand at the end of its
// command's output. Then what each kind of change is called, by a table of
// small sessions; the ways of SAVE that a session folder cannot set up; and
// the command lines that are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/images.h"
#include "support/run.h"
#include "support/text_lines.h"

namespace fs = std::filesystem;

namespace {

using namespace tavin::testing_support;

const std::string kMark = "»";
const std::string kSessions = TAVIN_SESSIONS;

bool IsTraceLine(const std::string& line) {
  return line.compare(0, kMark.size(), kMark) == 0;
}

// The output without its trace lines, as `grep -v '^»'` leaves it.
std::string WithoutTrace(const std::string& output) {
  std::string kept;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (IsTraceLine(line)) continue;
    kept += line;
    if (!in.eof()) kept += "\n";
  }
  return kept;
}

// Only the trace lines, each with its line end.
std::string TraceOf(const std::string& output) {
  std::string trace;
  for (const std::string& line : Lines(output))
    if (IsTraceLine(line)) trace += line + "\n";
  return trace;
}

// Every trace line fits in 80 columns, and each run of them ends its
// command's output: the empty line after a command follows it, or, for the
// start-up load's, the first prompt.
void ExpectTraceLinesInPlace(const std::string& output) {
  std::vector<std::string> lines = Lines(output);
  bool prompted = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    prompted = prompted || lines[i].rfind("TAVIN>", 0) == 0;
    if (!IsTraceLine(lines[i])) continue;
    EXPECT_LE(Columns(lines[i]), 80) << lines[i];
    ASSERT_LT(i + 1, lines.size()) << "the output ends with a trace line";
    const std::string& next = lines[i + 1];
    bool first_prompt = !prompted && next.rfind("TAVIN>", 0) == 0;
    EXPECT_TRUE(IsTraceLine(next) || next.empty() || first_prompt)
        << "after " << lines[i] << " comes " << next;
  }
}

std::vector<std::string> ArgumentsOf(const fs::path& session) {
  std::vector<std::string> arguments;
  if (fs::exists(session / "arguments"))
    for (const std::string& line : Lines(ReadHostFile(session / "arguments")))
      arguments.push_back(line);
  return arguments;
}

// The sessions that can be run the other way: traced ones, and those whose
// command line names at most an image.
std::vector<std::string> TurnableSessions() {
  std::vector<std::string> names;
  for (const std::string& name : Subfolders(kSessions)) {
    std::vector<std::string> arguments = ArgumentsOf(fs::path(kSessions) / name);
    bool traced = !arguments.empty() && arguments[0] == "--trace";
    bool options = false;
    for (const std::string& argument : arguments) options = options || argument[0] == '-';
    if (traced || !options) names.push_back(name);
  }
  return names;
}

class OtherWay : public testing::TestWithParam<std::string> {};

TEST_P(OtherWay, TheSameSessionOnceTheTraceIsDropped) {
  fs::path session = fs::path(kSessions) / GetParam();
  std::vector<std::string> arguments = ArgumentsOf(session);
  bool traced = !arguments.empty() && arguments[0] == "--trace";
  if (traced)
    arguments.erase(arguments.begin());
  else
    arguments.insert(arguments.begin(), "--trace");
  TempFolder folder;
  if (fs::exists(session / "before"))
    fs::copy(session / "before", folder.path, fs::copy_options::recursive);
  Result run = RunTavin(folder.path, ReadHostFile(session / "input"), nullptr, arguments);

  std::string golden = ReadHostFile(session / "output");
  int status =
      fs::exists(session / "status") ? std::atoi(ReadHostFile(session / "status").c_str()) : 0;
  EXPECT_EQ(ExitStatus(run), status) << run.errors;
  EXPECT_EQ(FilesBelow(folder.path),
            FilesBelow(session / (fs::exists(session / "after") ? "after" : "before")));
  if (traced) {
    EXPECT_EQ(run.output, WithoutTrace(golden));
    EXPECT_EQ(TraceOf(run.output), "");
  } else {
    EXPECT_EQ(WithoutTrace(run.output), golden);
    ExpectTraceLinesInPlace(run.output);
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, OtherWay, testing::ValuesIn(TurnableSessions()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return TestNameOf(info.param);
                         });

// The golden traced sessions hold their trace lines in place too.
TEST(GoldenTraces, LinesInPlace) {
  int traced = 0;
  for (const std::string& name : Subfolders(kSessions)) {
    std::vector<std::string> arguments = ArgumentsOf(fs::path(kSessions) / name);
    if (arguments.empty() || arguments[0] != "--trace") continue;
    SCOPED_TRACE(name);
    ++traced;
    std::string output = ReadHostFile(fs::path(kSessions) / name / "output");
    EXPECT_NE(TraceOf(output), "");
    ExpectTraceLinesInPlace(output);
  }
  EXPECT_GE(traced, 7);
}

// Hand-edited images of any bytes, and commands at random on them: the
// session traced is the session untraced once the trace lines are dropped,
// and every trace line keeps its place and its 80 columns.
TEST(AnyImage, TracedIsTheSameSession) {
  std::mt19937 random(17);  // the engine's numbers are the same everywhere
  auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  const char* const names[] = {"a", "b", "c", "@", "ab", "abcdefgh"};
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    std::string image;
    for (int n = 0; n < 112; ++n) {
      if (n < 16 && below(2) == 0) {
        // An entry more or less as the system writes it.
        char entry[40];
        std::snprintf(entry, sizeof entry, "%c%-7s%02u%02u%02u%s",
                      below(3) == 0 ? '@' : 'A' + static_cast<int>(below(3)), "", below(100),
                      below(50), below(50), below(2) ? "--" : "");
        image += std::string(entry).substr(0, below(4) == 0 ? below(17) : 16);
      } else {
        for (unsigned k = below(20); k > 0; --k) {
          char c = static_cast<char>(1 + below(255));
          if (c != '\r' && c != '\x1a')
            image += c;  // a CR or Ctrl-Z would end the line or the image
        }
      }
      image += "\r\n";
    }
    std::string typed;
    const char* const commands[] = {"dir", "xdir", "type",   "del",    "era",          "unerase",
                                    "ren", "copy", "create", "change", "load disk.txt"};
    for (int k = 0; k < 12; ++k) {
      std::string command = commands[below(11)];
      if (command.find(' ') == std::string::npos && command != "dir" && command != "xdir") {
        command += std::string(" ") + names[below(6)];
        if (command[0] == 'r' || command.rfind("copy", 0) == 0)
          command += std::string(" ") + names[below(6)];
      }
      typed += command + "\n";
      if (command.rfind("create", 0) == 0 || command.rfind("change", 0) == 0)
        typed += std::string(below(100), static_cast<char>('a' + below(26))) + "\n";
    }
    std::string outputs[2];
    for (int traced = 0; traced < 2; ++traced) {
      TempFolder folder;
      WriteHostFile(folder / "DISK.TXT", image);
      Result run =
          RunTavin(folder.path, typed, nullptr,
                   traced ? std::vector<std::string>{"--trace"} : std::vector<std::string>{});
      EXPECT_TRUE(run.exited(0)) << run.errors;
      outputs[traced] = run.output;
    }
    EXPECT_EQ(WithoutTrace(outputs[1]), outputs[0]);
    ExpectTraceLinesInPlace(outputs[1]);
  }
}

// ---- What each change is called ------------------------------------------------------

// `typed` run traced on the disk of `sectors`, in DISK.TXT: the trace lines
// after the start-up load's.
std::string TraceAfterStart(const std::vector<std::string>& sectors, const std::string& typed) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", Image(sectors));
  Result run = RunTavin(folder.path, typed, nullptr, {"--trace"});
  EXPECT_TRUE(run.exited(0)) << run.errors;
  ExpectTraceLinesInPlace(run.output);
  std::string trace = TraceOf(run.output);
  size_t start_load = trace.find('\n');
  EXPECT_EQ(trace.compare(0, kMark.size() + 6, kMark + " LOAD "), 0) << trace;
  return trace.substr(start_load + 1);
}

// The sectors of a disk: the 16 directory entries given (the rest free),
// then clusters from 0, two sectors each.
std::vector<std::string> Disk(std::vector<std::string> entries,
                              const std::vector<std::string>& cluster_sectors) {
  entries.resize(16, kFreeSector);
  entries.insert(entries.end(), cluster_sectors.begin(), cluster_sectors.end());
  return entries;
}

// Live files of three clusters each, as many as fill the first `clusters`,
// the rest of the disk free.
std::vector<std::string> FullDiskBut(int clusters) {
  std::vector<std::string> entries;
  for (int i = 0; i < clusters / 3; ++i) {
    char entry[17];
    std::snprintf(entry, sizeof entry, "F%-7d70%02d%02d%02d", i, 3 * i, 3 * i + 1, 3 * i + 2);
    entries.push_back(entry);
  }
  std::vector<std::string> cluster_sectors(96, kFreeSector);
  for (int n = 0; n < 2 * clusters; ++n) cluster_sectors[n] = std::string(16, 'x');
  return Disk(entries, cluster_sectors);
}

// Sixteen live files of three clusters each: every cluster used.
std::vector<std::string> FullDisk() {
  return FullDiskBut(48);
}

TEST(ChangesAreNamed, ByWhatTheyMean) {
  const std::string memo = "MEMO    0800----";
  const std::vector<std::string> memo_text = {"Buy milk@@@@@@@@", kFreeSector};
  struct Case {
    const char* name;
    std::vector<std::string> sectors;
    std::string typed;
    std::string trace;
  } cases[] = {
      {"a file moved to other clusters keeps its slot",
       Disk({"MEMO    0805----"},
            {kFreeSector, kFreeSector, kFreeSector, kFreeSector, kFreeSector, kFreeSector,
             kFreeSector, kFreeSector, kFreeSector, kFreeSector, "Buy milk@@@@@@@@", kFreeSector}),
       "change memo\nBuy eggs\n",
       "» line   1  MEMO    0805---- -> MEMO    0800----  slot 0: clusters changed\n"
       "» line  17  @@@@@@@@@@@@@@@@ -> Buy eggs@@@@@@@@  cluster 0, 1st half, MEMO\n"
       "» table: cluster 0 now used\n"
       "» table: cluster 5 now free\n"},
      {"a changed file in a lower free slot leaves its own",
       Disk({"@LD     0300----", memo}, memo_text), "change memo\nBuy eggs\n",
       "» line   1  @LD     0300---- -> MEMO    0800----  slot 0: created\n"
       "» line   2  MEMO    0800---- -> @EMO    0800----  slot 1: deleted, text kept\n"
       "» line  17  Buy milk@@@@@@@@ -> Buy eggs@@@@@@@@  cluster 0, 1st half, MEMO\n"},
      {"a deleted file whose cluster another file names frees nothing",
       Disk({memo, "COPY    0800----"}, memo_text), "del memo\n",
       "» line   1  MEMO    0800---- -> @EMO    0800----  slot 0: deleted, text kept\n"},
      {"a hidden file's clusters are freed by the next deletion",
       Disk({memo, "NOTE    0401----"}, {"Buy milk@@@@@@@@", kFreeSector, "note@@@@@@@@@@@@"}),
       "ren memo @x\ndel note\n",
       "» line   1  MEMO    0800---- -> @X      0800----  slot 0: hidden\n"
       "» line   2  NOTE    0401---- -> @OTE    0401----  slot 1: deleted, text kept\n"
       "» table: clusters 0 1 now free\n"},
      {"an UNERASE that gives back the @ changes nothing", Disk({"@EMO    0800----"}, memo_text),
       "unerase @emo\ntype @emo\n", ""},
      {"a table too long for a line goes on under its numbers", FullDisk(),
       "ren f0 @0\nren f1 @1\nren f2 @2\nren f3 @3\nren f4 @4\nren f5 @5\nren f6 @6\n"
       "ren f7 @7\nren f8 @8\nren f9 @9\nren f10 @10\nren f11 @11\nren f12 @12\n"
       "ren f13 @13\nren f14 @14\ndel f15\n",
       "» line   1  F0      70000102 -> @0      70000102  slot 0: hidden\n"
       "» line   2  F1      70030405 -> @1      70030405  slot 1: hidden\n"
       "» line   3  F2      70060708 -> @2      70060708  slot 2: hidden\n"
       "» line   4  F3      70091011 -> @3      70091011  slot 3: hidden\n"
       "» line   5  F4      70121314 -> @4      70121314  slot 4: hidden\n"
       "» line   6  F5      70151617 -> @5      70151617  slot 5: hidden\n"
       "» line   7  F6      70181920 -> @6      70181920  slot 6: hidden\n"
       "» line   8  F7      70212223 -> @7      70212223  slot 7: hidden\n"
       "» line   9  F8      70242526 -> @8      70242526  slot 8: hidden\n"
       "» line  10  F9      70272829 -> @9      70272829  slot 9: hidden\n"
       "» line  11  F10     70303132 -> @10     70303132  slot 10: hidden\n"
       "» line  12  F11     70333435 -> @11     70333435  slot 11: hidden\n"
       "» line  13  F12     70363738 -> @12     70363738  slot 12: hidden\n"
       "» line  14  F13     70394041 -> @13     70394041  slot 13: hidden\n"
       "» line  15  F14     70424344 -> @14     70424344  slot 14: hidden\n"
       "» line  16  F15     70454647 -> @15     70454647  slot 15: deleted, text kept\n"
       "» table: clusters 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n"
       "»                 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44\n"
       "»                 45 46 47 now free\n"},
      {"the widest slot line fills 80 columns",
       Disk({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "@OLDNAME00------"}, {}),
       "ren @oldname newname1\n",
       "» line  16  @OLDNAME00------ -> NEWNAME100------  slot 15: renamed and undeleted\n"},
      {"and so does the widest cluster line", FullDiskBut(45),
       "create abcdefgh\n" + std::string(20, 'z') + "\n",
       "» line  16  @@@@@@@@@@@@@@@@ -> ABCDEFGH2045----  slot 15: created\n"
       "» line 107  @@@@@@@@@@@@@@@@ -> zzzzzzzzzzzzzzzz  cluster 45, 1st half, ABCDEFGH\n"
       "» line 108  @@@@@@@@@@@@@@@@ -> zzzz@@@@@@@@@@@@  cluster 45, 2nd half, ABCDEFGH\n"
       "» table: cluster 45 now used\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TraceAfterStart(c.sectors, c.typed), c.trace);
  }
}

// ---- SAVE's ways that a session folder cannot set up ----------------------------------

TEST(SaveWays, InPlaceForAFileOfTwoLinks) {
  TempFolder folder;
  WriteHostFile(folder / "DISK.TXT", SampleImage());
  ASSERT_EQ(link((folder / "DISK.TXT").c_str(), (folder / "OTHER.TXT").c_str()), 0);
  Result run = RunTavin(folder.path, "save disk.txt\n", nullptr, {"--trace"});
  EXPECT_TRUE(run.exited(0)) << run.errors;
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
                          int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                          return fd >= 0 && dup2(fd, 1) == 1;
                        },
                        {"--trace"});
  EXPECT_TRUE(run.exited(0)) << run.errors;
  std::string written = ReadHostFile(out);
  std::string image = Image({});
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
    TempFolder folder;
    Result run = RunTavin(folder.path, "ver\n", nullptr, c.arguments);
    EXPECT_EQ(ExitStatus(run), 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "tavin: " + c.error + "\n");
  }
}

TEST(CommandLine, TraceStartsOnTheImageNamed) {
  TempFolder folder;
  WriteHostFile(folder / "lesson.txt", SampleImage());
  Result run = RunTavin(folder.path, "del a\n", nullptr, {"--trace", "lesson.txt"});
  EXPECT_TRUE(run.exited(0)) << run.errors;
  EXPECT_EQ(run.output,
            "» LOAD lesson.txt: 9 sectors changed, clusters in use: 0 -> 3\n"
            "TAVIN>del a\n"
            "» line   1  A       0500---- -> @       0500----  slot 0: deleted, text kept\n"
            "» table: cluster 0 now free\n"
            "\n"
            "TAVIN>\n\n");
}

}  // namespace
