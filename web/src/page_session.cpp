// The web page's session: Tavin's own shell, a command line at a time, on the
// page's terminal (browser_terminal.cpp). After each line the page is told
// (it draws its map and keeps the files then); the page's trace switch turns
// the trace on or off while the program waits for keys.
#include <stdlib.h>

#include "fs/fs.h"
#include "shell/shell.h"
#include "trace/trace.h"

extern "C" {

// glue.js: the page's turn after each command line, told whether the disk has
// changes not saved.
void tavin_page_command_done(int unsaved);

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
  tavin_page_command_done(tavin::DiskHasUnsavedChanges());
  while (tavin::ShellStep()) tavin_page_command_done(tavin::DiskHasUnsavedChanges());
  tavin::ShellStop();
  return 0;
}

}  // extern "C"
