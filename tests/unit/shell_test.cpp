// The argument helpers and the dispatcher's word matching.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include "support/capture.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::S;
using testing_support::T;

// The word ends at the first blank and only that one blank is dropped: "TYPE  A" gives "TYPE" and
// " A", while a leading blank gives a word of length 0.
TEST(SplitFirstWord, SplitsAtTheFirstBlankOnly) {
  struct Case {
    const char* line;
    const char* word;
    const char* rest;
  } cases[] = {
      {"DIR", "DIR", ""},
      {"DIR ", "DIR", ""},
      {"TYPE  A", "TYPE", " A"},
      {" DIR", "", "DIR"},
      {"COPY A B C", "COPY", "A B C"},
      {"", "", ""},
      {"   ", "", "  "},
  };
  for (const Case& c : cases) {
    LineText line = T(c.line);
    // Filled beforehand, so a line with nothing after its word passes only if the call empties the
    // rest.
    LineText rest = T("stale");
    int length = SplitFirstWord(line, rest);
    // The call returns just a length; the word itself is read from the front of the line.
    EXPECT_EQ(S(line).substr(0, length), c.word) << '"' << c.line << '"';
    EXPECT_EQ(S(rest), c.rest) << '"' << c.line << '"';
  }
}

// Only the first blank separates, so "A B C" has "B C" as its second name; short names are padded
// with blanks, long ones cut.
TEST(SplitNames, FitsBothNamesToEightCharacters) {
  struct Case {
    const char* tail;
    const char* first;
    const char* second;
  } cases[] = {
      {"A", "A       ", "        "},
      {"A ", "A       ", "        "},
      {" A", "        ", "A       "},
      {"A B C", "A       ", "B C     "},
      {"LONGNAME1 X", "LONGNAME", "X       "},
      {"", "        ", "        "},
      {"A VERYLONGSECOND", "A       ", "VERYLONG"},
      // Upper-cased as they are taken: Latin letters only, not Cyrillic.
      {"memo Copy", "MEMO    ", "COPY    "},
      {"longname1 \xa4\xa8\xe1\xaa", "LONGNAME", "\xa4\xa8\xe1\xaa    "},
  };
  for (const Case& c : cases) {
    FileNames names = SplitNames(T(c.tail));
    EXPECT_EQ(S(names.first), c.first) << '"' << c.tail << '"';
    EXPECT_EQ(S(names.second), c.second) << '"' << c.tail << '"';
  }
  // Characters kept past the length are no part of a name, and a name in the
  // last places of a full line is read whole.
  LineText tail = T("AB CD" + std::string(kMaxText - 5, 'X'));
  // The X's stay in the array behind "CD"; reading eight places regardless of length would give
  // "CDXXXXXX".
  tail.length = 5;
  FileNames names = SplitNames(tail);
  EXPECT_EQ(S(names.first), "AB      ");
  EXPECT_EQ(S(names.second), "CD      ");
  // The letters, the blank and "XYZ" fill the line exactly, leaving three places, not eight, to
  // read the second name from.
  names = SplitNames(T(std::string(kMaxText - 4, 'A') + " XYZ"));
  EXPECT_EQ(S(names.first), "AAAAAAAA");
  EXPECT_EQ(S(names.second), "XYZ     ");
}

TEST(ExecuteCommand, MatchesWholeWordsAfterUpperCasing) {
  struct Case {
    const char* line;
    const char* output;
  } cases[] = {
      {"ver", "TAVIN - a model of a tiny text disk\nVersion - 27.08.04\n"},
      {"Ver extra words", "TAVIN - a model of a tiny text disk\nVersion - 27.08.04\n"},
      {"verx", "invalid command VERX\n"},
      {"ve", "invalid command VE\n"},
      {"directoryname x", "invalid command DIRECTORYNAME\n"},
      {" ver", "invalid command \n"},
      {"  ", "invalid command \n"},
      {"save", ""},
      {"load  name", ""},
  };
  // For save and load, empty output shows the word was matched, since an unmatched one prints the
  // invalid command line.
  for (const Case& c : cases)
    EXPECT_EQ(CaptureConsole([&] { ExecuteCommand(T(c.line)); }), c.output) << c.line;
}

}  // namespace
}  // namespace tavin
