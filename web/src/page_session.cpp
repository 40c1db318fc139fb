// The web page's session: Tavin's own shell, a command line at a time, on the
// page's terminal (browser_terminal.cpp). After each line the page gets the
// map of the disk in memory, drawn as `tavin --map` draws an image's, and its
// turn (it keeps the files then); the page's trace switch turns the trace on
// or off while the program waits for keys.
#include <stdlib.h>

#include "fs/fs.h"
#include "map/map.h"
#include "shell/shell.h"
#include "trace/trace.h"

extern "C" {

// glue.js: the columns of the page's map pane; the picture for it; and the
// page's turn after each command line, told whether the disk has changes not
// saved.
int tavin_page_map_columns();
void tavin_page_show_map(const unsigned char* bytes, int length);
void tavin_page_command_done(int unsaved);

}  // extern "C"

namespace {

unsigned char map_picture[tavin::kSessionMapBytes];

// The page's turn between two command lines: the map, in 256 colours as the
// page shows them, at the pane's width and as long as it needs.
void BetweenLines() {
  int length =
      tavin::DrawSessionMap(map_picture, sizeof map_picture, tavin_page_map_columns(), 0, 256);
  tavin_page_show_map(map_picture, length);
  tavin_page_command_done(tavin::DiskHasUnsavedChanges());
}

}  // namespace

extern "C" {

// The page's trace switch. Turned on, the trace compares the next command with
// the disk as it stands now.
void tavin_page_trace(int on) {
  if (on && !tavin::trace_on) tavin::TraceStart();
  if (!on) tavin::trace_on = false;
}

// The session on the image at `image_path` in the page's folder, traced from
// the start when `trace`, until an empty line (or Ctrl-C, which ends the
// program) ends it.
int tavin_page_session(const char* image_path, int trace) {
  // The page's terminal is xterm.js, which shows 256 colours.
  setenv("TERM", "xterm-256color", 1);
  tavin_page_trace(trace);
  tavin::ShellStart(image_path);
  BetweenLines();
  while (tavin::ShellStep()) BetweenLines();
  tavin::ShellStop();
  return 0;
}

}  // extern "C"
