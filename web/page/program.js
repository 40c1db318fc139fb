// The program's WebAssembly, in the page deflated and as base64 (bundle.mjs
// puts it in the element before this script): decoded, inflated and compiled
// as soon as the page has it, while the browser goes on with the terminal's
// scripts. Each run of the program is an instance of this one compiled module.
"use strict";

const TavinProgram = (() => {
  const binary = atob(document.getElementById("tavin-wasm").textContent);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  const inflated = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
  return new Response(inflated).arrayBuffer().then((wasm) => WebAssembly.compile(wasm));
})();
