// Tavin: an interactive console model of a very small text disk and its file
// system. The disk is DISK.TXT in the current folder, and everything else is
// typed at the prompt; `tavin --map [IMAGE]` instead prints a picture of the
// disk in IMAGE and ends. Other command-line arguments are ignored.
#include <cstring>

#include "map/map.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  // ---- tavin --map [IMAGE] ----
  if (argc >= 2 && std::strcmp(argv[1], "--map") == 0) return tavin::RunMap(argc - 2, argv + 2);
  // ---- end of --map ----
  tavin::RunShell();
  return 0;
}
