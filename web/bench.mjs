// The web edition's figures, in headless Chromium, each the median of 10:
//   open to prompt   from the start of the page's navigation (file://) to the
//                    first prompt parsed by the terminal
//   key to echo      from a key's keydown to its echo parsed by the terminal
//   command and map  from Enter's keydown to the next prompt parsed: the
//                    command run, the map redrawn and the files kept between
//   size             tavin.html gzipped (gzip -9)
// After `make web`: node web/bench.mjs (TAVIN_WEB_BUILD names another build).
import { gzipSync } from "node:zlib";
import { readFileSync } from "node:fs";

import { closePage, command, launchChromium, openPage, pagePath } from "./tests/support.mjs";

const runs = 10;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const format = (ms) => `${ms.toFixed(2)} ms`;

// In the page before its scripts: the time of the last keydown.
function timingHooks() {
  window.timing = { down: 0, parsed: [] };
  document.addEventListener("keydown", () => (window.timing.down = performance.now()), true);
}

async function openToPrompt(browser) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const page = await openPage(browser);
    times.push(await page.evaluate(() => window.tavin.marks.prompt));
    await closePage(page);
  }
  return times;
}

// From `press` (a keydown) to the first parse after it that satisfies `done`.
async function timed(page, press, done) {
  const before = await page.evaluate(() => window.tavin.marks.commands.length);
  await page.evaluate(() => {
    window.timing.parsedAfter = null;
    window.timing.watch = window.tavin.term.onWriteParsed(() => (window.timing.parsedAfter = performance.now()));
  });
  await press();
  await page.waitForFunction(done, before);
  return page.evaluate(() => {
    window.timing.watch.dispose();
    return window.timing.parsedAfter - window.timing.down;
  });
}

async function keysAndCommands(browser) {
  const page = await openPage(browser, { before: timingHooks });
  await page.locator("#terminal").click();
  for (const name of ["memo", "note", "list", "plan"]) await command(page, `create ${name}`, `The text of ${name}.`);
  const echo = [];
  for (let i = 0; i < runs; ++i) {
    const shown = await page.evaluate(() => window.tavin.screenRows().join("\n").length);
    echo.push(await timed(page, () => page.keyboard.press("x"), () => window.timing.parsedAfter !== null));
    await page.waitForFunction((shown) => window.tavin.screenRows().join("\n").length > shown, shown);
  }
  await page.keyboard.press("Escape");
  await page.waitForTimeout(200);
  const commands = [];
  const lines = ["xdir", "del memo", "unerase memo", "copy note copy", "del copy"];
  for (let i = 0; i < runs; ++i) {
    const line = lines[i % lines.length];
    await page.keyboard.type(line);
    commands.push(
      await timed(
        page,
        () => page.keyboard.press("Enter"),
        (before) =>
          window.tavin.marks.commands.length > before &&
          window.timing.parsedAfter >= window.tavin.marks.commands.at(-1) &&
          window.tavin.screenRows().filter((row) => row !== "").at(-1) === "TAVIN>",
      ),
    );
  }
  await closePage(page);
  return { echo, commands };
}

const browser = await launchChromium();
const prompt = await openToPrompt(browser);
const { echo, commands } = await keysAndCommands(browser);
await browser.close();
const size = gzipSync(readFileSync(pagePath), { level: 9 }).length;
console.log(`open to prompt   ${format(median(prompt))}   (${prompt.map((t) => t.toFixed(1)).join(" ")})`);
console.log(`key to echo      ${format(median(echo))}   (${echo.map((t) => t.toFixed(2)).join(" ")})`);
console.log(`command and map  ${format(median(commands))}   (${commands.map((t) => t.toFixed(2)).join(" ")})`);
console.log(`tavin.html       ${readFileSync(pagePath).length} bytes, ${size} gzipped`);
