// The page's folder: the files SAVE writes and LOAD reads, by name, kept in
// the browser's IndexedDB where it lets the page keep anything, and in
// memory alone where it does not (a private window, a policy). Each run of
// the program gets a copy in its own file system at /disks, and what it left
// there is taken back after each command.
"use strict";

const Folder = (() => {
  const path = "/disks";
  const files = new Map();
  let db = null;
  // `pending`: writes to the browser's store not committed yet.
  const folder = { path, files, refused: false, pending: 0, onRefused() {}, onChange() {} };

  function openStore() {
    return new Promise((resolve) => {
      let request;
      try {
        request = indexedDB.open("tavin", 1);
      } catch (error) {
        resolve(null);
        return;
      }
      request.onupgradeneeded = () => request.result.createObjectStore("files");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
      request.onblocked = () => resolve(null);
    });
  }

  function storeRequest(mode, act) {
    return new Promise((resolve, reject) => {
      const transaction = db.transaction("files", mode);
      const request = act(transaction.objectStore("files"));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
      transaction.commit?.();  // at once: the page may be closed right after a SAVE
    });
  }

  // A write to the store, counted in `pending` until it is committed.
  function write(act) {
    if (!db) return;
    folder.pending += 1;
    storeRequest("readwrite", act)
      .catch(refused)
      .finally(() => {
        folder.pending -= 1;
        folder.onChange();
      });
  }

  function refused() {
    db = null;
    if (folder.refused) return;
    folder.refused = true;
    folder.onRefused();
  }

  // Opens the folder kept in the browser and reads its files.
  folder.open = async () => {
    db = await openStore();
    if (db) {
      try {
        const names = await storeRequest("readonly", (store) => store.getAllKeys());
        const contents = await storeRequest("readonly", (store) => store.getAll());
        names.forEach((name, i) => files.set(name, new Uint8Array(contents[i])));
      } catch (error) {
        db = null;
      }
    }
    if (!db) refused();
  };

  folder.keep = (name, bytes) => {
    files.set(name, bytes);
    write((store) => store.put(bytes, name));
    folder.onChange();
  };

  folder.drop = (name) => {
    files.delete(name);
    write((store) => store.delete(name));
    folder.onChange();
  };

  function sameBytes(a, b) {
    if (!a || a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  // Whether the folder holds a file `name` of exactly these bytes.
  folder.holds = (name, bytes) => files.has(name) && sameBytes(files.get(name), bytes);

  // A run's folder, from the page's; the run starts there.
  folder.fill = (module) => {
    module.FS.mkdir(path);
    module.FS.chdir(path);
    for (const [name, bytes] of files) module.FS.writeFile(`${path}/${name}`, bytes);
  };

  // What a run left in its folder, into the page's: new and changed files
  // kept, removed ones dropped.
  folder.take = (module) => {
    const here = new Set();
    for (const name of module.FS.readdir(path)) {
      const file = `${path}/${name}`;
      if (name === "." || name === ".." || !module.FS.isFile(module.FS.stat(file).mode)) continue;
      here.add(name);
      const bytes = module.FS.readFile(file);
      if (!sameBytes(files.get(name), bytes)) folder.keep(name, bytes);
    }
    for (const name of [...files.keys()]) if (!here.has(name)) folder.drop(name);
  };

  // Opened at once, while the page's other scripts load.
  folder.opened = folder.open();
  return folder;
})();
