// The glue between the program and the page (glue.js, browser_terminal.cpp),
// with the page's module under node on a terminal of the test's: the toolchain
// it was written for, and each thing it does, so that an upgrade of
// Emscripten that changes what it relies on fails here first.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { buildFolder, pageModule, startSession, testTerminal, until, webFolder } from "./support.mjs";

const ESC = "\x1b";
// What the console asks a terminal first: its background colour, then its
// attributes. This one does not answer, so the console waits its fifth of a
// second and goes on.
const QUESTIONS = `${ESC}]11;?${ESC}\\${ESC}[c`;

test("the toolchain is the one glue.js was written for", () => {
  const version = execFileSync("emcc", ["--version"]).toString().split("\n")[0];
  assert.match(
    version,
    / 3\.1\.6 /,
    "glue.js and browser_terminal.cpp were written for Emscripten 3.1.6; check what glue.js " +
      "lists (mergeInto, Asyncify.handleSleep, Module hooks, HEAP32/HEAPU8) and which C library " +
      "calls browser_terminal.cpp stands in for, then set the version here and in glue.js",
  );
  assert.match(readFileSync(join(webFolder, "page/glue.js"), "utf8"), /Emscripten 3\.1\.6/);
  // What the page and these tests call of the module, by name.
  const module = readFileSync(join(buildFolder, "wasm/web/tavin_page.js"), "utf8");
  for (const used of ['Module["instantiateWasm"](info,receiveInstance)', 'Module["stdin"]',
    'Module["ccall"]=ccall', 'Module["callMain"]=callMain', 'Module["FS"]=FS', "handleSleep:"])
    assert.ok(module.includes(used), `tavin_page.js no longer has ${used}`);
});

test("a session on the terminal: raw mode, the keys as typed, the program asleep between them", async () => {
  const terminal = testTerminal();
  const done = [];
  const module = await pageModule(terminal, { commandDone: (unsaved) => done.push(unsaved) });
  const ended = startSession(module);
  await until(() => terminal.shown().endsWith("TAVIN>"));
  // Raw mode: Ctrl-C still a signal, CR as it is.
  assert.deepEqual(terminal.mode, { isig: true, interrupt: 3, icrnl: false });
  assert.deepEqual(done, [false]);  // after the start-up's load
  const waits = terminal.waits;
  terminal.type("create memo\r");
  await until(() => terminal.shown().includes("Введите текст файла:\r\n"));
  terminal.type("Buy milk\rtype memo\r");
  await until(() => terminal.shown().endsWith("Buy milk\r\n\r\nTAVIN>"));
  assert.ok(terminal.waits > waits, "the program waited for the keys");
  assert.deepEqual(done, [false, true, true]);  // CREATE left changes not saved
  assert.equal(
    terminal.shown(),
    `${QUESTIONS}${ESC}[25;92mFile "DISK.TXT" not found\r\nTavin starts on a blank disk\r\n` +
      "TAVIN>create memo\r\nВведите текст файла:\r\nBuy milk\r\n\r\n" +
      "TAVIN>type memo\r\nBuy milk\r\n\r\nTAVIN>",
  );
  terminal.type("\r\r");  // the unsaved-changes warning, then the end
  assert.equal(await ended, 0);
  assert.match(terminal.shown(), /Changes not saved: an empty line again ends Tavin; SAVE keeps them\r\n/);
});

test("a lone Esc clears the line once the terminal's pause has passed", async () => {
  const terminal = testTerminal();
  const module = await pageModule(terminal);
  startSession(module);
  await until(() => terminal.shown().endsWith("TAVIN>"));
  terminal.type(`abc${ESC}`);
  const before = terminal.output.length;
  // Nothing follows the Esc: after the pause the line is erased (three
  // backspaces over it), though no key came.
  await until(() => terminal.shown().endsWith("\b \b\b \b\b \b"), 2000);
  assert.ok(terminal.output.length > before);
});

test("Ctrl-C ends the session with status 255 and ^C", async () => {
  const terminal = testTerminal();
  const module = await pageModule(terminal);
  const ended = startSession(module);
  await until(() => terminal.shown().endsWith("TAVIN>"));
  terminal.type("half a line");
  await until(() => terminal.shown().endsWith("half a line"));
  terminal.type("\x03");
  assert.equal(await ended, 255);
  assert.ok(terminal.shown().endsWith("TAVIN>half a line^C\r\n\x1b[0m"), JSON.stringify(terminal.shown()));
});

test("a resize reaches the program, which asks the cursor and draws its line again", async () => {
  const terminal = testTerminal(40);
  const module = await pageModule(terminal);
  startSession(module);
  await until(() => terminal.shown().endsWith("TAVIN>"));
  terminal.type("x".repeat(50));  // two rows at 40 columns
  await until(() => terminal.shown().endsWith("x".repeat(16)));
  terminal.resize(80);  // one row now: the line editor asks where the cursor is
  await until(() => terminal.shown().endsWith(`${ESC}[6n`));
  terminal.type(`${ESC}[2;17R`);
  await until(() => terminal.shown().endsWith("x".repeat(50)));
  terminal.type("\r");
  await until(() => terminal.shown().includes(`invalid command ${"X".repeat(50)}`));
});

test("the trace switch, turned while the program waits, counts from the line typed next", async () => {
  const terminal = testTerminal();
  const module = await pageModule(terminal);
  startSession(module);
  await until(() => terminal.shown().endsWith("TAVIN>"));
  terminal.type("create a\rone\r");
  await until(() => terminal.shown().endsWith("one\r\n\r\nTAVIN>"));
  assert.doesNotMatch(terminal.shown(), /»/);
  module._tavin_page_trace(1);  // the program is asleep, waiting for a key
  terminal.type("del a\r");
  await until(() => terminal.shown().endsWith("TAVIN>") && terminal.shown().includes("» table"));
  assert.match(terminal.shown(), /» A +0300---- -> @ +0300---- +slot 0, line 1: deleted/);
  module._tavin_page_trace(0);
  terminal.type("unerase a\r");
  await until(() => (terminal.shown().match(/TAVIN>/g) ?? []).length === 4);
  assert.ok(terminal.shown().endsWith("TAVIN>unerase a\r\n\r\nTAVIN>"));
  assert.equal((terminal.shown().match(/, line \d+:/g) ?? []).length, 1);
  // Traced from the start: the start-up's load is its first line.
  const traced = testTerminal();
  const second = await pageModule(traced);
  second.FS.writeFile("DISK.TXT", "MEMO    0300----\r\n");
  startSession(second, "DISK.TXT", true);
  await until(() => traced.shown().endsWith("TAVIN>"));
  assert.ok(traced.shown().startsWith(`${QUESTIONS}${ESC}[25;92m${ESC}[2m» LOAD DISK.TXT: 1 sector changed`));
});
