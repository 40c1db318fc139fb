// The page's terminal as the compiled program reaches it (browser_terminal.cpp),
// and the page's hooks between two command lines (page_session.cpp): the one
// file that knows Emscripten's insides. Written for Emscripten 3.1.6 (Debian's
// package); web/tests/glue.test.mjs fails when the toolchain is another, and
// says what to check here:
//   - mergeInto(LibraryManager.library, ...) adds C-callable functions;
//   - Asyncify.handleSleep(wakeUp => ...) suspends the program while the page
//     runs, and wakeUp() resumes it where it waited (named in ASYNCIFY_IMPORTS);
//   - while the program sleeps there, the page may call it (tavin_page_trace),
//     as long as that call does not sleep;
//   - Module is the object the page gave the module's factory;
//   - HEAP32 and HEAPU8 are the program's memory.
mergeInto(LibraryManager.library, {
  tavin_terminal_present: function () {
    return Module.terminal ? 1 : 0;
  },
  tavin_terminal_keys_waiting: function () {
    return Module.terminal.keysWaiting();
  },
  tavin_terminal_take_signal: function () {
    return Module.terminal.takeSignal();
  },
  tavin_terminal_wait: function (timeout_ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.terminal.wait(timeout_ms).then(function () {
        wakeUp();
      });
    });
  },
  tavin_terminal_size: function (rows, columns) {
    HEAP32[rows >> 2] = Module.terminal.rows();
    HEAP32[columns >> 2] = Module.terminal.columns();
  },
  tavin_terminal_flush_keys: function () {
    Module.terminal.flushKeys();
  },
  tavin_terminal_set_mode: function (isig, interrupt, icrnl) {
    Module.terminal.setMode(isig !== 0, interrupt, icrnl !== 0);
  },
  tavin_page_command_done: function (unsaved) {
    Module.page.commandDone(unsaved !== 0);
  },
  tavin_page_map_columns: function () {
    return Module.page.mapColumns();
  },
  tavin_page_show_map: function (bytes, length) {
    Module.page.showMap(HEAPU8.slice(bytes, bytes + length));
  },
});
