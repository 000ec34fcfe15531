// KALVOR-2 in a web page. Loads kalvor2.wasm (the program itself, compiled from the same
// sources as the terminal program), draws the 80 x 25 screen it shows as a grid of cells, hands
// it the key presses and the ends of its pauses, keeps PARAM.DAT in localStorage and shows the
// notes when the program runs its viewer.
//
// window.kalvor2, for tests and for pages that embed the program:
//   screenText()             the screen as 25 strings of 80 characters, as drawn
//   cell(row, column)        { char, fg, bg } of one drawn cell (rows and columns from 1),
//                            with the PC colour numbers of what the browser shows
//   press(code, key, mods)   a key press as a KeyboardEvent gives it: its code ("KeyM"), its
//                            key ("m") and its modifiers, a number (Shift 1, Alt 2, Ctrl 4,
//                            Meta 8) or an object { shift, alt, ctrl, meta }; true when the
//                            page takes the key
//   state()                  "panel", "pause", "viewer" or "ended"
//   restart()                starts the program again after it ended
//   ready                    a promise, settled once the program shows its first screen
//   timings                  { splash }: milliseconds from the start of the page's load to
//                            the splash drawn in the grid

// Written by the build: the Subresource Integrity hash of kalvor2.wasm.
const WASM_INTEGRITY = '@KALVOR_WASM_INTEGRITY@';

const ROWS = 25;
const COLUMNS = 80;
const STORAGE_PREFIX = 'kalvor2/';
const STATES = ['panel', 'pause', 'viewer', 'ended'];
const [PANEL, PAUSE, VIEWER, ENDED] = [0, 1, 2, 3];

const screenElement = document.getElementById('screen');
const viewerElement = document.getElementById('viewer');
const endedElement = document.getElementById('ended');
const noticeElement = document.getElementById('notice');

let exports = null;
let executableIntact = false;
const timings = { splash: null };

// ---- The grid ---------------------------------------------------------------------------

const rows = [];
const cells = [];
for (let row = 0; row < ROWS; row += 1) {
  const rowElement = document.createElement('div');
  rowElement.className = 'row';
  for (let column = 0; column < COLUMNS; column += 1) {
    const cell = document.createElement('span');
    cell.textContent = ' ';
    rowElement.appendChild(cell);
    cells.push(cell);
  }
  rows.push(rowElement);
  screenElement.appendChild(rowElement);
}

// What each cell shows now, as the program hands it over: the glyph's code point in bits 0-20,
// the PC colour attribute in bits 24-31.
const drawn = new Uint32Array(ROWS * COLUMNS).fill(0xFFFFFFFF);
let drawnSerial = -1;

function draw() {
  const serial = exports.kalvor_shown_serial();
  if (serial === drawnSerial) return;
  drawnSerial = serial;
  const shown = new Uint32Array(exports.memory.buffer, exports.kalvor_cells(), ROWS * COLUMNS);
  for (let i = 0; i < shown.length; i += 1) {
    const value = shown[i];
    if (value === drawn[i]) continue;
    const cell = cells[i];
    if ((value & 0x1FFFFF) !== (drawn[i] & 0x1FFFFF)) cell.textContent = String.fromCodePoint(value & 0x1FFFFF);
    const attribute = value >>> 24;
    if (attribute !== drawn[i] >>> 24 || drawn[i] === 0xFFFFFFFF) {
      cell.className = `f${attribute & 15} b${(attribute >> 4) & 7}${attribute & 128 ? ' blink' : ''}`;
    }
    drawn[i] = value;
  }
}

// The colours as the browser resolves the style sheet's classes, to read a drawn cell back
// as PC colour numbers.
const foregroundNumbers = new Map();
const backgroundNumbers = new Map();
function learnColours() {
  const probe = document.createElement('span');
  screenElement.appendChild(probe);
  for (let n = 15; n >= 0; n -= 1) {
    probe.className = `f${n}`;
    foregroundNumbers.set(getComputedStyle(probe).color, n);
  }
  for (let n = 7; n >= 0; n -= 1) {
    probe.className = `b${n}`;
    backgroundNumbers.set(getComputedStyle(probe).backgroundColor, n);
  }
  probe.remove();
}

// The largest font size at which the grid fits the window.
function fit() {
  screenElement.style.fontSize = '100px';
  const width = screenElement.offsetWidth / 100;
  const height = screenElement.offsetHeight / 100;
  const size = Math.max(4, Math.floor(Math.min(window.innerWidth / width, window.innerHeight / height) * 0.98 * 10) / 10);
  screenElement.style.fontSize = `${size}px`;
  viewerElement.style.fontSize = `${size}px`;
}

// ---- The notes viewer, with the keys of lis -----------------------------------------------

const viewer = { open: false, hold: 0, title: '', lines: [], top: 0, failed: false };
const PAGE_LINES = ROWS - 1;

// The text as screen lines: tabs to every eighth column, long lines wrapped at the width.
function screenLines(text) {
  const lines = [];
  for (const raw of text.replace(/\r\n?/g, '\n').replace(/\n$/, '').split('\n')) {
    let line = [];
    for (const character of raw) {
      if (character === '\t') {
        do line.push(' '); while (line.length % 8 !== 0 && line.length < COLUMNS);
      } else {
        line.push(character);
      }
      if (line.length >= COLUMNS) {
        lines.push(line.join(''));
        line = [];
      }
    }
    if (line.length > 0 || raw.length === 0) lines.push(line.join(''));
  }
  return lines;
}

function drawViewer() {
  const last = Math.min(viewer.top + PAGE_LINES, viewer.lines.length);
  const page = [];
  for (let i = 0; i < PAGE_LINES; i += 1) page.push(viewer.lines[viewer.top + i] ?? '');
  const status = viewer.failed
    ? viewer.status
    : ` ${viewer.title}  righe ${viewer.lines.length === 0 ? 0 : viewer.top + 1}-${last} di ${viewer.lines.length}` +
      `${last >= viewer.lines.length ? ' (fine)' : ''}  (q/Esc esce, spazio avanti, b indietro) `;
  viewerElement.replaceChildren(
    ...page.map((text) => Object.assign(document.createElement('span'), { className: 'row', textContent: text || ' ' })),
    Object.assign(document.createElement('span'), { className: 'row status', textContent: [...status].slice(0, COLUMNS - 1).join('') }),
  );
}

async function openViewer(hold, file) {
  viewer.open = true;
  viewer.hold = hold;
  viewer.title = file;
  viewer.top = 0;
  viewer.failed = false;
  try {
    const response = await fetch(file, { cache: 'no-cache' });
    if (!response.ok) throw new Error(response.status === 404 ? 'File o directory non esistente' : response.statusText);
    viewer.lines = screenLines(await response.text());
  } catch (error) {
    viewer.lines = [];
    viewer.failed = true;
    viewer.status = `lis: impossibile aprire ${file}: ${error.message} Premere un tasto per tornare.`;
  }
  if (viewer.hold !== hold || !viewer.open) return;
  viewerElement.hidden = false;
  drawViewer();
}

function closeViewer() {
  viewer.open = false;
  viewerElement.hidden = true;
  exports.kalvor_hold_ended(viewer.hold);
  sync();
}

function viewerKey(code, key, modifiers) {
  if (viewer.failed) {
    closeViewer();
    return;
  }
  const ctrl = (modifiers & 4) !== 0;
  const lastTop = Math.max(0, viewer.lines.length - PAGE_LINES);
  const move = (top) => { viewer.top = Math.min(Math.max(top, 0), lastTop); };
  if (key === 'q' || key === 'Q' || code === 'Escape' || (ctrl && code === 'KeyC')) {
    closeViewer();
    return;
  }
  if (key === ' ' || key === 'f' || code === 'PageDown' || (ctrl && code === 'KeyF')) move(viewer.top + PAGE_LINES);
  else if (key === 'b' || code === 'PageUp' || (ctrl && code === 'KeyB')) move(viewer.top - PAGE_LINES);
  else if (key === 'j' || key === 'e' || code === 'Enter' || code === 'NumpadEnter' || code === 'ArrowDown') move(viewer.top + 1);
  else if (key === 'k' || key === 'y' || code === 'ArrowUp') move(viewer.top - 1);
  else if (key === 'g' || key === '<' || code === 'Home') move(0);
  else if (key === 'G' || key === '>' || code === 'End') move(lastTop);
  drawViewer();
}

// ---- The program's state ----------------------------------------------------------------

let timer = null;
let timerHold = -1;

function sync() {
  draw();
  const state = exports.kalvor_state();
  const hold = exports.kalvor_hold();
  if (state === PAUSE && hold !== timerHold) {
    clearTimeout(timer);
    timerHold = hold;
    const milliseconds = exports.kalvor_hold_milliseconds();
    timer = milliseconds >= 0 ? setTimeout(() => { exports.kalvor_hold_ended(hold); sync(); }, milliseconds) : null;
  } else if (state !== PAUSE && timer !== null) {
    clearTimeout(timer);
    timer = null;
    timerHold = -1;
  }
  if (state === VIEWER && !viewer.open) openViewer(hold, readText(exports.kalvor_viewer_file()));
  endedElement.hidden = state !== ENDED;
}

function begin() {
  endedElement.hidden = true;
  drawnSerial = -1;
  exports.kalvor_begin(executableIntact ? 1 : 0);
  sync();
}

// ---- Keys -------------------------------------------------------------------------------

function modifierBits(modifiers) {
  if (typeof modifiers === 'number') return modifiers;
  const m = modifiers ?? {};
  return (m.shift || m.shiftKey ? 1 : 0) | (m.alt || m.altKey ? 2 : 0) | (m.ctrl || m.ctrlKey ? 4 : 0) |
         (m.meta || m.metaKey ? 8 : 0);
}

const codeBytes = new TextEncoder();

// One key press; true when the page takes it.
function press(code, key, modifiers) {
  if (exports === null) return false;
  const bits = modifierBits(modifiers);
  if ((bits & 8) !== 0) return false;
  if (viewer.open) {
    viewerKey(code, key, bits);
    return true;
  }
  const state = exports.kalvor_state();
  if (state === ENDED) {
    if (code !== 'Enter' && code !== 'NumpadEnter') return false;
    begin();
    return true;
  }
  const bytes = codeBytes.encode(String(code)).slice(0, 64);
  new Uint8Array(exports.memory.buffer, exports.kalvor_key_code(), bytes.length).set(bytes);
  const characters = [...String(key)];
  const typed = characters.length === 1 ? characters[0].codePointAt(0) : 0;
  const taken = exports.kalvor_press(bytes.length, typed, bits) === 1;
  sync();
  return taken;
}

window.addEventListener('keydown', (event) => {
  if (event.isComposing) return;
  if (press(event.code, event.key, event)) event.preventDefault();
});

document.getElementById('restart').addEventListener('click', () => {
  begin();
  screenElement.focus();
});

// ---- The module and its imports ---------------------------------------------------------

const textDecoder = new TextDecoder();

function bytesAt(pointer, length) { return new Uint8Array(exports.memory.buffer, pointer, length); }

function readText(pointer) {
  const memory = new Uint8Array(exports.memory.buffer);
  let end = pointer;
  while (memory[end] !== 0) end += 1;
  return textDecoder.decode(memory.subarray(pointer, end));
}

// The bytes of a file as a string of one character per byte, which localStorage keeps as it is.
function storedText(name) {
  try {
    return window.localStorage.getItem(STORAGE_PREFIX + name);
  } catch {
    return null;  // no storage at all: no file
  }
}

const programImports = {
  storage_size(name, length) {
    const text = storedText(textDecoder.decode(bytesAt(name, length)));
    return text === null ? -1 : text.length;
  },
  storage_read(name, length, into) {
    const text = storedText(textDecoder.decode(bytesAt(name, length))) ?? '';
    const target = bytesAt(into, text.length);
    for (let i = 0; i < text.length; i += 1) target[i] = text.charCodeAt(i) & 0xFF;
  },
  storage_write(name, length, bytes, count) {
    const source = bytesAt(bytes, count);
    let text = '';
    for (let i = 0; i < source.length; i += 1) text += String.fromCharCode(source[i]);
    try {
      window.localStorage.setItem(STORAGE_PREFIX + textDecoder.decode(bytesAt(name, length)), text);
      return 1;
    } catch {
      return 0;  // over the quota, or a storage that refuses writes
    }
  },
};

// The C library's calls to the system. The program reads no file, clock or environment
// through them; what the library asks for at start-up gets an empty answer.
function systemImports(module) {
  const ENOSYS = 52;
  const calls = {
    args_sizes_get(count, size) { new DataView(exports.memory.buffer).setUint32(count, 0, true); new DataView(exports.memory.buffer).setUint32(size, 0, true); return 0; },
    environ_sizes_get(count, size) { new DataView(exports.memory.buffer).setUint32(count, 0, true); new DataView(exports.memory.buffer).setUint32(size, 0, true); return 0; },
    args_get() { return 0; },
    environ_get() { return 0; },
    fd_write(fd, iovs, iovsLength, written) {
      const view = new DataView(exports.memory.buffer);
      let total = 0;
      let text = '';
      for (let i = 0; i < iovsLength; i += 1) {
        const pointer = view.getUint32(iovs + i * 8, true);
        const length = view.getUint32(iovs + i * 8 + 4, true);
        text += textDecoder.decode(bytesAt(pointer, length));
        total += length;
      }
      if (fd === 2) console.error(text); else console.log(text);
      view.setUint32(written, total, true);
      return 0;
    },
    random_get(pointer, length) { crypto.getRandomValues(bytesAt(pointer, length)); return 0; },
    proc_exit(status) { throw new Error(`kalvor2.wasm ended with status ${status}`); },
  };
  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (from !== 'wasi_snapshot_preview1' || kind !== 'function') continue;
    imports[name] = calls[name] ?? (() => ENOSYS);
  }
  return imports;
}

function base64(bytes) {
  let binary = '';
  for (const byte of new Uint8Array(bytes)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

// The executable's seal: the wasm's own bytes against the hash the build wrote. The fetch has
// already refused bytes that do not match; where the page can hash them itself (a secure
// context: https or this machine), it checks again.
async function sealIntact(bytes) {
  if (!WASM_INTEGRITY.startsWith('sha384-')) return false;
  if (!globalThis.crypto?.subtle) return true;
  const digest = await crypto.subtle.digest('SHA-384', bytes);
  return `sha384-${base64(digest)}` === WASM_INTEGRITY;
}

async function load() {
  const response = await fetch('kalvor2.wasm', { integrity: WASM_INTEGRITY });
  if (!response.ok) throw new Error(`kalvor2.wasm: ${response.status} ${response.statusText}`);
  const bytes = await response.arrayBuffer();
  executableIntact = await sealIntact(bytes);
  const module = await WebAssembly.compile(bytes);
  const instance = await WebAssembly.instantiate(module, {
    kalvor2: programImports,
    wasi_snapshot_preview1: systemImports(module),
  });
  exports = instance.exports;
  exports._initialize();
  learnColours();
  fit();
  window.addEventListener('resize', fit);
  begin();
  timings.splash = performance.now();
  screenElement.focus();
}

const ready = load().catch((error) => {
  noticeElement.hidden = false;
  noticeElement.textContent = `KALVOR-2 non si avvia: ${error.message}`;
  throw error;
});

window.kalvor2 = {
  ready,
  timings,
  screenText: () => rows.map((row) => row.textContent),
  cell(row, column) {
    const cell = rows[row - 1]?.children[column - 1];
    if (cell === undefined) throw new RangeError(`no cell at ${row}, ${column}`);
    const style = getComputedStyle(cell);
    return { char: cell.textContent, fg: foregroundNumbers.get(style.color), bg: backgroundNumbers.get(style.backgroundColor) };
  },
  press,
  state: () => (exports === null ? 'loading' : STATES[exports.kalvor_state()]),
  restart() { if (exports !== null) begin(); },
};
