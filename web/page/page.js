// The web page of Tavin: the program itself (the C++ compiled to WebAssembly)
// on the page's terminal (terminal.js), the map of the disk in memory beside
// it, the files of the page's folder (folder.js), and the exercises.
//
// Each run of the program is a fresh instance of the one compiled module: the
// console's session, and each exercise sheet. The program reaches the page
// through glue.js, which calls Module.terminal and Module.page.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const decoder = new TextDecoder();

  // When things happened, for the tests and the figures (window.tavin).
  const marks = { prompt: null, parsed: null, keys: [], commands: [], maps: [] };

  // The width of one character in `element`'s font.
  function characterWidth(element) {
    const probe = document.createElement("span");
    probe.textContent = "0".repeat(50);
    probe.style.visibility = "hidden";
    element.append(probe);
    const width = probe.getBoundingClientRect().width / 50;
    probe.remove();
    return width;
  }

  // ---- The program, compiled once (program.js) ------------------------------

  function instantiateWasm(imports, receive) {
    TavinProgram
      .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
      .catch((error) => showState(`The program could not start: ${error}`));
    return {};
  }

  // ---- The files pane -------------------------------------------------------------

  function button(text, onclick) {
    const element = document.createElement("button");
    element.type = "button";
    element.textContent = text;
    element.onclick = onclick;
    return element;
  }

  function showFiles() {
    const body = $("files").tBodies[0];
    body.replaceChildren();
    for (const name of [...Folder.files.keys()].sort()) {
      const row = body.insertRow();
      row.dataset.file = name;
      row.insertCell().textContent = name;
      row.cells[0].className = "name";
      row.insertCell().textContent = String(Folder.files.get(name).length);
      row.cells[1].className = "bytes";
      row.insertCell().append(button("Download", () => downloadFile(name)), " ", button("Remove", () => removeFile(name)));
    }
    $("files-state").textContent = Folder.refused
      ? "Kept until this page is closed."
      : Folder.pending > 0
        ? "Keeping them in this browser…"
        : "Kept in this browser.";
  }

  function downloadFile(name) {
    const url = URL.createObjectURL(new Blob([Folder.files.get(name)], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // In the folder, and in the running session's too.
  function removeFile(name) {
    if (!confirm(`Remove ${name} from this browser?`)) return;
    Folder.drop(name);
    if (sessionRunning()) session.module.FS.unlink(`${Folder.path}/${name}`);
  }

  async function uploadFiles(files) {
    for (const file of files) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      Folder.keep(file.name, bytes);
      if (sessionRunning()) session.module.FS.writeFile(`${Folder.path}/${file.name}`, bytes);
    }
  }

  // ---- The session ------------------------------------------------------------

  const session = { module: null, ended: true, image: "DISK.TXT", unsaved: false };
  const sessionRunning = () => session.module !== null && !session.ended;

  function showState(text) {
    $("session-state").textContent = text;
  }

  // Module.page, as glue.js calls it.
  const page = {
    commandDone(unsaved) {
      session.unsaved = unsaved;
      Folder.take(session.module);
      marks.commands.push(performance.now());
    },
    // The map's columns: as many as the pane holds, 80 at most (the picture
    // for 80 is the widest).
    mapColumns() {
      const pane = $("map");
      const style = getComputedStyle(pane);
      const room = pane.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      marks.mapColumns = Math.max(40, Math.min(80, Math.floor(room / characterWidth(pane))));
      return marks.mapColumns;
    },
    showMap(bytes) {
      const started = performance.now();
      $("map").replaceChildren(...TerminalPicture.nodes(decoder.decode(bytes)));
      marks.maps.push({ at: started, took: performance.now() - started });
    },
  };

  function sessionEnded(module, status) {
    if (session.module !== module) return;  // a session Restart left behind
    PageTerminal.flush();
    PageTerminal.taking = false;
    session.ended = true;
    session.unsaved = false;
    Folder.take(module);
    showState(
      (status === 255 ? "Ctrl-C ended the session." : "The session has ended.") +
        " Restart starts a new one on the files kept.",
    );
    $("restart").focus();
  }

  // Whether the session may be left for a new one: asked where the disk has
  // changes not saved.
  const mayLeaveSession = () =>
    !(sessionRunning() && session.unsaved) ||
    confirm("The disk in the console has changes not saved (SAVE keeps them). Start a new session anyway?");

  async function startSession(image) {
    session.module = null;
    session.ended = true;
    session.image = image;
    PageTerminal.taking = false;
    PageTerminal.reset();
    showState("");
    const module = await TavinModule({
      instantiateWasm,
      terminal: PageTerminal.device,
      page,
      stdin: PageTerminal.takeKey,
      stdout: PageTerminal.putByte,
      stderr: PageTerminal.putByte,
      preRun: [Folder.fill],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
    session.module = module;
    session.ended = false;
    PageTerminal.taking = true;
    PageTerminal.term.focus();
    const ended = (status) => sessionEnded(module, status);
    const failed = (error) => ended(error?.status ?? 1);
    try {
      module
        .ccall("tavin_page_session", "number", ["string", "number"], [image, $("trace").checked], { async: true })
        .then(ended, failed);
    } catch (error) {
      failed(error);
    }
  }

  // ---- The exercise pane ----------------------------------------------------------

  // One run of the program with the command line `args`, no terminal: its
  // exit status, standard output and error as text, and the module, whose
  // folder holds what it wrote.
  async function runProgram(args) {
    const output = [];
    const errors = [];
    const module = await TavinModule({
      instantiateWasm,
      stdin: () => null,
      stdout: (byte) => output.push(byte),
      stderr: (byte) => errors.push(byte),
      preRun: [Folder.fill],
      print: () => {},
      printErr: () => {},
    });
    const status = module.callMain(args);
    const text = (bytes) => decoder.decode(new Uint8Array(bytes));
    return { status, output: text(output), errors: text(errors), module };
  }

  const exercise = { seed: null, level: "2", sheets: "", key: "", showing: "sheet" };
  const exerciseDiskName = (n = 1) =>
    `exercise-${exercise.seed}-level-${exercise.level}${n > 1 ? `-${n}` : ""}.txt`;

  // The sheets of a class set come apart at their form feeds, a page each.
  function showSheets(text) {
    const sheets = text.split("\f").map((sheet) => {
      const pre = document.createElement("pre");
      pre.className = "sheet";
      pre.textContent = sheet;
      return pre;
    });
    $("sheets").replaceChildren(...sheets);
  }

  async function showExercise(seed, level) {
    const message = $("exercise-message");
    message.hidden = true;
    const run = await runProgram(["--exercise", seed, "--level", level]);
    if (run.status !== 0) {
      // The program's own refusal, without its pointer to --help.
      message.textContent = run.errors.replace(/^tavin: /, "").replace(/; try 'tavin --help'\n?$/, "");
      message.hidden = false;
      return;
    }
    Object.assign(exercise, { seed, level, sheets: run.output, key: "", showing: "sheet" });
    showSheets(run.output);
    $("answers").disabled = false;
    $("answers").textContent = "Show the answers";
    $("print").disabled = false;
    // The setup's disk, for one seed (a class set has one a seed).
    $("exercise-disk").hidden = seed.includes("-");
  }

  async function toggleAnswers() {
    const showKey = exercise.showing === "sheet";
    if (showKey && !exercise.key)
      exercise.key = (await runProgram(["--exercise", exercise.seed, "--level", exercise.level, "--answers"])).output;
    showSheets(showKey ? exercise.key : exercise.sheets);
    exercise.showing = showKey ? "key" : "sheet";
    $("answers").textContent = showKey ? "Hide the answers" : "Show the answers";
  }

  // The console started on the disk the exercise's setup makes (tavin
  // --exercise SEED --disk FILE), made afresh each time: a file of that name
  // that the student has changed since (a SAVE over it) is theirs, and stays;
  // the setup's disk then goes beside it, under the next free name.
  async function startOnExerciseDisk() {
    if (!mayLeaveSession()) return;
    const made = "/exercise-setup.txt"; // outside the folder: the run's own
    const run = await runProgram(["--exercise", exercise.seed, "--level", exercise.level, "--disk", made]);
    if (run.status !== 0) return;
    const disk = run.module.FS.readFile(made);
    let name = exerciseDiskName();
    for (let n = 2; Folder.files.has(name) && !Folder.holds(name, disk); ++n)
      name = exerciseDiskName(n);
    if (!Folder.files.has(name)) Folder.keep(name, disk);
    await startSession(name);
    $("console-pane").scrollIntoView();
  }

  // ---- The page -----------------------------------------------------------------

  function storageRefused() {
    $("storage-notice").textContent =
      "This browser keeps no files for this page (a private window, or a policy): " +
      "disks last until the page is closed. Download the ones you want to keep.";
    $("storage-notice").hidden = false;
    showFiles();
  }
  Folder.onChange = showFiles;
  Folder.onRefused = storageRefused;
  PageTerminal.onKeys = (data) => marks.keys.push({ at: performance.now(), data });
  PageTerminal.term.onWriteParsed(() => {
    marks.parsed = performance.now();
    if (marks.prompt === null && PageTerminal.screenRows().some((row) => row.startsWith("TAVIN>")))
      marks.prompt = marks.parsed;
  });

  $("restart").onclick = () => mayLeaveSession() && startSession(session.image);
  $("trace").onchange = (event) => {
    if (sessionRunning()) session.module._tavin_page_trace(event.target.checked);
  };
  $("reader").onchange = (event) => (PageTerminal.term.options.screenReaderMode = event.target.checked);
  $("upload").onchange = (event) => uploadFiles(event.target.files).then(() => (event.target.value = ""));
  $("exercise-form").onsubmit = (event) => {
    event.preventDefault();
    showExercise($("seed").value.trim(), $("level").value);
  };
  $("answers").onclick = toggleAnswers;
  $("print").onclick = () => window.print();
  $("exercise-disk").onclick = startOnExerciseDisk;
  // Changes not saved, or a saved disk not yet in the browser's store: the
  // browser asks before the page goes.
  window.addEventListener("beforeunload", (event) => {
    if ((sessionRunning() && session.unsaved) || Folder.pending > 0) event.preventDefault();
  });

  window.tavin = {
    marks,
    screenRows: PageTerminal.screenRows,
    setSize: PageTerminal.setSize,
    session,
    term: PageTerminal.term,
    Folder,
  };

  Folder.opened.then(() => {
    if (Folder.refused) storageRefused();
    showFiles();
    PageTerminal.fitPane();
    return startSession("DISK.TXT");
  });
})();
