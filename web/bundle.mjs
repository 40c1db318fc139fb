// Makes the one file of the web edition: page/page.html with every style
// sheet and script it names put in its place, and the program's WebAssembly,
// deflated and as base64, in a script element of its own (program.js
// compiles it). So the page needs nothing beside it: it opens from file://
// and from any host. Deflated first, the WebAssembly takes a fifth less of
// the page gzipped than its base64 alone, which gzip packs poorly.
//   node bundle.mjs WASM_BUILD OUTPUT
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateRawSync } from "node:zlib";

const web = dirname(fileURLToPath(import.meta.url));
const [build, output] = process.argv.slice(2);

// Where each name the page gives is found.
const places = {
  "xterm.css": join(web, "node_modules/@xterm/xterm/css/xterm.css"),
  "xterm.js": join(web, "node_modules/@xterm/xterm/lib/xterm.js"),
  "addon-fit.js": join(web, "node_modules/@xterm/addon-fit/lib/addon-fit.js"),
  "tavin_page.js": join(build, "web/tavin_page.js"),
};
const source = (name) => readFileSync(places[name] ?? join(web, "page", name), "utf8");

// Text inside a style or script element must not close it early.
const guarded = (text, tag) => text.replaceAll(`</${tag}`, `<\\/${tag}`);

let page = readFileSync(join(web, "page/page.html"), "utf8");
page = page.replace(/<link rel="stylesheet" href="([^"]+)">/g, (_, name) =>
  `<style>\n${guarded(source(name), "style")}\n</style>`);
page = page.replace(/<script src="([^"]+)"><\/script>/g, (_, name) =>
  `<script>\n${guarded(source(name), "script")}\n</script>`);
const wasm = deflateRawSync(readFileSync(join(build, "web/tavin_page.wasm")), { level: 9 }).toString("base64");
page = page.replace("<!-- the program -->",
  `<script id="tavin-wasm" type="application/octet-stream">${wasm}</script>`);
writeFileSync(output, page);
