// A session typed into the shell from keys in memory, with the map of the disk
// in memory drawn after every command at several widths, heights and colour
// counts, as a view beside the session draws it (DrawSessionMap). The map
// test runs it with the allocation counter preloaded; it writes the last
// picture on standard output.
#include <unistd.h>

#include "console/console.h"
#include "fs/fs.h"
#include "map/map.h"
#include "shell/shell.h"
#include "text/text.h"

namespace {

struct Command {
  const char* line;
  const char* keys;  // the lines it reads
};

constexpr Command kSession[] = {
    {"create memo", "A memo of forty characters, two clusters\n"},
    {"create plan", "A plan.\n"},
    {"ren memo @emo", ""},
    {"create note", "A note that takes the cluster after the hidden memo's.\n"},
    {"del plan", ""},
    {"unerase plan", ""},
    {"copy note draft", ""},
    {"change draft", "Changed.\n"},
};

unsigned char picture[tavin::kSessionMapBytes];

}  // namespace

int main() {
  tavin::ConsoleStartOutput();
  tavin::FormatDisk();
  int length = 0;
  for (const Command& command : kSession) {
    const unsigned char* keys = reinterpret_cast<const unsigned char*>(command.keys);
    tavin::ConsoleStartInMemory(keys, static_cast<int>(tavin::FromAscii(command.keys).length));
    tavin::ExecuteCommand(tavin::FromAscii(command.line));
    tavin::ConsoleEndInMemory();
    for (int columns : {20, 40, 60, 120, 80})
      for (int rows : {0, 24, 60})
        for (int colours : {0, 16, 256})
          length = tavin::DrawSessionMap(picture, sizeof picture, columns, rows, colours);
  }
  tavin::ConsoleStop();
  return write(STDOUT_FILENO, picture, length) == length ? 0 : 1;
}
