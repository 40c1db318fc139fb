// What the web edition's tests share: where the build is, the page's module
// loaded under node with a terminal the test types to, and Debian's chromium
// started as this machine needs it.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const webFolder = dirname(dirname(fileURLToPath(import.meta.url)));
export const sourceFolder = dirname(webFolder);
export const buildFolder = process.env.TAVIN_WEB_BUILD ?? join(sourceFolder, "build/web");
export const pagePath = join(buildFolder, "tavin.html");
export const pageUrl = `file://${pagePath}`;
export const nativeTavin = process.env.TAVIN_BINARY ?? join(sourceFolder, "build/dev/tavin");

const require = createRequire(import.meta.url);

// ---- The page's module under node, on a terminal of the test's ----------------

// A terminal as the page's is to the program (Module.terminal), with what the
// program wrote kept as bytes. `type` puts keys in as the page's line
// discipline does.
export function testTerminal(columns = 80, rows = 24) {
  const terminal = {
    columns: () => columns,
    rows: () => rows,
    keys: [],
    signals: [],
    output: [],
    mode: null,
    wake: null,
    waits: 0,
    keysWaiting: () => terminal.keys.length,
    takeSignal: () => terminal.signals.shift() ?? 0,
    wait(timeoutMs) {
      terminal.waits += 1;
      return new Promise((resolve) => {
        terminal.wake = resolve;
        if (timeoutMs >= 0) setTimeout(() => terminal.wakeUp(), timeoutMs);
      });
    },
    wakeUp() {
      const wake = terminal.wake;
      terminal.wake = null;
      if (wake) wake();
    },
    flushKeys() {
      terminal.keys.length = 0;
    },
    setMode(isig, interrupt, icrnl) {
      terminal.mode = { isig, interrupt, icrnl };
    },
    type(text) {
      for (let byte of Buffer.from(text)) {
        if (terminal.mode?.isig && byte === terminal.mode.interrupt) {
          terminal.keys.length = 0;
          terminal.signals.push(2);
          continue;
        }
        if (terminal.mode?.icrnl && byte === 13) byte = 10;
        terminal.keys.push(byte);
      }
      terminal.wakeUp();
    },
    resize(newColumns) {
      columns = newColumns;
      terminal.signals.push(28);
      terminal.wakeUp();
    },
    shown: () => Buffer.from(terminal.output).toString("utf8"),
  };
  return terminal;
}

let compiled = null;

// The page's module (tavin_page.js) with `terminal`, its files in memory,
// compiled once and instantiated as the page does it.
export async function pageModule(terminal, page = {}) {
  const factory = require(join(buildFolder, "wasm/web/tavin_page.js"));
  compiled ??= WebAssembly.compile(readFileSync(join(buildFolder, "wasm/web/tavin_page.wasm")));
  const module = await compiled;
  const hooks = { commandDone() {}, mapColumns: () => 80, showMap() {}, ...page };
  return factory({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
    terminal,
    page: hooks,
    stdin: () => (terminal.keys.length ? terminal.keys.shift() : undefined),
    stdout: (byte) => terminal.output.push(byte),
    stderr: (byte) => terminal.output.push(byte),
    print: () => {},
    printErr: () => {},
  });
}

// The status a program's exit gave, which Emscripten's node runtime also
// makes the status of this process: the test's own status stays the test's.
function exitStatus(error) {
  if (error?.status === undefined) throw error;
  process.exitCode = 0;
  return error.status;
}

// Starts the page's session on `image`, traced when `trace`: the promise of
// its end, with the status it ended with.
export function startSession(module, image = "DISK.TXT", trace = false) {
  try {
    return module
      .ccall("tavin_page_session", "number", ["string", "number"], [image, trace], { async: true })
      .catch(exitStatus);
  } catch (error) {
    return Promise.resolve(exitStatus(error));
  }
}

// Waits until `test` holds, up to `ms`.
export async function until(test, ms = 5000) {
  const deadline = Date.now() + ms;
  while (!test()) {
    if (Date.now() > deadline) throw new Error(`waited ${ms} ms in vain for ${test}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// ---- Chromium and the page -------------------------------------------------------

// Debian's chromium, as found on PATH, headless; Playwright gives it a fresh
// profile. The flags keep it off a network this machine does not have.
export async function launchChromium() {
  const { chromium } = await import(join(webFolder, "node_modules/playwright-core/index.mjs"));
  const executablePath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  return chromium.launch({
    executablePath,
    headless: true,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// The page in a browser context of its own (its own storage), opened from
// file:// and waited for until its prompt shows. `before` runs in the page
// before any of its scripts.
export async function openPage(browser, { before, url = pageUrl, viewport = { width: 1400, height: 1000 } } = {}) {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  if (before) await page.addInitScript(before);
  await page.goto(url);
  await waitForPrompt(page);
  return page;
}

export async function closePage(page) {
  await page.context().close();
}

export async function waitForPrompt(page) {
  await page.waitForFunction(() => window.tavin?.marks.prompt !== null && window.tavin.session.module !== null);
}

// Types `lines`, each with Enter, and waits until the command they make is
// done and the prompt is on the screen again.
export async function command(page, ...lines) {
  const count = await page.evaluate(() => window.tavin.marks.commands.length);
  await page.locator("#terminal").click();
  for (const line of lines) {
    await page.keyboard.type(line);
    await page.keyboard.press("Enter");
  }
  await page.waitForFunction(
    (count) => window.tavin.marks.commands.length > count && window.tavin.screenRows().includes("TAVIN>"),
    count,
  );
  await page.waitForFunction(() => {
    const rows = window.tavin.screenRows();
    while (rows.length && rows.at(-1) === "") rows.pop();
    return rows.at(-1) === "TAVIN>";
  });
}

// The terminal's text from its first row to its last written one, each row
// without its trailing blanks.
export async function screenText(page) {
  return page.evaluate(() => {
    const buffer = window.tavin.term.buffer.active;
    const rows = [];
    for (let i = 0; i < buffer.length; ++i) rows.push(buffer.getLine(i).translateToString(true).trimEnd());
    while (rows.length && rows.at(-1) === "") rows.pop();
    return rows.join("\n");
  });
}

// `text` as a screen shows it: rows without trailing blanks, none empty at the end.
export function asScreen(text) {
  return text.split("\n").map((row) => row.trimEnd()).join("\n").replace(/\n+$/, "");
}

// ---- The terminal edition ---------------------------------------------------------

// The native tavin in a tmux window of `columns` by `rows`, in `folder`; the
// shell's line after it ends gives its status.
export class Tmux {
  constructor(folder, columns, rows, args = []) {
    this.rows = rows;
    this.socket = `tavin-web-${process.pid}-${Tmux.count = (Tmux.count ?? 0) + 1}`;
    const command = [nativeTavin, ...args].map((word) => `'${word}'`).join(" ");
    this.run(["new-session", "-d", "-x", String(columns), "-y", String(rows), "-s", "tavin",
      `cd '${folder}' && env -u NO_COLOR ${command}; echo status=$?; sleep 60`]);
  }

  run(args) {
    return execFileSync("tmux", ["-u", "-L", this.socket, ...args]).toString();
  }

  keys(names) {
    this.run(["send-keys", "-t", "tavin", ...names]);
  }

  text(text) {
    this.run(["send-keys", "-t", "tavin", "-l", text]);
  }

  // The window's rows, each without its trailing blanks.
  screen() {
    const shown = this.run(["capture-pane", "-p", "-t", "tavin"]).split("\n").map((row) => row.trimEnd());
    return shown.slice(0, this.rows);
  }

  close() {
    execFileSync("tmux", ["-L", this.socket, "kill-server"]);
  }
}

// What the terminal edition shows when `lines` are typed to it in a window of
// `columns` (tall enough that nothing scrolls), in a folder holding `files`,
// once it waits at its prompt again: the rows as screenText gives the page's.
export async function terminalScreen(lines, { columns = 80, files = {}, args = [] } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "tavin-tmux-"));
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
  const tmux = new Tmux(folder, columns, 200, args);
  try {
    let text = "";
    await until(() => (text = asScreen(tmux.screen().join("\n"))).endsWith("TAVIN>"));
    for (const line of lines) {
      if (line !== "") tmux.text(line);
      tmux.keys(["Enter"]);
    }
    // Done once it shows a prompt last, and nothing more for a tenth of a second.
    let last = text;
    let since = Date.now();
    await until(() => {
      const now = asScreen(tmux.screen().join("\n"));
      if (now !== last) [last, since] = [now, Date.now()];
      return now.endsWith("TAVIN>") && Date.now() - since >= 100 && (lines.length === 0 || now !== text);
    });
    return last;
  } finally {
    tmux.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

// The native tavin run on a pipe in a fresh folder holding `files`, with
// `lines` typed: its output and status, and the files it left.
export function runNative(lines, files = {}, args = []) {
  const folder = mkdtempSync(join(tmpdir(), "tavin-native-"));
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
  const run = spawnSync(nativeTavin, args, { cwd: folder, input: lines.map((line) => `${line}\n`).join("") });
  const left = new Map(readdirSync(folder).map((name) => [name, readFileSync(join(folder, name))]));
  rmSync(folder, { recursive: true, force: true });
  return { status: run.status, output: run.stdout.toString(), errors: run.stderr.toString(), files: left };
}
