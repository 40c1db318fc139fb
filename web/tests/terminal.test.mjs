// The page against the terminal edition: the same keys typed to the page (in
// headless Chromium) and to the native tavin in tmux, both 40 columns by 16
// rows, and the two screens compared row for row after each step. The steps
// take the line editor where a terminal is hardest: a lone Esc, an erase
// back across a wrapped row, Ctrl-D and Ctrl-F, the 126-character limit,
// Cyrillic, the unsaved-changes warning and Ctrl-C.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { closePage, launchChromium, openPage, Tmux } from "./support.mjs";

const columns = 40;
const rows = 16;

// Keys by their name here, in tmux's words and in Playwright's.
const named = {
  Enter: ["Enter", "Enter"],
  Esc: ["Escape", "Escape"],
  Backspace: ["BSpace", "Backspace"],
  "Ctrl-S": ["C-s", "Control+s"],
  "Ctrl-A": ["C-a", "Control+a"],
  "Ctrl-D": ["C-d", "Control+d"],
  "Ctrl-F": ["C-f", "Control+f"],
  "Ctrl-C": ["C-c", "Control+c"],
};

// Each step: text to type, or keys by name (a name with "*n" n times).
const steps = [
  ["xdir", "Enter"],
  ["this line goes", "Esc"],  // a lone Esc: the line erased once its pause has passed
  ["create ", "a".repeat(40)],  // past the end of the row: the line wraps
  ["Backspace*14"],  // erased back across the wrap
  ["Ctrl-A", "type note", "Enter"],
  ["Ctrl-D*3"],  // "typ" of the line before
  ["Ctrl-F"],  // and the rest
  ["Ctrl-S", "Enter"],
  ["0123456789".repeat(13)],  // 130 typed, 126 kept
  ["Esc", "create чай", "Enter"],
  ["Жёлтый чай, 2 кг", "Enter"],
  ["type ЧАЙ", "Enter", "type чай", "Enter"],
  ["Enter"],  // the disk has changes not saved: a warning, Tavin goes on
  ["dir", "Enter"],
  ["half a line", "Ctrl-C"],
];

async function type(page, tmux, key) {
  const [name, times] = key.split("*");
  if (!(name in named)) {
    tmux.text(key);
    await page.keyboard.type(key);
    return;
  }
  for (let i = 0; i < Number(times ?? 1); ++i) {
    tmux.keys([named[name][0]]);
    await page.keyboard.press(named[name][1]);
  }
}

const pageScreen = (page) =>
  page.evaluate(() => window.tavin.screenRows().map((row) => row.trimEnd()));

const sameRows = (screens) => JSON.stringify(screens.page) === JSON.stringify(screens.terminal);

// Both screens once they have stopped changing (at least a lone Esc's pause)
// and `ready` holds of them: by default, that they are the same, since on a
// loaded machine one of the two programs may answer a key later than the
// other. After about 7.5 s the screens as they are, for the caller's
// assertion to show.
async function settled(page, tmux, ready = sameRows) {
  let last = "";
  let same = 0;
  let screens;
  for (let i = 0; i < 250; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 30));
    screens = { page: await pageScreen(page), terminal: tmux.screen() };
    const now = JSON.stringify(screens);
    same = now === last ? same + 1 : 0;
    last = now;
    if (same >= 5 && ready(screens)) return screens;
  }
  return screens;
}

// After Ctrl-C: the terminal's shell has said how tavin ended, and the page
// shows the "^C".
const ended = (screens) =>
  screens.terminal.includes("status=255") && screens.page.some((row) => row.endsWith("^C"));

let browser;
before(async () => (browser = await launchChromium()));
after(async () => browser.close());

test("the same keys give the same screen on the page and on the terminal, row for row", async () => {
  const folder = mkdtempSync(join(tmpdir(), "tavin-tmux-"));
  const tmux = new Tmux(folder, columns, rows);
  const page = await openPage(browser);
  try {
    // A session of the terminal's size, started at that size.
    await page.evaluate(([c, r]) => window.tavin.setSize(c, r), [columns, rows]);
    await page.getByRole("button", { name: "Restart" }).click();
    await page.waitForFunction(() => window.tavin.screenRows().includes("TAVIN>"));
    await page.locator("#terminal").click();
    let screens = await settled(page, tmux);
    assert.deepEqual(screens.page, screens.terminal, "at the start");
    const history = [];
    for (const step of steps) {
      for (const key of step) await type(page, tmux, key);
      screens = await settled(page, tmux, step.includes("Ctrl-C") ? ended : sameRows);
      history.push(screens.terminal.join("\n"));
      if (step.includes("Ctrl-C")) break;
      assert.deepEqual(screens.page, screens.terminal, `after ${step.join(" ")}`);
    }
    // Ctrl-C: the same rows up to its "^C". After it the terminal's shell
    // writes (and scrolls the rows up once more); the page says the session
    // ended.
    const end = screens.terminal.findIndex((row) => row.endsWith("^C"));
    const pageEnd = screens.page.findIndex((row) => row.endsWith("^C"));
    assert.ok(end > 0 && pageEnd >= end, JSON.stringify(screens));
    assert.deepEqual(screens.page.slice(pageEnd - end, pageEnd + 1), screens.terminal.slice(0, end + 1));
    assert.equal(screens.terminal[end + 1], "status=255");
    assert.match(await page.locator("#session-state").innerText(), /Ctrl-C ended the session/);
    // What the steps were to show, seen on both.
    const shown = history.join("\n");
    for (const seen of ["TAVIN>typ\n", "0123456789012345", "Changes not saved", "Жёлтый чай, 2 кг",
      "TAVIN>half a line^C"])
      assert.ok(shown.includes(seen), seen);
  } finally {
    await closePage(page);
    tmux.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
