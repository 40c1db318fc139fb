// The console in memory, as an exercise runs the shell: keys read from
// memory, what is written kept there and nowhere else; and the blank disk the
// exercise starts from.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "fs/fs.h"
#include "shell/shell.h"
#include "support/capture.h"

namespace tavin {
namespace {

using testing_support::CaptureConsole;
using testing_support::S;
using testing_support::T;

void StartInMemory(const std::string& keys) {
  ConsoleStartInMemory(reinterpret_cast<const unsigned char*>(keys.data()),
                       static_cast<int>(keys.size()));
}

std::string Written() {
  int length = 0;
  const unsigned char* bytes = ConsoleWritten(&length);
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Each start takes its own keys and forgets what was kept before; the screen
// is a pipe's, echo included.
TEST(ConsoleInMemory, ShellReadsTheKeysAndWhatItWritesIsKept) {
  std::string leaked = CaptureConsole([] {
    ConsoleStartOutput();
    FormatDisk();
    StartInMemory("Buy milk\n");
    ExecuteCommand(T("create memo"));
    EXPECT_EQ(ConsoleInputLeft(), 0);
    EXPECT_EQ(Written(), "Введите текст файла:\nBuy milk\n");

    StartInMemory("");
    ExecuteCommand(T("xdir"));
    EXPECT_EQ(Written(), "  Имя    Байт Кластеры\nMEMO       8   0  -  -\n");

    // Refused at once: the text is never asked for, and its keys stay.
    StartInMemory("again\n");
    ExecuteCommand(T("create memo"));
    EXPECT_EQ(ConsoleInputLeft(), 6);
    EXPECT_EQ(Written(), "Файл \"MEMO    \" уже существует\n");
    ConsoleEndInMemory();
  });
  EXPECT_EQ(leaked, "") << "nothing in memory reaches standard output";
}

// The keys end as input ends: the line held is the last, then empty lines.
TEST(ConsoleInMemory, EndOfTheKeysIsTheEndOfInput) {
  CaptureConsole([] {
    ConsoleStartOutput();
    StartInMemory("first\nlast");
    EXPECT_EQ(S(ConsoleReadLine()), "first");
    EXPECT_EQ(S(ConsoleReadLine()), "last");
    EXPECT_EQ(S(ConsoleReadLine()), "");
    EXPECT_EQ(ConsoleInputLeft(), 0);
    ConsoleEndInMemory();
  });
}

// What is kept stops at 64 KiB; what came before the start and after the end
// goes to standard output, in its place.
TEST(ConsoleInMemory, KeepsAtMost64KiBAndGivesStandardOutputBack) {
  std::string shown = CaptureConsole([] {
    ConsoleStartOutput();
    ConsoleWriteLine(T("before"));
    StartInMemory("");
    LineText row = T(std::string(255, 'k'));
    for (int i = 0; i < 300; ++i) ConsoleWrite(row);  // 76,500 characters
    std::string kept = Written();
    EXPECT_EQ(kept.size(), 65536u);
    EXPECT_EQ(kept, std::string(65536, 'k'));
    ConsoleEndInMemory();
    ConsoleWriteLine(T("after"));
  });
  EXPECT_EQ(shown, "before\nafter\n");
}

// A formatted disk is the one a first run in an empty folder finds: every
// sector unused, every cluster free, whatever was there before.
TEST(FormatDisk, LeavesABlankDiskAndAFreeTable) {
  CaptureConsole([] {
    ConsoleStartOutput();
    StartInMemory("some text\n");
    ExecuteCommand(T("create memo"));
    ConsoleEndInMemory();
  });
  ASSERT_TRUE(ReadClusterTable().in_use[0]);
  FormatDisk();
  for (int i = 0; i < kDirectoryEntries; ++i) EXPECT_EQ(S(ReadDirEntry(i)), S(kUnusedSector));
  for (int c = 0; c < kClusterCount; ++c) {
    EXPECT_FALSE(ReadClusterTable().in_use[c]) << c;
    EXPECT_EQ(S(ReadCluster(c)), std::string(32, '@')) << c;
  }
}

}  // namespace
}  // namespace tavin
