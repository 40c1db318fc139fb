// The page's terminal: xterm.js, and the device the program reads and writes
// through (Module.terminal, as glue.js calls it). Keys go through a line
// discipline as a terminal's do: with the mode's ISIG its interrupt key
// (Ctrl-C) is SIGINT and drops the keys not read yet, with ICRNL a CR is an
// LF. A resize is SIGWINCH. What the program writes goes to xterm.js as it
// comes, the bytes of one turn together.
"use strict";

const PageTerminal = ((element) => {
  const SIGINT = 2;
  const SIGWINCH = 28;
  const encoder = new TextEncoder();

  const term = new Terminal({
    cols: 80,
    rows: 24,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    fontSize: 14,
    scrollback: 2000,
    cursorBlink: true,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(element);
  // A click anywhere in the pane types there, where the terminal is smaller.
  element.addEventListener("click", () => term.focus());

  const state = { keys: [], next: 0, signals: [], isig: true, interrupt: 3, icrnl: true, wake: null, output: [] };
  const page = { term, fit, taking: false, onKeys() {} };

  function wakeProgram() {
    const wake = state.wake;
    state.wake = null;
    if (wake) wake();
  }

  function raise(number) {
    if (!state.signals.includes(number)) state.signals.push(number);
    wakeProgram();
  }

  function dropKeys() {
    state.keys.length = state.next = 0;
  }

  term.onData((data) => {
    if (!page.taking) return;
    page.onKeys(data);
    for (let byte of encoder.encode(data)) {
      if (state.isig && byte === state.interrupt) {
        dropKeys();
        raise(SIGINT);
        continue;
      }
      if (state.icrnl && byte === 13) byte = 10;
      state.keys.push(byte);
    }
    wakeProgram();
  });
  term.onResize(() => raise(SIGWINCH));

  page.flush = () => {
    if (state.output.length === 0) return;
    term.write(new Uint8Array(state.output));
    state.output = [];
  };

  // Module.stdin, Module.stdout and Module.stderr of a session.
  page.takeKey = () => {
    if (state.next === state.keys.length) return undefined;
    const byte = state.keys[state.next++];
    if (state.next === state.keys.length) dropKeys();
    return byte;
  };
  page.putByte = (byte) => {
    if (state.output.length === 0) queueMicrotask(page.flush);
    state.output.push(byte);
  };

  // Module.terminal.
  page.device = {
    keysWaiting: () => state.keys.length - state.next,
    takeSignal: () => state.signals.shift() ?? 0,
    wait(timeoutMs) {
      page.flush();
      return new Promise((resolve) => {
        state.wake = resolve;
        if (timeoutMs >= 0) setTimeout(wakeProgram, timeoutMs);
      });
    },
    rows: () => term.rows,
    columns: () => term.cols,
    flushKeys: dropKeys,
    setMode(isig, interrupt, icrnl) {
      Object.assign(state, { isig, interrupt, icrnl });
    },
  };

  // A clear screen and a fresh device, for a new session.
  page.reset = () => {
    dropKeys();
    Object.assign(state, { signals: [], isig: true, interrupt: 3, icrnl: true, wake: null, output: [] });
    term.reset();
  };

  // The rows of the screen as it shows them, trailing blanks off.
  page.screenRows = () => {
    const buffer = term.buffer.active;
    const rows = [];
    for (let i = 0; i < term.rows; ++i)
      rows.push(buffer.getLine(buffer.viewportY + i)?.translateToString(true) ?? "");
    return rows;
  };

  // The terminal fits its pane, unless given a size of its own (the tests
  // give it the size of the terminal they compare it with).
  let fixed = false;
  page.setSize = (columns, rows) => {
    fixed = true;
    term.resize(columns, rows);
  };
  page.fitPane = () => {
    if (!fixed) fit.fit();
  };
  new ResizeObserver(page.fitPane).observe(element);
  return page;
})(document.getElementById("terminal"));
