// Tavin: an interactive console model of a very small text disk and its file
// system. Command-line arguments are ignored: the disk is DISK.TXT in the
// current folder, and everything else is typed at the prompt.
#include "shell/shell.h"

int main() {
  tavin::RunShell();
  return 0;
}
