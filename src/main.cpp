// Tavin: an interactive console model of a very small text disk and its file
// system. The disk is DISK.TXT in the current folder, and everything else is
// typed at the prompt.
//
// Six layers, each a folder under src/ with one header that is its whole face.
// Each calls only downward; text and console serve them all:
//
//   shell/     the command loop, the command table and the 13 handlers; it
//              reaches the disk only through fs
//   fs/        directory entries, the cluster-use table, file texts, and LOAD
//              and SAVE passed on to the disk; it reads and writes the 16
//              directory sectors in the disk directly and file texts through
//              clusters
//   clusters/  cluster c as sectors 2c+16 and 2c+17, 32 characters moved at a
//              time through the disk's range-tested sector access
//   disk/      the 112 sectors in memory, and the image file that keeps them
//              between runs
//   console/   the terminal: raw mode, colour, the line editor, Ctrl-C, and
//              code page 866 shown as UTF-8
//   text/      Text, the fixed-capacity string of every layer, numbers in
//              texts, and the code page 866 <-> UTF-8 codec
#include "shell/shell.h"

int main() {
  tavin::RunShell();
  return 0;
}
