// The program's WebAssembly, in the page as base64 (bundle.mjs puts it in the
// element before this script): decoded and compiled as soon as the page has
// it, while the browser goes on with the terminal's scripts. Each run of the
// program is an instance of this one compiled module.
"use strict";

const TavinProgram = (() => {
  const text = document.getElementById("tavin-wasm").textContent;
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return WebAssembly.compile(bytes);
})();
