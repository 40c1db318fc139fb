// A picture the program drew for a terminal (the map), shown as text in the
// page: its colour sequences become coloured spans, in the colours the page's
// terminal (xterm.js) gives them, and every character stays text, for
// reading, copying and a screen reader. Of the sequences only colours are
// kept (SGR: 0, 2, 22, 30-37, 39, 90-97 and 38;5;N); any other is dropped.
"use strict";

const TerminalPicture = (() => {
  // xterm.js's own palette for the first 16 (Tango), then the 256-colour
  // cube and greys of every terminal.
  const palette = [
    "#2e3436", "#cc0000", "#4e9a06", "#c4a000", "#3465a4", "#75507b", "#06989a", "#d3d7cf",
    "#555753", "#ef2929", "#8ae234", "#fce94f", "#729fcf", "#ad7fa8", "#34e2e2", "#eeeeec",
  ];
  const levels = [0, 95, 135, 175, 215, 255];
  const hex = (value) => value.toString(16).padStart(2, "0");
  for (let i = 0; i < 216; ++i)
    palette.push(`#${hex(levels[Math.floor(i / 36)])}${hex(levels[Math.floor(i / 6) % 6])}${hex(levels[i % 6])}`);
  for (let i = 0; i < 24; ++i) palette.push(`#${hex(8 + 10 * i).repeat(3)}`);

  // The pen after the parameters of one SGR sequence.
  function take(pen, parameters) {
    const numbers = parameters === "" ? [0] : parameters.split(";").map(Number);
    for (let i = 0; i < numbers.length; ++i) {
      const n = numbers[i];
      if (n === 0) pen = { colour: null, dim: false };
      else if (n === 2) pen = { ...pen, dim: true };
      else if (n === 22) pen = { ...pen, dim: false };
      else if (n >= 30 && n <= 37) pen = { ...pen, colour: n - 30 };
      else if (n >= 90 && n <= 97) pen = { ...pen, colour: n - 90 + 8 };
      else if (n === 39) pen = { ...pen, colour: null };
      else if (n === 38 && numbers[i + 1] === 5) {
        pen = { ...pen, colour: numbers[i + 2] };
        i += 2;
      }
    }
    return pen;
  }

  // The nodes that show `text` (UTF-8 decoded already).
  function nodes(text) {
    const shown = [];
    let pen = { colour: null, dim: false };
    const put = (run) => {
      if (run === "") return;
      if (pen.colour === null && !pen.dim) {
        shown.push(document.createTextNode(run));
        return;
      }
      const span = document.createElement("span");
      span.textContent = run;
      if (pen.colour !== null) span.style.color = palette[pen.colour];
      if (pen.dim) span.className = "dim";
      shown.push(span);
    };
    const sequence = /\x1b\[([0-9;]*)([A-Za-z])/g;
    let at = 0;
    for (let match; (match = sequence.exec(text)); at = sequence.lastIndex) {
      put(text.slice(at, match.index));
      if (match[2] === "m") pen = take(pen, match[1]);
    }
    put(text.slice(at));
    return shown;
  }

  return { nodes, palette };
})();
