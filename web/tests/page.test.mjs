// The page in headless Chromium, opened from file:// as a student opens it: a
// typed session read back from the terminal, the files SAVE and LOAD use
// (downloaded byte for byte as the terminal edition writes them, uploaded,
// kept over a reload, or only for the page's life where storage is refused),
// the trace switch, Restart, and an exercise shown and printed. Each test
// has a browser context, and so a folder, of its own.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { gzipSync } from "node:zlib";

import {
  buildFolder,
  closePage,
  command,
  launchChromium,
  openPage,
  pagePath,
  runNative,
  screenText,
  sourceFolder,
  terminalScreen,
  waitForPrompt,
} from "./support.mjs";

const columnsOf = (page) => page.evaluate(() => window.tavin.term.cols);

let browser;
before(async () => (browser = await launchChromium()));
after(async () => browser.close());

async function download(page, name) {
  const button = page.locator(`#files tr[data-file="${name}"]`).getByRole("button", { name: "Download" });
  const [file] = await Promise.all([page.waitForEvent("download"), button.click()]);
  assert.equal(file.suggestedFilename(), name);
  return readFileSync(await file.path());
}

test("a typed session shows on the terminal as on the terminal edition, its text in the page", async () => {
  const page = await openPage(browser);
  const lines = ["create memo", "Жёлтый чай, 2 kg", "type memo", "xdir", "bogus"];
  await command(page, lines[0], lines[1]);
  for (const line of lines.slice(2)) await command(page, line);
  assert.equal(await screenText(page), await terminalScreen(lines, { columns: await columnsOf(page) }));
  // The DOM renderer keeps the rows in the page as text, for a screen reader.
  assert.match(await page.locator(".xterm-rows").innerText(), /TAVIN>type memo\s+Жёлтый чай, 2 kg/);
  const howTo = await page.locator("#how-to").innerText();
  for (const key of ["Ctrl-W", "Ctrl-T", "Ctrl-N"]) assert.ok(howTo.includes(key), key);
  await closePage(page);
});

test("the window resized: the terminal fits its pane again and Tavin draws its line anew", async () => {
  const page = await openPage(browser);
  const wide = await columnsOf(page);
  const line = "word ".repeat(24).trim();  // 119 characters: two rows or more
  await page.locator("#terminal").click();
  await page.keyboard.type(line);
  await page.setViewportSize({ width: 600, height: 1000 });
  await page.waitForFunction((wide) => window.tavin.term.cols < wide, wide);
  const narrow = await columnsOf(page);
  // The prompt and the line, drawn again at the new width, whole.
  await page.waitForFunction(
    (shown) => window.tavin.screenRows().map((row) => row.trimEnd()).join("").includes(shown),
    `TAVIN>${line}`,
  );
  assert.ok(narrow < 119, `${wide} -> ${narrow} columns`);
  // Erased back across the wrap at the new width: the rows are right only if
  // Tavin took the new width.
  await page.locator("#terminal").click();
  for (let i = 0; i < 66; ++i) await page.keyboard.press("Backspace");
  await page.keyboard.type("!");
  const kept = `TAVIN>${line.slice(0, 119 - 66)}!`;
  await page.waitForFunction((kept) => window.tavin.screenRows().some((row) => row.trimEnd() === kept), kept);
  const rows = await page.evaluate(() => window.tavin.screenRows().map((row) => row.trimEnd()));
  assert.equal(rows[rows.indexOf(kept) + 1], "");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.tavin.screenRows().some((row) => row.startsWith("invalid command WORD")));
  await closePage(page);
});

test("the map pane shows the disk in memory after each command, as tavin --map draws it", async () => {
  const page = await openPage(browser, { viewport: { width: 1800, height: 1000 } });
  const typed = [];
  // The pane's picture, and tavin --map's of an image the terminal edition
  // saved after the same lines: alike but for the heading.
  async function compare(heading) {
    const shown = (await page.locator("#map").textContent()).split("\n");
    const saved = runNative([...typed, "save ref.txt", ""]).files.get("REF.TXT");
    const native = runNative([], { "REF.TXT": saved }, ["--map", "REF.TXT"]).output.split("\n");
    assert.equal(shown[0], heading);
    assert.equal(native[0], "Map of REF.TXT");
    return { shown: shown.slice(1), native: native.slice(1) };
  }
  async function step(...lines) {
    await command(page, ...lines);
    typed.push(...lines);
  }
  let maps = await compare("Disk in memory, no LOAD or SAVE yet");
  assert.deepEqual(maps.shown, maps.native);
  await step("create memo", "Buy milk");
  await step("create note", "Quarterly figures, as every quarter: all of them up");
  await step("save lesson.txt");
  assert.equal(await page.evaluate(() => window.tavin.marks.mapColumns), 80);
  maps = await compare("Disk in memory, last SAVE LESSON.TXT");
  assert.deepEqual(maps.shown, maps.native);
  assert.match(maps.shown.join("\n"), /1 NOTE +51 +1 +2/);
  for (const line of ["del memo", "unerase memo", "del memo", "create cat"]) {
    await step(...(line === "create cat" ? [line, "Meow"] : [line]));
    maps = await compare("Disk in memory, last SAVE LESSON.TXT");
    assert.deepEqual(maps.shown, maps.native, line);
  }
  // Slots in colours of their own, as on a terminal of 256 colours.
  const colours = await page.locator("#map span").evaluateAll((spans) => spans.map((span) => span.style.color));
  assert.ok(new Set(colours).size >= 2, colours.join(" "));
  // A REN to an @ name: the table keeps NOTE's clusters until it is next
  // worked out, which no image shows; the pane says so in its own line.
  await step("ren note @ote");
  maps = await compare("Disk in memory, last SAVE LESSON.TXT");
  const extra = maps.shown.filter((row) => !maps.native.includes(row));
  assert.deepEqual(extra, ["The table still marks clusters 1 and 2 used; no live file names them"]);
  // The README's picture of the page (TAVIN_UPDATE_SCREENSHOT=1 puts it in docs/).
  const screenshot = join(buildFolder, "tavin-in-a-browser.png");
  await page.screenshot({ path: screenshot });
  if (process.env.TAVIN_UPDATE_SCREENSHOT) mkdirSync(join(sourceFolder, "docs"), { recursive: true });
  if (process.env.TAVIN_UPDATE_SCREENSHOT) copyFileSync(screenshot, join(sourceFolder, "docs/tavin-in-a-browser.png"));
  await step("del cat");  // a deletion works the table out again
  maps = await compare("Disk in memory, last SAVE LESSON.TXT");
  assert.deepEqual(maps.shown, maps.native);
  await closePage(page);
});

test("SAVE, then a download gives the very bytes the terminal edition's SAVE writes", async () => {
  const page = await openPage(browser);
  await command(page, "create memo", "Buy milk");
  await command(page, "copy memo note");
  await command(page, "del memo");
  await command(page, "save lesson.txt");
  const native = runNative(["create memo", "Buy milk", "copy memo note", "del memo", "save lesson.txt", ""]);
  const saved = native.files.get("LESSON.TXT");
  assert.equal(saved.length, 2016);
  assert.deepEqual(await download(page, "LESSON.TXT"), saved);
  await closePage(page);
});

test("an uploaded image LOADs as it does at the terminal", async () => {
  const page = await openPage(browser);
  const image = readFileSync(join(sourceFolder, "tests/map/sample-disk/image"));
  await page.locator("#upload").setInputFiles({ name: "sample.txt", mimeType: "text/plain", buffer: image });
  await page.locator('#files tr[data-file="sample.txt"]').waitFor();
  await command(page, "load sample.txt");
  await command(page, "xdir");
  await command(page, "type hello");
  const lines = ["load sample.txt", "xdir", "type hello"];
  const native = await terminalScreen(lines, { columns: await columnsOf(page), files: { "sample.txt": image } });
  assert.equal(await screenText(page), native);
  assert.match(native, /HELLO +\d+/);
  await closePage(page);
});

test("a saved disk is there after a reload; Restart starts again on the files kept", async () => {
  const page = await openPage(browser);
  await command(page, "create keep", "kept over a reload");
  await command(page, "save disk.txt");
  await page.locator("#files-state", { hasText: "Kept in this browser." }).waitFor();
  await page.reload();
  await waitForPrompt(page);
  await command(page, "type keep");
  assert.equal(await screenText(page), "TAVIN>type keep\nkept over a reload\n\nTAVIN>");
  await command(page, "del keep");
  // Restart with changes not saved asks first; declined, the session goes on.
  const asked = new Promise((resolve) => page.once("dialog", (dialog) => resolve(dialog.dismiss())));
  await page.getByRole("button", { name: "Restart" }).click();
  await asked;
  await command(page, "dir");
  assert.ok((await screenText(page)).endsWith("TAVIN>dir\n\nTAVIN>"));
  await page.keyboard.press("Control+C");
  await page.locator("#session-state", { hasText: "Ctrl-C ended the session" }).waitFor();
  assert.ok((await screenText(page)).endsWith("TAVIN>^C"));
  await page.getByRole("button", { name: "Restart" }).click();
  await page.waitForFunction(() => window.tavin.screenRows()[0] === "TAVIN>");
  await command(page, "dir");
  assert.equal(await screenText(page), "TAVIN>dir\nKEEP\n\nTAVIN>");  // the DEL was not saved
  await closePage(page);
});

test("where the browser keeps no files, the page says so and all else works", async () => {
  const page = await openPage(browser, {
    before: () => {
      IDBFactory.prototype.open = () => {
        throw new DOMException("The user denied permission to access the database.", "SecurityError");
      };
    },
  });
  await page.locator("#storage-notice", { hasText: "disks last until the page is closed" }).waitFor();
  await command(page, "create memo", "not kept");
  await command(page, "save disk.txt");
  const native = runNative(["create memo", "not kept", "save disk.txt", ""]);
  assert.deepEqual(await download(page, "DISK.TXT"), native.files.get("DISK.TXT"));
  await command(page, "load disk.txt");
  await command(page, "type memo");
  assert.ok((await screenText(page)).endsWith("TAVIN>type memo\nnot kept\n\nTAVIN>"));
  await closePage(page);
});

test("the trace switch shows the --trace lines, as the terminal edition writes them", async () => {
  const page = await openPage(browser);
  await page.locator("#trace").check();
  const lines = ["create memo", "Buy milk", "del memo", "unerase memo"];
  await command(page, lines[0], lines[1]);
  await command(page, lines[2]);
  await command(page, lines[3]);
  const native = await terminalScreen(lines, { columns: await columnsOf(page), args: ["--trace"] });
  assert.match(native, /» @EMO +0800---- -> MEMO +0800---- +slot 0, line 1: undeleted/);
  assert.equal(await screenText(page), native);
  await closePage(page);
});

// The sheets the pane shows, one text each.
const sheetsOf = (page) => page.locator("#sheets pre").allTextContents();
const pdfPages = (pdf) => (pdf.toString("latin1").match(/\/Type\s*\/Page\b/g) ?? []).length;

test("an exercise: its sheet, its answers on request, a print of the sheet alone, its disk", async () => {
  const page = await openPage(browser);
  await page.getByLabel("Seed").fill("42");
  await page.getByRole("button", { name: "Show the sheet" }).click();
  await page.locator("#sheets", { hasText: "Tavin exercise 42 (level 2)" }).waitFor();
  const sheet = runNative([], {}, ["--exercise", "42"]).output;
  assert.deepEqual(await sheetsOf(page), [sheet]);
  await page.getByRole("button", { name: "Show the answers" }).click();
  await page.getByRole("button", { name: "Hide the answers" }).waitFor();
  assert.deepEqual(await sheetsOf(page), [runNative([], {}, ["--exercise", "42", "--answers"]).output]);
  await page.getByRole("button", { name: "Hide the answers" }).click();
  await page.locator("#sheets", { hasText: "Or skip the typing" }).waitFor();
  // Printed: the sheet alone, without the console, the panes or a button.
  await page.emulateMedia({ media: "print" });
  for (const part of ["#console-pane", "#map-pane", "#files-pane", "#exercise-form", "header"])
    assert.equal(await page.locator(part).isVisible(), false, part);
  assert.equal(await page.locator("#sheets").isVisible(), true);
  const pdf = await page.pdf({ format: "A4" });
  assert.equal(pdf.subarray(0, 5).toString(), "%PDF-");
  writeFileSync(join(buildFolder, "exercise-42.pdf"), pdf);
  await page.emulateMedia({ media: "screen" });
  // The console on the setup's disk: the image tavin --exercise 42 --disk writes.
  await page.getByRole("button", { name: "Start the console on its disk" }).click();
  const name = "exercise-42-level-2.txt";
  await page.waitForFunction((name) => window.tavin.screenRows().includes("TAVIN>") && window.tavin.session.image === name, name);
  const disk = runNative([], {}, ["--exercise", "42", "--disk", "setup.txt"]).files.get("setup.txt");
  assert.deepEqual(await download(page, name), disk);
  await command(page, "xdir");
  const native = await terminalScreen(["xdir"], { columns: await columnsOf(page), files: { [name]: disk }, args: [name] });
  assert.equal(await screenText(page), native);
  assert.match(native, /HOBBY +26/);
  // The student's SAVE over that disk stays theirs: the setup's disk is made
  // afresh, beside it, under the next name.
  await command(page, "del hobby", `save ${name}`);
  const saved = await download(page, name);
  assert.notDeepEqual(saved, disk);
  await page.getByRole("button", { name: "Start the console on its disk" }).click();
  const again = "exercise-42-level-2-2.txt";
  await page.waitForFunction((name) => window.tavin.screenRows().includes("TAVIN>") && window.tavin.session.image === name, again);
  assert.deepEqual(await download(page, again), disk);
  assert.deepEqual(await download(page, name), saved);
  await closePage(page);
});

test("a class set at a level: a sheet a seed, each printed on a page of its own", async () => {
  const page = await openPage(browser);
  await page.getByLabel("Seed").fill("5-7");
  await page.getByLabel("Level").selectOption("1");
  await page.getByRole("button", { name: "Show the sheet" }).click();
  await page.locator("#sheets", { hasText: "Tavin exercise 7 (level 1)" }).waitFor();
  const native = runNative([], {}, ["--exercise", "5-7", "--level", "1"]).output.split("\f");
  assert.equal(native.length, 3);
  assert.deepEqual(await sheetsOf(page), native);
  assert.equal(await page.getByRole("button", { name: "Start the console on its disk" }).isVisible(), false);
  await page.emulateMedia({ media: "print" });
  const pdf = await page.pdf({ format: "A4" });
  assert.ok(pdfPages(pdf) >= 3, `${pdfPages(pdf)} pages`);
  const pageOfEach = await page.locator("#sheets pre").evaluateAll((sheets) =>
    sheets.map((sheet) => getComputedStyle(sheet).breakBefore));
  assert.deepEqual(pageOfEach, ["auto", "page", "page"]);
  await page.emulateMedia({ media: "screen" });
  // A seed the program refuses: its own words, and the sheets as they were.
  await page.getByLabel("Seed").fill("4294967296");
  await page.getByRole("button", { name: "Show the sheet" }).click();
  await page.locator("#exercise-message", { hasText: "4294967295" }).waitFor();
  assert.deepEqual(await sheetsOf(page), native);
  await closePage(page);
});

test("one file: from a static host it asks for nothing but itself, and keeps its disks", async () => {
  assert.ok(gzipSync(readFileSync(pagePath), { level: 9 }).length <= 250 * 1024, "tavin.html over 250 KB gzipped");
  const asked = [];
  const server = createServer((request, response) => {
    asked.push(request.url);
    if (request.url !== "/tavin.html") return response.writeHead(404).end();
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(readFileSync(pagePath));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  try {
    const page = await openPage(browser, { url: `http://127.0.0.1:${server.address().port}/tavin.html` });
    await command(page, "create memo", "from a host");
    await command(page, "save disk.txt");
    await page.locator("#files-state", { hasText: "Kept in this browser." }).waitFor();
    await page.reload();
    await waitForPrompt(page);
    await command(page, "type memo");
    assert.equal(await screenText(page), "TAVIN>type memo\nfrom a host\n\nTAVIN>");
    await closePage(page);
    assert.deepEqual(asked, ["/tavin.html", "/tavin.html"]);
  } finally {
    server.close();
  }
});
