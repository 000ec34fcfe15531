// The web page in a real browser, the same cases in Chromium and in Firefox ESR:
//   node page_test.mjs --browser chromium|firefox --page <page folder> --golden <golden folder>
//                      --palette <palette.hpp> --server <web_server.py> --shots <folder>
// Loads the assembled page from a local static server, presses keys and holds the grid it
// draws (every glyph through screenText(), every colour through cell()) to the golden screens
// of the native build; then the browser's own keys, the on-screen keys, phones, tablets and
// zoom (their screenshots kept in the shots folder), the screen reader's text, embedding, the
// pixels of the rules, the failures, other keyboard layouts, the bytes of a first visit and
// the offline start.

import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { parseArgs } from 'node:util';
import * as harness from './harness.mjs';

const { values: options } = parseArgs({
  options: {
    browser: { type: 'string' }, page: { type: 'string' }, golden: { type: 'string' }, palette: { type: 'string' },
    server: { type: 'string' }, shots: { type: 'string' },
  },
});
const KIND = options.browser;
const PAGE_DIR = path.resolve(options.page);
const GOLDEN_DIR = path.resolve(options.golden);
const PALETTE = path.resolve(options.palette);
const WEB_SERVER = path.resolve(options.server);
const SHOTS = path.resolve(options.shots);
fs.mkdirSync(SHOTS, { recursive: true });
const ROWS = 25;
const COLUMNS = 80;

// The glyph rows and the [fg, bg] of every cell of a golden file.
function readGolden(name) {
  const lines = fs.readFileSync(path.join(GOLDEN_DIR, `${name}.txt`), 'utf8').split('\n');
  const section = (title) => {
    const start = lines.indexOf(title) + 3;  // the title and the two ruler lines
    return lines.slice(start, start + ROWS).map((line) => [...line.slice(line.indexOf('|') + 1, line.lastIndexOf('|'))]);
  };
  const glyphs = section('glyphs').map((row) => row.join(''));
  const legend = new Map();
  for (const line of lines.slice(lines.indexOf('legend') + 1)) {
    const parts = line.split(' ');
    if (parts.length === 4 && parts[2] === 'on') legend.set(parts[0], [Number(parts[1]), Number(parts[3])]);
  }
  return { glyphs, colours: section('colours').map((row) => row.map((mark) => legend.get(mark))) };
}

// The sixteen [red, green, blue] rows of the program's one palette.
function readPalette() {
  const table = fs.readFileSync(PALETTE, 'utf8').split('kVgaPalette', 2)[1].split('};', 1)[0];
  const rows = [...table.matchAll(/\{0x([0-9A-F]{2}), 0x([0-9A-F]{2}), 0x([0-9A-F]{2})\}/g)].map((m) => m.slice(1).map((h) => parseInt(h, 16)));
  assert.equal(rows.length, 16);
  return rows;
}

async function assertScreen(page, golden, panel = 'window.kalvor2') {
  const { glyphs, colours } = readGolden(golden);
  const drawn = await page.evaluate(`(() => {
    const panel = ${panel};
    const cells = [];
    for (let row = 1; row <= 25; row += 1) {
      for (let column = 1; column <= 80; column += 1) {
        const c = panel.cell(row, column);
        cells.push([c.fg, c.bg]);
      }
    }
    return { text: panel.screenText(), cells };
  })()`);
  assert.equal(drawn.text.length, ROWS);
  for (let row = 0; row < ROWS; row += 1) assert.equal(drawn.text[row], glyphs[row], `${golden}: row ${row + 1} as drawn`);
  for (let row = 0; row < ROWS; row += 1) {
    for (let column = 0; column < COLUMNS; column += 1) {
      assert.deepEqual(drawn.cells[row * COLUMNS + column], colours[row][column], `${golden}: row ${row + 1}, column ${column + 1} colours`);
    }
  }
}

// The default panel's backgrounds on the canvas, as the screenshot shows them, against the
// program's palette: row 1's grey, row 5's white loop line, row 24's cyan help line, row 18.
async function expectPalette(page, panel = 'window.kalvor2') {
  const box = await page.evaluate(`${panel}.shadowRoot.querySelector('.grid').getBoundingClientRect().toJSON()`);
  const shot = await harness.screenshot(page);
  const scale = await page.evaluate(() => window.devicePixelRatio);
  const at = (row, column) => shot.pixel(Math.round((box.left + (column - 0.9) * (box.width / COLUMNS)) * scale),
    Math.round((box.top + (row - 0.95) * (box.height / ROWS)) * scale));
  const palette = readPalette();
  const { colours } = readGolden('defaults');
  for (const [row, column] of [[1, 1], [5, 2], [24, 1], [18, 79]]) {
    assert.deepEqual(at(row, column), palette[colours[row - 1][column - 1][1]], `the background of row ${row}, column ${column}`);
  }
}

// A keydown as the browser dispatches it on the panel (or on `target`), cancelable: whether the
// page prevented the browser's action.
function keydown(page, init, target = 'window.kalvor2') {
  return page.evaluate(`(() => {
    const event = new KeyboardEvent('keydown', Object.assign({ bubbles: true, cancelable: true }, ${JSON.stringify(init)}));
    ${target}.dispatchEvent(event);
    return event.defaultPrevented;
  })()`);
}

const screenText = (page) => page.evaluate(() => window.kalvor2.screenText());

let browser;
let server;

before(async () => {
  server = await harness.staticServer(PAGE_DIR);
  browser = await harness.launch(KIND);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A fresh tab on a machine that never saved: no PARAM.DAT in the storage; the pauses wait for
// the test's keys unless `held` is false.
async function freshPage({ held = true, address = server.address } = {}) {
  const page = await harness.newPage(browser);
  await page.goto(address);
  await page.evaluate(() => window.localStorage.clear());
  await harness.holdPauses(page, held);
  await harness.openPage(page, address);
  return page;
}

async function endSplash(page) {
  await harness.waitForState(page, 'pause');
  assert.equal(await harness.press(page, 'ShiftLeft', 'Shift', 1), true);  // a bare Shift ends the pause
  await harness.waitForState(page, 'panel');
}

async function pressTaken(page, code, key, modifiers = 0) {
  assert.equal(await harness.press(page, code, key, modifiers), true, `the page left ${code} to the browser`);
}

describe(`the panel in ${KIND}: the golden screens`, () => {
  let page;
  beforeEach(async () => {
    await page?.close();
    page = await freshPage();
  });
  after(async () => page?.close());

  test('the splash, then the default panel, with nothing in the console', async () => {
    await harness.waitForState(page, 'pause');
    await assertScreen(page, 'splash');
    await endSplash(page);
    await assertScreen(page, 'defaults');
    assert.deepEqual(page.problems, [], 'a normal load logs no error and fetches nothing missing (the icon included)');
  });

  test('the grid is painted in the program\'s palette', async () => {
    await endSplash(page);
    await expectPalette(page);
  });

  test('+ on the diameter', async () => {
    await endSplash(page);
    await pressTaken(page, 'Equal', '+', 1);
    await assertScreen(page, 'diameter_plus');
  });

  test('Down pressed during the splash ends it and stays pending', async () => {
    await harness.waitForState(page, 'pause');
    await pressTaken(page, 'ArrowDown', 'ArrowDown');
    await harness.waitForState(page, 'panel');
    await assertScreen(page, 'selection_4');
  });

  test('the accuracy line on N', async () => {
    await endSplash(page);
    await pressTaken(page, 'KeyN', 'n');
    await assertScreen(page, 'accuracy_defaults');
  });

  test('the second page on P, its design found on Enter, back on P', async () => {
    await endSplash(page);
    await pressTaken(page, 'KeyP', 'p');
    await assertScreen(page, 'second_page_defaults');
    for (let i = 0; i < 5; ++i) await pressTaken(page, 'ArrowDown', 'ArrowDown');
    await pressTaken(page, 'Enter', 'Enter');
    await assertScreen(page, 'second_page_solved');
    await pressTaken(page, 'KeyP', 'P', 1);
    assert.equal((await screenText(page))[7].slice(52, 58),
      '   7.0', 'the turns found, on the first page');
  });

  test('a save comes back after a reload', async () => {
    await endSplash(page);
    await pressTaken(page, 'NumpadAdd', '+');
    await pressTaken(page, 'KeyM', 'm');
    await harness.waitForState(page, 'pause');  // the confirmation's second
    await pressTaken(page, 'ShiftLeft', 'Shift', 1);
    await harness.waitForState(page, 'panel');
    assert.equal(await page.evaluate(() => window.localStorage.getItem('kalvor2/PARAM.DAT')),
      ' 300 \r\n 30 \r\n 301 \r\n 10 \r\n 10 \r\n');  // print form, CR LF
    await harness.openPage(page, server.address);
    await endSplash(page);
    await assertScreen(page, 'diameter_plus');
  });

  // How the browser's storage refuses, and what the screen reader is told of it.
  const REFUSALS = [
    ['full', "Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); }",
      'NON SALVATO: la memoria del browser per questo sito è piena.'],
    ['turned off for the site', "Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('no', 'SecurityError'); } })",
      'NON SALVATO: la memoria del browser è disattivata per questo sito.'],
    ['refused otherwise', "Storage.prototype.setItem = () => { throw new TypeError('no'); }",
      'NON SALVATO: il browser ha rifiutato la scrittura.'],
  ];
  for (const [how, refuse, said] of REFUSALS) {
    test(`a write refused (storage ${how}) says not saved, tells why and keeps the design`, async () => {
      await endSplash(page);
      await page.evaluate(`(window.keptStorage = window.localStorage, ${refuse}, undefined)`);
      await pressTaken(page, 'NumpadAdd', '+');
      await pressTaken(page, 'KeyM', 'm');
      await harness.waitForState(page, 'pause');
      assert.equal((await screenText(page))[20].slice(29, 50), ' *** NON SALVATO *** ');
      assert.equal(await page.evaluate(() => window.kalvor2.announcement()), said);
      await pressTaken(page, 'ShiftLeft', 'Shift', 1);
      await harness.waitForState(page, 'panel');
      await assertScreen(page, 'diameter_plus');
      assert.equal(await page.evaluate(() => window.keptStorage.getItem('kalvor2/PARAM.DAT')), null, 'nothing saved');
    });
  }

  test('Enter recomputes on the diameter and changes nothing', async () => {
    await endSplash(page);
    await pressTaken(page, 'Enter', 'Enter');
    await assertScreen(page, 'defaults');
    assert.equal(await page.evaluate(() => window.kalvor2.state()), 'panel');
  });

  test('the notes viewer, lis\'s page, and back', async () => {
    await endSplash(page);
    await pressTaken(page, 'KeyH', 'h');
    await harness.waitForState(page, 'viewer');
    await page.waitForFunction(() => window.kalvor2.screenText()[24].includes('righe'));
    const firstLine = fs.readFileSync(path.join(PAGE_DIR, 'note.txt'), 'utf8').split(/\r?\n/)[0].slice(0, 80);
    let text = await screenText(page);
    assert.equal(text[0].trimEnd(), firstLine.trimEnd());
    assert.match(text[24], /^ note\.txt {2}righe 1-24 di \d+ {2}\(q\/Esc esce, spazio avanti, b indietro\)/);
    await pressTaken(page, 'Space', ' ');
    text = await screenText(page);
    assert.match(text[24], /righe 25-48 di/);
    await pressTaken(page, 'ArrowUp', 'ArrowUp');
    assert.match((await screenText(page))[24], /righe 24-47 di/);
    assert.equal(await harness.press(page, 'KeyF', 'f', 4), false, 'Ctrl+F finds, in the notes too');
    await pressTaken(page, 'KeyQ', 'q');
    await harness.waitForState(page, 'panel');
    await assertScreen(page, 'defaults');
  });

  test('Esc ends and offers a restart, in view in a low window too', async () => {
    await page.setViewport({ width: 1280, height: 600 });
    await endSplash(page);
    await pressTaken(page, 'Escape', 'Escape');
    await harness.waitForState(page, 'ended');
    assert.deepEqual(await screenText(page), Array(ROWS).fill(' '.repeat(COLUMNS)));
    const button = await page.$('kalvor2-panel >>> .ended button');
    assert.ok(await button.isVisible());
    const box = await button.boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= 600, `the restart button at ${box.y}-${box.y + box.height} of 600`);
    await button.click();
    await harness.waitForState(page, 'pause');
    await assertScreen(page, 'splash');
  });
});

describe(`the panel in ${KIND}: keys`, () => {
  let page;
  beforeEach(async () => {
    await page?.close();
    page = await freshPage();
    await endSplash(page);
  });
  after(async () => page?.close());

  test('a real key reaches the program and not the browser', async () => {
    await page.keyboard.press('ArrowDown');
    await assertScreen(page, 'selection_4');
    assert.equal(await keydown(page, { code: 'ArrowUp', key: 'ArrowUp' }), true, 'a key with a command is prevented');
  });

  test('the browser\'s keys are left to the browser', async () => {
    const before = await screenText(page);
    const keys = [
      ['Tab', { code: 'Tab', key: 'Tab' }], ['Shift+Tab', { code: 'Tab', key: 'Tab', shiftKey: true }],
      ['F5', { code: 'F5', key: 'F5' }], ['F6', { code: 'F6', key: 'F6' }], ['F11', { code: 'F11', key: 'F11' }],
      ['Ctrl+R', { code: 'KeyR', key: 'r', ctrlKey: true }], ['Ctrl+F', { code: 'KeyF', key: 'f', ctrlKey: true }],
      ['Ctrl+=', { code: 'Equal', key: '=', ctrlKey: true }], ['Ctrl+-', { code: 'Minus', key: '-', ctrlKey: true }],
      ['Ctrl+0', { code: 'Digit0', key: '0', ctrlKey: true }], ['Ctrl+P', { code: 'KeyP', key: 'p', ctrlKey: true }],
      ['Ctrl+L', { code: 'KeyL', key: 'l', ctrlKey: true }], ['Ctrl+H', { code: 'KeyH', key: 'h', ctrlKey: true }],
      ['Ctrl+M', { code: 'KeyM', key: 'm', ctrlKey: true }], ['Alt+F', { code: 'KeyF', key: 'f', altKey: true }],
      ['Meta+R', { code: 'KeyR', key: 'r', metaKey: true }], ['Ctrl+Down', { code: 'ArrowDown', key: 'ArrowDown', ctrlKey: true }],
    ];
    for (const [name, init] of keys) assert.equal(await keydown(page, init), false, `${name} is the browser's`);
    assert.deepEqual(await screenText(page), before, 'and none of them changed the panel');
    // A real Tab takes the focus out of the panel: no keyboard trap.
    assert.equal(await page.evaluate(() => document.activeElement === window.kalvor2), true);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement === window.kalvor2), false, 'Tab left the panel');
  });

  test('letters by the layout\'s letter: the AZERTY M saves, the AZERTY comma does not', async () => {
    assert.equal(await keydown(page, { code: 'KeyM', key: ',' }), true);  // typed, but no command
    assert.equal(await page.evaluate(() => window.kalvor2.state()), 'panel');
    assert.equal(await keydown(page, { code: 'Semicolon', key: 'm' }), true);
    await harness.waitForState(page, 'pause');
    assert.equal((await screenText(page))[20].slice(29, 50), ' *** MEMORIZZATO *** ');
    assert.notEqual(await page.evaluate(() => window.localStorage.getItem('kalvor2/PARAM.DAT')), null);
  });

  // Keys typed on other layouts: a letter the US keyboard lacks acts by its key's place.
  const RUSSIAN = [
    ['KeyQ', 'й', 'recomputes', async () => assertScreen(page, 'defaults')],
    ['KeyF', 'а', 'turns fixed spacing on', async () => assert.equal((await screenText(page))[6].slice(60, 76), 'Spaziatura fissa')],
    ['KeyN', 'т', 'shows the accuracy line', async () => assertScreen(page, 'accuracy_defaults')],
    ['KeyM', 'ь', 'saves', async () => {
      await harness.waitForState(page, 'pause');
      assert.equal((await screenText(page))[20].slice(29, 50), ' *** MEMORIZZATO *** ');
    }],
    ['KeyH', 'р', 'opens the notes', async () => harness.waitForState(page, 'viewer')],
  ];
  for (const [code, letter, does, check] of RUSSIAN) {
    test(`a Russian layout: ${letter} at ${code} ${does}`, async () => {
      assert.equal(await keydown(page, { code, key: letter }), true);
      await check();
    });
  }

  test('the screen reader hears what each key did, from the design, and never a box character', async () => {
    const said = [];
    const announcement = async () => {
      const text = await page.evaluate(() => window.kalvor2.announcement());
      said.push(text);
      return text;
    };
    // What a screen reader reads of the page in Chromium: the names in the accessibility tree.
    const tree = async () => {
      if (KIND !== 'chromium') return null;
      const client = await page.createCDPSession();
      const { nodes } = await client.send('Accessibility.getFullAXTree');
      await client.detach();
      const texts = nodes.filter((node) => !node.ignored).map((node) => node.name?.value ?? '').filter(Boolean);
      said.push(...texts);
      return texts;
    };
    await page.keyboard.press('NumpadAdd');
    assert.equal(await announcement(), 'Diametro del supporto: 301,0 millimetri. Induttanza 187,257 microhenry. Accordo da 3,678 a 3,678 megahertz.');
    const live = await page.evaluate(() => {
      const region = window.kalvor2.shadowRoot.querySelector('[aria-live]');
      return [region.getAttribute('aria-live'), region.getAttribute('role'), region.textContent];
    });
    assert.deepEqual(live, ['polite', 'status', said[0]]);
    await page.keyboard.press('ArrowDown');
    assert.match(await announcement(), /^Capacità minima: 10 picofarad\. Induttanza 187,257 microhenry\./);
    await pressTaken(page, 'KeyF', 'f');
    assert.equal(await announcement(), 'Spaziatura fissa attiva: la lunghezza segue le spire.');
    const afterF = await tree();
    if (afterF) assert.ok(afterF.includes('Spaziatura fissa attiva: la lunghezza segue le spire.'), 'F in the accessibility tree');
    await pressTaken(page, 'KeyN', 'n');
    const figures = /^Precisione: induttanza di Nagaoka \d+,\d{3} microhenry, scarto di Wheeler [+-]\d+,\d\d per cento, autorisonanza \d+,\d{3} megahertz(: l'accordo va oltre la sua metà)?\.$/;
    assert.match(await announcement(), figures);
    // Every result, on request: the panel as text, a line each.
    const lines = await page.evaluate(() => window.kalvor2.spokenText());
    said.push(...lines);
    for (const expected of [/^Capacità minima: 10 picofarad \(voce selezionata\)\.$/, /^Lunghezza del filo: \d+,\d\d metri\.$/,
      /^Spaziatura tra le spire: \d+,\d\d millimetri\.$/, /^Reattanza di condensatore e bobina alla frequenza minima, 3,678 megahertz: \d+,\d{3} ohm\.$/,
      /^Antenna a telaio quadrato della stessa area: lato \d+,\d centimetri, diagonale \d+,\d\d centimetri\.$/,
      /^Spaziatura fissa attiva/, figures]) {
      assert.ok(lines.some((line) => expected.test(line)), `${expected} in ${lines.join(' | ')}`);
    }
    const afterN = await tree();
    if (afterN) {
      assert.ok(afterN.some((text) => figures.test(text)), 'the figures in the accessibility tree');
      assert.ok(afterN.some((text) => /^Lunghezza del filo/.test(text)), 'the wire length in the accessibility tree');
      assert.ok(!afterN.some((text) => text.includes('Usa le frecce')), 'the grid is hidden from the accessibility tree');
    }
    // The notes: where the page stands, and the page itself, a line each.
    await pressTaken(page, 'KeyH', 'h');
    await harness.waitForState(page, 'viewer');
    await page.waitForFunction(() => window.kalvor2.screenText()[24].includes('righe'));
    assert.match(await announcement(), /^Note: note\.txt righe 1-24 di \d+ \(q\/Esc esce, spazio avanti, b indietro\)\.$/);
    const notes = fs.readFileSync(path.join(PAGE_DIR, 'note.txt'), 'utf8').split(/\r?\n/);
    const page1 = await page.evaluate(() => window.kalvor2.spokenText());
    said.push(...page1);
    assert.equal(page1[0], notes[0]);
    assert.deepEqual(page1, notes.slice(0, 24).map((line) => line.trim().replace(/ +/g, ' ')).filter(Boolean));
    await pressTaken(page, 'Space', ' ');
    assert.match(await announcement(), /righe 25-48 di/);
    const afterH = await tree();
    if (afterH) {
      assert.ok(afterH.includes(notes[24].trim().replace(/ +/g, ' ') || notes[25].trim()), 'the second page in the accessibility tree');
      assert.ok(afterH.includes('Le note'), 'named as the notes');
    }
    for (const text of said) assert.doesNotMatch(text, /[\u2500-\u259F]/, `a box character in ${JSON.stringify(text)}`);
  });

  test('the screen reader hears the second page: P both ways, its values and figures line by line, in the accessibility tree', async () => {
    // What the browser's accessibility tree holds of the panel: the live region's text, and the
    // lines of the panel as text.
    const root = 'window.kalvor2.shadowRoot';
    const said = [];
    const live = async () => {
      const regions = (await page.accessibleNodes(root, { role: 'status' })).map((node) => node.text);
      assert.equal(regions.length, 1, 'one live region');
      said.push(regions[0]);
      return regions[0];
    };
    const lines = async () => {
      const text = (await page.accessibleNodes(root, { role: 'paragraph' })).map((node) => node.text);
      said.push(...text);
      assert.deepEqual(text, await page.evaluate(() => window.kalvor2.spokenText()), 'every line in the tree');
      return text;
    };
    await pressTaken(page, 'KeyP', 'p');
    assert.equal(await live(), 'Seconda pagina. Diametro nudo del filo: non dato. Induttanza a foglio di corrente: 183,450 ' +
      'microhenry. Autorisonanza: 3,755 megahertz. Sintonia con la capacità propria e la parassita da 2,657 a 2,657 megahertz. ' +
      'Avviso: accordo oltre metà autorisonanza.');
    let text = await lines();
    for (const expected of ['Seconda pagina: il filo, le perdite e il progetto da un obiettivo; P torna alla prima.',
      'Progetto della prima pagina: lunghezza 300 millimetri, spire 30,0, diametro 300,0 millimetri, capacità da 10 a 10 picofarad.',
      'Diametro nudo del filo: non dato (voce selezionata).', 'Capacità propria: 9,324 picofarad.',
      'Autorisonanza secondo Medhurst: 3,154 megahertz.', 'Avviso: accordo oltre metà autorisonanza.']) {
      assert.ok(text.includes(expected), `"${expected}" in ${text.join(' | ')}`);
    }
    assert.equal((await page.accessibleNodes(root, { role: 'document', name: 'Il pannello come testo' })).length, 1);
    // A wire: its value, what it brings, and the figures that need it.
    await pressTaken(page, 'PageDown', 'PageDown');
    assert.match(await live(), /^Diametro nudo del filo: 0,50 millimetri\. Induttanza con il filo tondo: \d+,\d{3} microhenry\. /);
    text = await lines();
    assert.ok(text.includes('Diametro nudo del filo: 0,50 millimetri (voce selezionata).'));
    assert.ok(text.includes('Diametro medio: 300,50 millimetri.'), text.join(' | '));
    assert.ok(text.some((line) => /^All'estremo basso della sintonia, \d+,\d{3} megahertz: resistenza in corrente alternata \d+,\d{4} ohm, fattore di merito Q \d+, /.test(line)), text.join(' | '));
    // The design from the target: what was found, first.
    for (let i = 0; i < 5; i += 1) await pressTaken(page, 'ArrowDown', 'ArrowDown');
    await pressTaken(page, 'Enter', 'Enter');
    assert.match(await live(), /^Progetto: spire \d+,\d+, induttanza 10 microhenry\. Obiettivo: induttanza\. Induttanza con il filo tondo: 10,000 microhenry\./);
    assert.match((await lines()).at(-1), /^Progetto: spire \d+,\d+, induttanza 10 microhenry\.$/);
    // The save, from the second page.
    await pressTaken(page, 'KeyM', 'm');
    await harness.waitForState(page, 'pause');
    assert.equal(await live(), 'MEMORIZZATO.');
    await pressTaken(page, 'ShiftLeft', 'Shift', 1);
    await harness.waitForState(page, 'panel');
    // Back on the first page, with the turns found.
    await pressTaken(page, 'KeyP', 'p');
    const turns = (await screenText(page))[7].slice(52, 58).trim();
    assert.match(await live(), /^Prima pagina\. Diametro del supporto: 300,0 millimetri\. Induttanza \d+,\d{3} microhenry\. Accordo da /);
    assert.ok((await lines()).includes(`Spire: ${turns.replace('.', ',')}.`), `the turns found, ${turns}`);
    for (const line of said) assert.doesNotMatch(line, /[\u2500-\u259F]/, `a box character in ${JSON.stringify(line)}`);
  });
});

// A fresh page of `width` x `height` CSS pixels at device scale `scale` (a finger's on `touch`),
// with nothing saved, at its splash. Chromium takes the touch with the viewport; Firefox from
// a browser of its own started with a finger for its pointer.
async function devicePage({ width, height, scale = 1, touch = false }) {
  const page = await harness.newPage(touch && KIND === 'firefox' ? await fingerBrowser() : browser);
  await page.setViewport({ width, height, deviceScaleFactor: scale, isMobile: touch && KIND === 'chromium', hasTouch: touch && KIND === 'chromium' });
  await page.goto(server.address);
  await page.evaluate(() => window.localStorage.clear());
  await harness.holdPauses(page);
  await harness.openPage(page, server.address);
  await harness.waitForState(page, 'pause');
  return page;
}

let finger = null;
const fingerBrowser = async () => {
  finger ??= harness.launch(KIND, { touch: true });
  return finger;
};
after(async () => (await finger)?.close());

// Where the grid, the panel and the keys shown are, in CSS pixels of the window, and how far
// the page reaches.
function layoutOf(page, panel = 'window.kalvor2') {
  return page.evaluate(`(() => {
    const panel = ${panel};
    const box = (element) => element.getBoundingClientRect().toJSON();
    const keys = [...panel.shadowRoot.querySelectorAll('.keys button')].filter((button) => !button.hidden && button.getClientRects().length > 0)
      .map((button) => ({ name: button.getAttribute('aria-label'), label: button.textContent, ...box(button) }));
    const canvas = panel.shadowRoot.querySelector('canvas');
    return {
      grid: box(panel.shadowRoot.querySelector('.grid')), panel: box(panel), keys, scale: devicePixelRatio,
      canvas: { width: canvas.width, height: canvas.height, cssWidth: canvas.getBoundingClientRect().width },
      scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
    };
  })()`);
}

async function keepShot(page, name) {
  const file = path.join(SHOTS, `${name}-${KIND}.png`);
  fs.writeFileSync(file, await page.screenshot({ type: 'png' }));
  return file;
}

const tapOrClick = (touch) => (element) => (touch ? element.tap() : element.click());

// The on-screen key that sends `code`: the panel's, or the notes viewer's.
const keyButton = (code, { viewer = false } = {}) =>
  `kalvor2-panel >>> .keys button[data-code="${code}"]${viewer ? '[data-viewer]' : ':not([data-viewer])'}`;
const SECOND_PAGE_TITLE = 'Kalvor cilindriche - pagina 2';
const showsSecondPage = async (page) => (await screenText(page))[0].includes(SECOND_PAGE_TITLE);

describe(`the panel in ${KIND}: phones, tablets and zoom`, () => {
  // Each screen, and what must hold on it. The zoom cases are a 1280 x 800 window zoomed, with a
  // mouse and a keyboard: its cells there are 16 device pixels wide, and zoom must never make
  // them narrower.
  const SCREENS = [
    { name: 'phone-portrait', width: 390, height: 844, scale: 3, touch: true, keys: 'under' },
    { name: 'phone-landscape', width: 844, height: 390, scale: 3, touch: true, keys: 'beside' },
    { name: 'small-phone-landscape', width: 740, height: 360, scale: 4, touch: true, keys: 'beside' },
    { name: 'tablet-portrait', width: 820, height: 1180, scale: 2, touch: true, keys: 'under' },
    { name: 'zoom-200', width: 640, height: 400, scale: 2, touch: false, keys: 'none', cellAtLeast: 16 },
    { name: 'zoom-400', width: 320, height: 200, scale: 4, touch: false, keys: 'none', cellAtLeast: 16 },
  ];
  for (const screen of SCREENS) {
    test(`${screen.name}: ${screen.width} x ${screen.height} at scale ${screen.scale}`, async () => {
      const page = await devicePage(screen);
      const shown = await layoutOf(page);
      const { grid, keys, panel } = shown;
      assert.equal(keys.length, screen.keys === 'none' ? 0 : 16, 'every key of the panel, on a touch screen');
      for (const key of keys) {
        assert.ok(key.width >= 44 && key.height >= 44, `${key.name}: ${key.width} x ${key.height}, big enough for a finger`);
        assert.ok(key.left >= 0 && key.right <= screen.width, `${key.name} within the width: ${key.left}-${key.right}`);
        assert.ok(!(key.right > grid.left && key.left < grid.right && key.bottom > grid.top && key.top < grid.bottom), `${key.name} off the grid`);
      }
      assert.ok(shown.scrollWidth <= screen.width, `no scrolling sideways: ${shown.scrollWidth}`);
      const cell = (grid.width * shown.scale) / COLUMNS;
      assert.ok(Math.abs(cell - Math.round(cell)) < 0.01, `whole device pixels for every cell: ${cell}`);
      if (screen.keys === 'under') {
        assert.equal(grid.top, 0, 'the grid at the top, no band above it');
        assert.ok(grid.width > screen.width - COLUMNS / screen.scale, `the grid takes the width: ${grid.width}`);
        const firstRow = Math.min(...keys.map((key) => key.top));
        assert.ok(firstRow >= grid.bottom && firstRow - grid.bottom <= 12, `the keys right under the grid: ${grid.bottom}, ${firstRow}`);
        // Every row and every key can be scrolled to.
        assert.ok(panel.bottom >= Math.max(grid.bottom, ...keys.map((key) => key.bottom)) && shown.scrollHeight >= panel.bottom,
          `the page reaches the last key: ${shown.scrollHeight}, ${panel.bottom}`);
      } else if (screen.keys === 'none') {
        assert.ok(grid.top >= 0 && grid.bottom <= screen.height && grid.right <= screen.width, 'every row and column on the screen');
      } else {
        for (const key of keys) assert.ok(key.top >= 0 && key.bottom <= screen.height, `${key.name} on the screen: ${key.top}-${key.bottom}`);
        assert.ok(grid.bottom <= screen.height && grid.right <= Math.min(...keys.map((key) => key.left)), 'the grid beside the keys');
        const room = Math.min(...keys.map((key) => key.left)) - 6;
        assert.ok(grid.height >= screen.height - 2 * grid.height / ROWS || grid.width >= room - 2 * grid.width / COLUMNS,
          `the grid as large as fits: ${grid.width} x ${grid.height} in ${room} x ${screen.height}`);
      }
      if (screen.cellAtLeast) assert.ok(cell >= screen.cellAtLeast, `cells of ${cell} device pixels, not smaller than unzoomed`);
      // A tap on the grid ends the opening notice, as a key does.
      await tapOrClick(screen.touch)(await page.$('kalvor2-panel >>> .grid'));
      await harness.waitForState(page, 'panel');
      await assertScreen(page, 'defaults');
      await keepShot(page, screen.name);
      // The notes open where the panel was, and the second page shows there: nothing moves.
      const key = async (code, name, options) => {
        if (screen.keys === 'none') await pressTaken(page, code, name);
        else await tapOrClick(screen.touch)(await page.$(keyButton(code, options)));
      };
      await key('KeyH', 'h');
      await harness.waitForState(page, 'viewer');
      await page.waitForFunction(() => window.kalvor2.screenText()[24].includes('righe'));
      const viewer = await layoutOf(page);
      assert.deepEqual(viewer.grid, grid, 'the grid stays put when the notes open');
      assert.equal(viewer.keys.length, screen.keys === 'none' ? 0 : 3);
      for (const shownKey of viewer.keys) {
        assert.ok(shownKey.left >= 0 && shownKey.right <= screen.width && shownKey.top >= 0, `${shownKey.name} on the screen`);
        assert.ok(panel.bottom >= shownKey.bottom, `the panel holds ${shownKey.name}: ${panel.bottom}, ${shownKey.bottom}`);
      }
      await keepShot(page, `${screen.name}-notes`);
      await key('KeyQ', 'q', { viewer: true });
      await harness.waitForState(page, 'panel');
      await key('KeyP', 'p');
      assert.ok(await showsSecondPage(page), 'P shows the second page');
      const second = await layoutOf(page);
      assert.deepEqual(second.grid, grid, 'the grid stays put on the second page');
      assert.deepEqual(second.keys.map(({ left, top, width, height }) => [left, top, width, height]),
        keys.map(({ left, top, width, height }) => [left, top, width, height]), 'and so do the keys');
      await keepShot(page, `${screen.name}-second`);
      await page.close();
    });
  }

  test('the save confirmation ends on a tap, and Esc on the screen asks once, then offers the restart in place', async () => {
    const page = await devicePage({ width: 390, height: 844, scale: 3, touch: true });
    const tap = async (selector) => (await page.$(`kalvor2-panel >>> ${selector}`)).tap?.() ?? null;
    const tapGrid = () => tap('.grid');
    await tapGrid();
    await harness.waitForState(page, 'panel');
    await tap('.keys button[data-code="KeyM"]');
    await harness.waitForState(page, 'pause');
    await tapGrid();
    await harness.waitForState(page, 'panel');
    await assertScreen(page, 'defaults');
    await tap('.keys button[data-code="Escape"]');  // once
    assert.equal(await page.evaluate(() => window.kalvor2.state()), 'panel', 'one tap only asks');
    assert.match(await page.evaluate(() => window.kalvor2.announcement()), /Toccare di nuovo Esc/);
    assert.match(await page.$eval(keyButton('Escape'), (button) => button.getAttribute('aria-label')), /di nuovo/);
    await tap('.keys button[data-code="Escape"]');
    await harness.waitForState(page, 'ended');
    const ended = await layoutOf(page);
    assert.deepEqual(ended.keys, [], 'the keys go with the program');
    const button = await page.$eval('kalvor2-panel >>> .ended button', (element) => element.getBoundingClientRect().toJSON());
    assert.ok(button.top >= ended.grid.top && button.bottom <= ended.grid.bottom && button.left >= ended.grid.left && button.right <= ended.grid.right,
      'the restart where the grid was');
    await keepShot(page, 'phone-ended');
    await tap('.ended button');
    await harness.waitForState(page, 'pause');
    await assertScreen(page, 'splash');
    await page.close();
  });

  test('each on-screen key, on both pages and in the notes, does what its name says in the accessibility tree', async () => {
    // Where each case starts: the first page's default panel with the diameter (300.0)
    // selected; the second page with its stray capacitance (50 pF, from its file) selected, or
    // its kind of target; the notes, from either page.
    const STRAY_50_PF = ['1', '0', '1', '1', '50', '0', '1', '10', '3.5', '3.8', '1'].map((line) => `${line}\r\n`).join('');
    const toSecond = (downs) => [['KeyP', 'p'], ...Array(downs).fill(['ArrowDown', 'ArrowDown'])];
    const STARTS = {
      first: { keys: [], value: [11, 53, 6], selectedColumn: 53, start: 300 },
      second: { file: STRAY_50_PF, keys: toSecond(3), value: [8, 25, 10], selectedColumn: 34, start: 50 },
      target: { keys: toSecond(5) },
      notes: { keys: [['KeyH', 'h']] },
      notesOfSecond: { keys: [['KeyP', 'p'], ['KeyH', 'h']] },
      notesPageTwo: { keys: [['KeyH', 'h'], ['PageDown', 'PageDown']] },
    };
    // Each key from where it starts, the words its name has, and what it leads to: the value
    // selected, the row selected, a text on a row, a state, nothing changed; or Esc's two taps.
    const KEYS = [
      ['first', 'ArrowUp', 'voce precedente', { selected: 8 }],
      ['first', 'ArrowDown', 'voce seguente', { selected: 15 }],
      ['first', 'NumpadAdd', 'aumenta', { value: 301 }],
      ['first', 'NumpadSubtract', 'diminuisce', { value: 299 }],
      ['first', 'PageUp', 'diminuisce', { value: 290 }],
      ['first', 'PageDown', 'aumenta', { value: 310 }],
      ['first', 'ArrowLeft', 'diminuisce', { value: 299.5 }],
      ['first', 'ArrowRight', 'aumenta', { value: 300.5 }],
      ['first', 'KeyQ', 'ricalcola', { value: 300 }],
      ['first', 'KeyF', 'spaziatura fissa sì o no', { row: [7, /Spaziatura fissa/] }],
      ['first', 'KeyN', 'precisione sì o no', { row: [22, /^ Nagaoka:/] }],
      ['first', 'KeyP', 'seconda pagina', { row: [1, / Kalvor cilindriche - pagina 2 /] }],
      ['first', 'Enter', 'ricalcola', { value: 300 }],
      ['first', 'KeyM', 'memorizza', { row: [21, / \*\*\* MEMORIZZATO \*\*\* /], state: 'pause' }],
      ['first', 'KeyH', 'note', { state: 'viewer' }],
      ['first', 'Escape', 'esci', { escape: true }],
      ['second', 'ArrowUp', 'voce precedente', { selected: 7 }],
      ['second', 'ArrowDown', 'voce seguente', { selected: 9 }],
      ['second', 'NumpadAdd', 'aumenta', { value: 51 }],
      ['second', 'NumpadSubtract', 'diminuisce', { value: 49 }],
      ['second', 'PageUp', 'diminuisce', { value: 40 }],
      ['second', 'PageDown', 'aumenta', { value: 60 }],
      ['second', 'ArrowLeft', 'diminuisce', { value: 49.9 }],
      ['second', 'ArrowRight', 'aumenta', { value: 50.1 }],
      ['second', 'KeyQ', 'ricalcola', { value: 50 }],
      ['second', 'KeyF', 'solo sulla prima pagina', { unchanged: true }],
      ['second', 'KeyN', 'solo sulla prima pagina', { unchanged: true }],
      ['second', 'KeyP', 'prima pagina', { row: [1, / Kalvor cilindriche ─/] }],
      ['second', 'Enter', 'calcola il progetto', { unchanged: true }],  // not on the target's rows
      ['target', 'Enter', 'calcola il progetto', { row: [23, /^ Progetto: spire \d/] }],
      ['second', 'KeyM', 'memorizza', { row: [23, / \*\*\* MEMORIZZATO \*\*\* /], state: 'pause' }],
      ['second', 'KeyH', 'note', { state: 'viewer' }],
      ['second', 'Escape', 'esci', { escape: true }],
      ['notes', 'PageDown', 'Pagina seguente', { row: [25, /righe 25-48 di/], state: 'viewer' }],
      ['notesPageTwo', 'PageUp', 'Pagina precedente', { row: [25, /righe 1-24 di/], state: 'viewer' }],
      ['notes', 'KeyQ', 'Torna al pannello', { row: [1, / Kalvor cilindriche ─/] }],
      ['notesOfSecond', 'KeyQ', 'Torna al pannello', { row: [1, / Kalvor cilindriche - pagina 2 /] }],
    ];
    const page = await devicePage({ width: 700, height: 900, touch: true });
    const root = 'window.kalvor2.shadowRoot';
    // Counts the presses the keys hand to the panel: a tap is over once its press is.
    await page.evaluate(() => {
      const panel = window.kalvor2;
      const press = panel.press.bind(panel);
      panel.pressesSeen = 0;
      panel.press = (...args) => { panel.pressesSeen += 1; return press(...args); };
    });
    const tap = async (selector) => {
      const seen = await page.evaluate(() => window.kalvor2.pressesSeen);
      await (await page.$(selector)).tap();
      await page.waitForFunction(`window.kalvor2.pressesSeen > ${seen}`);
    };
    const numberAt = async ([row, column, width]) => Number((await screenText(page))[row - 1].slice(column - 1, column - 1 + width));
    for (const [from, code, says, leads] of KEYS) {
      const start = STARTS[from];
      const what = `${code} from ${from}`;
      await page.evaluate((file) => {
        window.localStorage.clear();
        if (file) window.localStorage.setItem('kalvor2/PARAM2.DAT', file);
        window.kalvor2.restart();
      }, start.file ?? null);
      await endSplash(page);
      for (const [startCode, startKey] of start.keys) await pressTaken(page, startCode, startKey);
      const viewer = from.startsWith('notes');
      if (viewer) await page.waitForFunction(() => window.kalvor2.screenText()[24].includes('righe'));
      // The key's name as the accessibility tree has it: exactly one button of that name.
      const selector = keyButton(code, { viewer });
      const [label, name, disabled] = await page.$eval(selector, (button) =>
        [button.textContent, button.getAttribute('aria-label'), button.getAttribute('aria-disabled')]);
      assert.ok(name.includes(says), `${what} is named "${name}"`);
      const named = await page.accessibleNodes(root, { role: 'button', name });
      assert.deepEqual(named.map((node) => node.text), [label], `${what}: one button named "${name}" in the accessibility tree`);
      assert.equal(disabled === 'true', Boolean(leads.unchanged) && /^Key[FN]$/.test(code), `${what}: unavailable only where it has no command`);
      const before = await screenText(page);
      if (leads.escape) {
        // The first tap only asks, and hands the panel nothing.
        await (await page.$(selector)).tap();
        await page.waitForFunction(() => /di nuovo/.test(window.kalvor2.shadowRoot.querySelector('.keys button[data-code="Escape"]').getAttribute('aria-label')));
        assert.equal(await page.evaluate(() => window.kalvor2.state()), 'panel', `${what}: one tap only asks`);
        await tap(selector);
        await harness.waitForState(page, 'ended');
        continue;
      }
      await tap(selector);
      await harness.waitForState(page, leads.state ?? 'panel');
      if (leads.value !== undefined) {
        const value = await numberAt(start.value);
        assert.equal(value, leads.value, `${what} takes ${start.start} to ${value}`);
        if (value !== start.start) assert.ok(name.includes(value > start.start ? 'aumenta' : 'diminuisce'), `${what} ("${name}") took ${start.start} to ${value}`);
      }
      if (leads.selected) {
        assert.equal(await page.evaluate(([row, column]) => window.kalvor2.cell(row, column).bg, [leads.selected, start.selectedColumn]), 3,
          `${what} selects row ${leads.selected}`);
      }
      if (leads.row) {
        const [row, shown] = leads.row;
        assert.match((await screenText(page))[row - 1], shown, `${what}: row ${row}`);
      }
      if (leads.unchanged) assert.deepEqual(await screenText(page), before, `${what} changes nothing`);
    }
    await page.close();
  });
});

describe(`the panel in ${KIND}: embedded`, () => {
  let folder;
  let embedded;
  // Another site's article with two panels, in a folder of its own away from the module, under
  // a style sheet that resets everything and has utility classes named as the panel's once were.
  const HOSTILE = `*, *::before, *::after { box-sizing: border-box; margin: 0; padding: 0; border: 0 none; }
html, body { background: #fff; color: #222; font: 20px/1.7 Georgia, serif; letter-spacing: 0.1em; }
canvas, img, svg, video { display: block; max-width: 100%; height: auto; }
button { all: unset; } div { display: flex; } p { color: #f0f; } [hidden] { display: block !important; }
.f0, .f1, .f7 { color: #f0f !important; } .b0, .b1, .b7 { background: #0f0 !important; }
.grid, .keys, .live, .frame { display: none !important; } .hidden { display: none; }
article { max-width: 760px; margin: 0 auto; padding: 16px; }`;
  const ARTICLE = `<!DOCTYPE html>
<html lang="it"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Un articolo con due pannelli</title><link rel="icon" href="data:,">
<link rel="stylesheet" href="hostile.css"><script type="module" src="../../app/kalvor2.js"></script></head>
<body><article><h1>Due bobine</h1><form><label>Nome <input id="name" autofocus></label></form>
<p class="f1 b1">La prima:</p><kalvor2-panel id="a" storage-key="prima"></kalvor2-panel>
<p class="hidden">La seconda:</p><kalvor2-panel id="b" storage-key="seconda"></kalvor2-panel>
</article></body></html>`;
  before(async () => {
    folder = fs.mkdtempSync(path.join(PAGE_DIR, '..', 'embedding-'));
    fs.cpSync(PAGE_DIR, path.join(folder, 'app'), { recursive: true });
    fs.mkdirSync(path.join(folder, 'blog', 'post'), { recursive: true });
    fs.writeFileSync(path.join(folder, 'blog', 'post', 'index.html'), ARTICLE);
    fs.writeFileSync(path.join(folder, 'blog', 'post', 'hostile.css'), HOSTILE);
    fs.writeFileSync(path.join(folder, 'app', 'embed.html'), `<!DOCTYPE html>
<html lang="it"><head><meta charset="utf-8"><title>Una pagina con il pannello</title>
<link rel="icon" href="icon.svg"><script type="module" src="kalvor2.js"></script></head>
<body style="background:#fff">
<form><label>Nome <input id="name"></label></form>
<kalvor2-panel id="panel" style="width:720px"></kalvor2-panel>
</body></html>`);
    // The whole page, from another site (localhost against 127.0.0.1), in a frame.
    const framed = `http://localhost:${new URL(server.origin).port}/index.html`;
    embedded = await harness.staticServer(folder, {
      '/frame.html': `<!DOCTYPE html><html lang="it"><head><meta charset="utf-8"><title>Riquadro</title><link rel="icon" href="data:,"></head>
<body><input id="q" autofocus><iframe id="f" src="${framed}" onload="this.dataset.loaded = 'yes'" style="width:800px;height:500px"></iframe></body></html>`,
    });
  });
  after(async () => {
    await embedded.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  const panelA = 'document.getElementById("a")';
  const panelB = 'document.getElementById("b")';

  async function article(width = 1000, scale = 1, touch = false) {
    const page = await harness.newPage(touch && KIND === 'firefox' ? await fingerBrowser() : browser);
    await page.setViewport({ width, height: 900, deviceScaleFactor: scale, isMobile: touch && KIND === 'chromium', hasTouch: touch && KIND === 'chromium' });
    await page.goto(`${embedded.origin}/blog/post/`);
    await page.evaluate(() => { window.localStorage.clear(); sessionStorage.setItem('kalvor2-hold-pauses', '1'); });
    await page.goto(`${embedded.origin}/blog/post/`);
    await harness.waitForState(page, 'pause', panelA);
    await harness.waitForState(page, 'pause', panelB);
    return page;
  }

  test('two panels in an article under a hostile style sheet: their own looks, files and notes, no focus taken', async () => {
    const page = await article();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'name', 'the page\'s autofocus keeps the focus');
    assert.equal(await page.evaluate(() => window.kalvor2), undefined);
    const host = await page.evaluate(() => ({
      background: getComputedStyle(document.body).backgroundColor,
      lightChildren: [...document.querySelectorAll('kalvor2-panel')].map((panel) => panel.children.length),
      classes: [...document.querySelectorAll('[class]')].map((element) => element.className),
    }));
    assert.equal(host.background, 'rgb(255, 255, 255)', 'the host page keeps its own background');
    assert.deepEqual(host.lightChildren, [0, 0], 'nothing of the panels in the page\'s own tree');
    assert.deepEqual(host.classes, ['f1 b1', 'hidden'], 'no class names of the panels\' in the page');
    for (const panel of [panelA, panelB]) {
      await assertScreen(page, 'splash', panel);
      const shown = await layoutOf(page, panel);
      assert.equal(shown.canvas.cssWidth, shown.grid.width, 'the canvas not squeezed by the page\'s reset');
      assert.equal(shown.canvas.width, Math.round(shown.grid.width * shown.scale));
      assert.ok(shown.grid.width >= 720 - COLUMNS && shown.grid.width <= 728, `the panel takes the article's width: ${shown.grid.width}`);
      assert.equal(shown.panel.height, shown.grid.height, 'as high as its grid');
    }
    await keepShot(page, 'embedding');
    // The first panel's colours despite the page's .b1 and .f1.
    await page.click('#a');
    await harness.waitForState(page, 'panel', panelA);
    await expectPalette(page, panelA);
    // Each saves its own file; a third, the page's own, stays untouched.
    await page.evaluate(`(() => {
      const [first, second] = [${panelA}, ${panelB}];
      first.press('NumpadAdd', '+', 0);
      first.press('KeyM', 'm', 0);
      second.press('ShiftLeft', 'Shift', 1);
      second.press('NumpadSubtract', '-', 0);
      second.press('KeyM', 'm', 0);
    })()`);
    const files = await page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((key) => [key, localStorage.getItem(key)])));
    assert.deepEqual(files, {
      'kalvor2/prima/PARAM.DAT': ' 300 \r\n 30 \r\n 301 \r\n 10 \r\n 10 \r\n',
      'kalvor2/seconda/PARAM.DAT': ' 300 \r\n 30 \r\n 299 \r\n 10 \r\n 10 \r\n',
    });
    await page.reload();
    await harness.waitForState(page, 'pause', panelA);
    await harness.waitForState(page, 'pause', panelB);
    await page.evaluate(`${panelA}.press('ShiftLeft', 'Shift', 1), ${panelB}.press('ShiftLeft', 'Shift', 1)`);
    await assertScreen(page, 'diameter_plus', panelA);
    assert.equal(await page.evaluate(`${panelB}.screenText()[10].slice(52, 58)`), ' 299.0');
    // The notes beside the module, not beside the article.
    await page.evaluate(`${panelA}.press('KeyH', 'h', 0)`);
    await page.waitForFunction(`${panelA}.screenText()[24].includes('righe')`);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('the custom element in a page of its own: keys into a form never reach it', async () => {
    const page = await harness.newPage(browser);
    await page.goto(`${embedded.origin}/app/embed.html`);
    await page.evaluate(() => { window.localStorage.clear(); sessionStorage.setItem('kalvor2-hold-pauses', '1'); });
    await page.goto(`${embedded.origin}/app/embed.html`);
    const panel = 'document.getElementById("panel")';
    await harness.waitForState(page, 'pause', panel);
    assert.equal(await page.evaluate(() => document.activeElement === document.getElementById('panel')), false, 'an embedded panel takes no focus by itself');
    await page.click('#panel');  // focuses it, and the tap ends the opening notice
    await harness.waitForState(page, 'panel', panel);
    await page.click('#name');
    await page.keyboard.type('ab+m');
    assert.equal(await page.$eval('#name', (input) => input.value), 'ab+m');
    await assertScreen(page, 'defaults', panel);
    assert.equal(await page.evaluate(() => window.localStorage.getItem('kalvor2/PARAM.DAT')), null, 'nothing saved');
    await page.click('#panel');
    await page.keyboard.press('NumpadAdd');
    await assertScreen(page, 'diameter_plus', panel);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('on a phone, the panel is laid out with its keys in the very moment of the key that changes them', async () => {
    // Measured in the task of the key itself: nothing may wait for a frame to come.
    const page = await article(390, 3, true);
    const measured = (change) => page.evaluate(`(() => {
      const panel = ${panelA};
      ${change};
      const bottom = (element) => element.getBoundingClientRect().bottom;
      const keys = [...panel.shadowRoot.querySelectorAll('.keys button')].filter((button) => button.getClientRects().length > 0);
      return { state: panel.state(), panel: bottom(panel), grid: bottom(panel.shadowRoot.querySelector('.grid')),
        keys: keys.length, lastKey: Math.max(...keys.map(bottom)), keysBox: bottom(panel.shadowRoot.querySelector('.keys')) };
    })()`);
    for (const [what, change, state, keys] of [
      ['the opening notice ended', "panel.press('ShiftLeft', 'Shift', 1)", 'panel', 16],
      ['the notes open', "panel.press('KeyH', 'h', 0)", 'viewer', 3],
      ['back from the notes', "panel.press('KeyQ', 'q', 0)", 'panel', 16],
      ['the second page', "panel.press('KeyP', 'p', 0)", 'panel', 16],
      ['the end', "panel.press('Escape', 'Escape', 0)", 'ended', 0],
      ['a new start', 'panel.restart()', 'pause', 16],
    ]) {
      const shown = await measured(change);
      assert.equal(shown.state, state, what);
      assert.equal(shown.keys, keys, `${what}: the keys shown`);
      const end = keys > 0 ? shown.keysBox : shown.grid;
      assert.ok(Math.abs(shown.panel - end) < 0.5 && (keys === 0 || shown.lastKey <= shown.panel),
        `${what}: the panel ends with what it shows: ${JSON.stringify(shown)}`);
      if (state === 'viewer') await page.waitForFunction(`${panelA}.screenText()[24].includes('righe')`);  // the notes arrived
    }
    await page.close();
  });

  test('a box that grows by small steps, as a window dragged wider, is followed to its end', async () => {
    const page = await harness.newPage(browser);
    await page.goto(`${embedded.origin}/app/embed.html`);
    const panel = 'document.getElementById("panel")';
    await harness.waitForState(page, 'pause', panel);
    for (let width = 600; width <= 720; width += 8) {
      await page.evaluate(`${panel}.style.width = '${width}px'`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    // The last step's frame may still be to come; the assertion says where the grid stayed.
    await page.waitForFunction(`${panel}.shadowRoot.querySelector('.grid').getBoundingClientRect().width > ${720 - COLUMNS}`, { timeout: 5000 })
      .catch(() => {});
    const grid = (await layoutOf(page, panel)).grid;
    assert.ok(grid.width > 720 - COLUMNS && grid.width <= 720, `the grid in a box of 720: ${grid.width}`);
    await page.close();
  });

  test('on a phone the panel follows its box down, its keys under it', async () => {
    const page = await article(390, 3, true);
    const shown = await layoutOf(page, panelA);
    const room = await page.$eval('article', (article) => article.clientWidth - 32);  // less its padding
    assert.ok(shown.scrollWidth <= 390, `no scrolling sideways: ${shown.scrollWidth}`);
    // The width, or the width left beside the page's scrollbar that a longer panel brings.
    assert.ok(shown.grid.width > room - 24 - COLUMNS / shown.scale && shown.grid.width <= room, `the grid takes the article's width: ${shown.grid.width} of ${room}`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual((await layoutOf(page, panelA)).grid, shown.grid, 'and stays so: the scrollbar does not come and go');
    assert.equal(shown.keys.length, 16);
    assert.ok(shown.panel.bottom >= Math.max(...shown.keys.map((key) => key.bottom)), 'the panel holds its keys');
    await keepShot(page, 'embedding-phone');
    await page.close();
  });

  test('the keyboard\'s focus shows as a ring of 3:1 or more on a light page and on a dark one', async () => {
    for (const [background, name] of [['#ffffff', 'light'], ['#000000', 'dark']]) {
      const page = await article();
      await page.evaluate((colour) => { document.body.style.setProperty('background', colour, 'important'); }, background);
      const box = await page.$eval('#a', (panel) => panel.getBoundingClientRect().toJSON());
      const before = await harness.screenshot(page);
      await page.evaluate(() => document.getElementById('name').focus());
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'a', 'Tab reaches the panel');
      const focused = await harness.screenshot(page);
      const luminance = ([r, g, b]) => {
        const linear = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
      };
      const contrast = (a, b) => {
        const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
        return (light + 0.05) / (dark + 0.05);
      };
      // Across the ring left of the panel's middle: how many pixels changed by 3:1 or more.
      const y = Math.round(box.top + box.height / 2);
      let changed = 0;
      for (let x = Math.round(box.left) - 8; x < Math.round(box.left); x += 1) {
        if (contrast(before.pixel(x, y), focused.pixel(x, y)) >= 3) changed += 1;
      }
      assert.ok(changed >= 2, `a ring of ${changed} pixels at 3:1 on the ${name} page`);
      if (name === 'light') await keepShot(page, 'embedding-focus');
      await page.close();
    }
  });

  test('the whole page in a frame of another site leaves the focus to the page around it', async () => {
    const page = await harness.newPage(browser);
    await page.goto(`${embedded.origin}/frame.html`);
    await page.waitForFunction(() => document.getElementById('f').dataset.loaded === 'yes');
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'q');
    await page.close();
  });
});

describe(`the panel in ${KIND}: crisp lines`, () => {
  // Row 1's rule and column 77's vertical line, followed pixel by pixel: neither may break.
  async function expectUnbrokenRules(page, scale) {
    const box = await page.$eval('kalvor2-panel >>> .grid', (grid) => grid.getBoundingClientRect().toJSON());
    const shot = await harness.screenshot(page);
    assert.equal(shot.width, 1000 * scale);
    const cell = (box.width * scale) / COLUMNS;  // device pixels
    const cellHeight = (box.height * scale) / ROWS;
    assert.equal(cell, Math.round(cell), 'whole-pixel cells');
    const left = Math.round(box.left * scale);
    const top = Math.round(box.top * scale);
    const same = (a, b) => a.every((value, i) => value === b[i]);
    // Row 1's rule, columns 2 to 29 ("────"): find its line in column 3, then follow it.
    const background = shot.pixel(left + 2 * cell + 1, top + 1);
    let y = top;
    while (y < top + cellHeight && same(shot.pixel(left + 2 * cell + 1, y), background)) y += 1;
    assert.ok(y < top + cellHeight, 'the rule is drawn');
    const line = shot.pixel(left + 2 * cell + 1, y);
    for (let x = left + cell; x < left + 29 * cell; x += 1) {
      assert.deepEqual(shot.pixel(x, y), line, `the rule at x ${x - left} (scale ${scale})`);
    }
    // Column 77's vertical line, from row 15's corner down to row 21's.
    const column = left + 76 * cell;
    const rowTop = (row) => top + (row - 1) * cellHeight;
    let x = column;
    const behind = shot.pixel(column + 1, rowTop(17) + 1);
    while (x < column + cell && same(shot.pixel(x, rowTop(17) + 1), behind)) x += 1;
    assert.ok(x < column + cell, 'the vertical line is drawn');
    const stroke = shot.pixel(x, rowTop(17) + 1);
    for (let yy = rowTop(16); yy < rowTop(21); yy += 1) {
      assert.deepEqual(shot.pixel(x, yy), stroke, `the vertical line at y ${yy - top} (scale ${scale})`);
    }
  }

  async function opened(scale) {
    const page = await harness.newPage(browser);
    await page.setViewport({ width: 1000, height: 640, deviceScaleFactor: scale });
    await page.goto(server.address);
    await page.evaluate(() => window.localStorage.clear());
    await harness.holdPauses(page);
    await harness.openPage(page, server.address);
    await endSplash(page);
    return page;
  }

  for (const scale of [1, 2]) {
    test(`no gap along a rule at device scale ${scale}`, async () => {
      const page = await opened(scale);
      await expectUnbrokenRules(page, scale);
      await page.close();
    });
  }

  test('moved to a screen of twice the scale, the grid is painted again at the new scale', async () => {
    const page = await opened(1);
    const before = await layoutOf(page);
    await page.evaluate(() => matchMedia('(resolution: 1dppx)').addEventListener('change', () => { window.scaleTold = true; }));
    await page.setViewport({ width: 1000, height: 640, deviceScaleFactor: 2 });
    await page.waitForFunction(() => window.devicePixelRatio === 2);
    // A real move to another screen paints the window anew. Chromium's emulated scale reaches
    // the page's media queries only at its next frame, and a page at rest asks for none: the
    // screenshot makes one, as the move would.
    await harness.screenshot(page);
    await page.waitForFunction(() => window.scaleTold === true, { timeout: 10000 });
    await page.waitForFunction(`window.kalvor2.shadowRoot.querySelector('canvas').width >= ${2 * before.canvas.width}`, { timeout: 10000 });
    const after = await layoutOf(page);
    assert.equal(after.canvas.width, Math.round(after.grid.width * 2), 'a device pixel for each pixel of the bitmap');
    await expectUnbrokenRules(page, 2);
    await assertScreen(page, 'defaults');
    await page.close();
  });
});

describe(`the panel in ${KIND}: failures`, () => {
  // The notice the page shows, its own or the panel's.
  const notice = async (page) => page.waitForFunction(() => {
    const shown = [document.getElementById('startup-notice'), window.kalvor2?.shadowRoot?.querySelector('.notice')]
      .find((element) => element && !element.hidden && element.textContent);
    return shown && { text: shown.textContent, box: shown.getBoundingClientRect().toJSON() };
  }, { timeout: 10000 }).then((handle) => handle.jsonValue());

  test('opened as a file, it says that it must be served', async () => {
    const page = await harness.newPage(browser);
    await page.goto(`file://${PAGE_DIR}/index.html`);
    assert.match((await notice(page)).text, /server web.*scripts\/web\.sh/);
    await page.close();
  });

  // A file of the page changed, gone, or its connection dropped unanswered, and what the
  // page must say of it.
  const FAULTS = [
    ['kalvor2.js', 'altered', /kalvor2\.js è stato rifiutato dal controllo d’integrità/],
    ['kalvor2.js', 'missing', /kalvor2\.js non è sul server \(404\)/],
    ['kalvor2.js', 'dropped', /kalvor2\.js non si è potuto scaricare: la rete non risponde/],
    ['kalvor2.wasm', 'altered', /kalvor2\.wasm è stato rifiutato dal controllo d’integrità/],
    ['kalvor2.wasm', 'missing', /kalvor2\.wasm non è sul server \(404\)/],
    ['kalvor2.wasm', 'dropped', /kalvor2\.wasm non si è potuto scaricare: la rete non risponde/],
  ];
  for (const [file, fault, expected] of FAULTS) {
    test(`${file} ${fault}: the page says so, in view`, async () => {
      const folder = harness.temporaryCopy(PAGE_DIR);
      const at = path.join(folder, file);
      if (fault === 'altered') {
        const bytes = fs.readFileSync(at);
        bytes[bytes.length - 2] ^= 0x20;
        fs.writeFileSync(at, bytes);
      } else if (fault === 'missing') {
        fs.rmSync(at);
      }
      const other = await harness.staticServer(folder, {}, { dropped: fault === 'dropped' ? [`/${file}`] : [] });
      try {
        const page = await harness.newPage(browser);
        await page.goto(other.address);
        const { text, box } = await notice(page);
        assert.match(text, expected);
        assert.ok(box.top >= 0 && box.bottom <= 800 && box.height > 0, 'the message is in view');
        // The browser reports the refusal itself (Firefox as an error of the page: the integrity
        // check, the type of a missing file's answer); nothing else may be left uncaught.
        const uncaught = page.problems.filter((problem) => problem.startsWith('uncaught') && !/integrity attribute|disallowed MIME type/.test(problem));
        assert.deepEqual(uncaught, []);
        await page.close();
      } finally {
        await other.close();
        fs.rmSync(folder, { recursive: true, force: true });
      }
    });
  }

  test('in a sandbox without its own origin, the page names the origin\'s rules, not an altered copy', async () => {
    // The sandbox of a frame without allow-same-origin, given to the page itself: an opaque
    // origin, from which the module is a cross-origin load the server never allowed.
    const other = await harness.staticServer(PAGE_DIR, {}, { headers: { '/index.html': { 'content-security-policy': 'sandbox allow-scripts' } } });
    try {
      const page = await harness.newPage(browser);
      await page.goto(other.address);
      assert.equal(await page.evaluate(() => self.origin), 'null');
      const { text } = await notice(page);
      assert.match(text, /regole d’origine \(CORS\).*sandbox senza allow-same-origin/);
      assert.doesNotMatch(text, /alterata/);
      await page.close();
    } finally {
      await other.close();
    }
  });

  test('an error after the load shows a notice with a restart, logged once', async () => {
    const page = await freshPage();
    await endSplash(page);
    await page.evaluate(() => {
      const panel = window.kalvor2;
      panel.exports = { ...panel.exports, kalvor_press: () => { throw new Error('guasto di prova'); } };
    });
    assert.equal(await harness.press(page, 'NumpadAdd', '+'), false);
    assert.equal(await harness.press(page, 'NumpadAdd', '+'), false);
    assert.match((await notice(page)).text, /si è fermato per un errore: guasto di prova/);
    assert.equal(page.problems.filter((problem) => problem.includes('guasto di prova')).length, 1, page.problems.join('\n'));
    assert.equal(await page.evaluate(() => window.kalvor2.state()), 'failed');
    await page.click('kalvor2-panel >>> .notice button');
    await harness.waitForState(page, 'pause');
    await assertScreen(page, 'splash');
    await page.close();
  });

  test('with JavaScript off, the message is in view', async () => {
    const off = await harness.launch(KIND, { javascript: false });
    try {
      const page = await off.newPage();
      await page.goto(server.address);
      const shot = await harness.screenshot(page);
      // The notice's red band across the top of the window.
      assert.deepEqual(shot.pixel(5, 5), [0xAA, 0, 0]);
      assert.deepEqual(shot.pixel(shot.width - 5, 5), [0xAA, 0, 0]);
    } finally {
      await off.close();
    }
  });
});

describe(`the panel in ${KIND}: a first visit`, () => {
  test('fetches each file once, compressed, and the worker keeps them without fetching them again', async () => {
    // A browser of its own: nothing in its cache.
    const own = await harness.projectServer(WEB_SERVER, PAGE_DIR);
    const first = await harness.launch(KIND);
    const page = await harness.newPage(first);
    try {
      await page.goto(own.address);
      await harness.waitForState(page, 'pause');
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
      const kept = await page.evaluate(async () => {
        const [name] = await caches.keys();
        return (await (await caches.open(name)).keys()).map((request) => new URL(request.url).pathname).sort();
      });
      assert.deepEqual(kept, ['/icon.svg', '/index.html', '/kalvor2.js', '/kalvor2.wasm', '/manifest.webmanifest', '/note.txt']);
      // What came down: a revalidation (304) brings no body.
      const fetched = own.requests().filter((request) => request.method === 'GET' && request.status === 200);
      const times = new Map();
      for (const request of fetched) times.set(request.path, (times.get(request.path) ?? 0) + 1);
      for (const [address, count] of times) assert.equal(count, 1, `${address} fetched ${count} times: ${JSON.stringify(fetched)}`);
      let bytes = 0;
      for (const name of ['/index.html', '/kalvor2.js', '/kalvor2.wasm']) {
        const request = fetched.find((r) => r.path === name);
        assert.ok(request, `${name} fetched: ${JSON.stringify(own.requests())}`);
        assert.equal(request.status, 200);
        const best = /\bbr\b/.test(request.offered) ? 'br' : 'gzip';
        assert.equal(request.encoding, best, `${name} sent as ${request.encoding}, offered ${request.offered}`);
        assert.equal(request.bytes, fs.statSync(path.join(PAGE_DIR, `${name}.${best === 'br' ? 'br' : 'gz'}`)).size);
        bytes += request.bytes;
      }
      const plain = ['index.html', 'kalvor2.js', 'kalvor2.wasm'].reduce((sum, name) => sum + fs.statSync(path.join(PAGE_DIR, name)).size, 0);
      assert.ok(bytes < plain / 2, `${bytes} bytes on the wire for ${plain} bytes of page`);
      console.log(`# a first visit in ${KIND}: ${bytes} bytes on the wire for the page (${plain} uncompressed), ${fetched.length} requests`);
      await assertScreen(page, 'splash');
    } finally {
      await first.close();
      await own.close();
    }
  });
});

describe(`the panel in ${KIND}: offline`, () => {
  test('after one visit, the page starts with the network off', async () => {
    const own = await harness.staticServer(PAGE_DIR);
    const page = await harness.newPage(browser);
    try {
      await page.goto(own.address);
      await page.evaluate(() => sessionStorage.setItem('kalvor2-hold-pauses', '1'));
      await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
      const manifest = await page.evaluate(() => fetch(document.querySelector('link[rel=manifest]').href).then((r) => r.json()));
      assert.ok(manifest.icons.length > 0 && manifest.start_url && manifest.display === 'standalone');
      if (KIND === 'chromium') {
        const client = await page.createCDPSession();
        assert.deepEqual((await client.send('Page.getInstallabilityErrors')).installabilityErrors, [], 'installable');
        await client.detach();
      }
      await own.close();
      await page.reload();
      await harness.waitForState(page, 'pause');
      await assertScreen(page, 'splash');
      assert.equal(await page.evaluate(async () => (await fetch('note.txt')).ok), true, 'the notes too');
    } finally {
      await page.close();
      await own.close();
    }
  });
});

describe(`the panel in ${KIND}: a new build`, () => {
  test('replaces the cached files once no page of the old one is open', async () => {
    const folder = harness.temporaryCopy(PAGE_DIR);
    const own = await harness.staticServer(folder);
    try {
      let page = await harness.newPage(browser);
      await page.goto(own.address);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
      const before = await page.evaluate(async () => [await caches.keys(), await (await fetch('note.txt')).text()]);
      assert.equal(before[0].length, 1);
      // What a new build changes: its notes, and with them the cache's name and the notes' hash
      // in the worker.
      const notes = path.join(folder, 'note.txt');
      const hash = () => `sha384-${crypto.createHash('sha384').update(fs.readFileSync(notes)).digest('base64')}`;
      const oldHash = hash();
      fs.appendFileSync(notes, 'UNA NUOVA VERSIONE\n');
      const worker = path.join(folder, 'sw.js');
      const source = fs.readFileSync(worker, 'utf8');
      assert.ok(source.includes(oldHash), 'the worker knows the notes by their hash');
      fs.writeFileSync(worker, source.replace(before[0][0], `${before[0][0]}0`).replace(oldHash, hash()));
      await page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        await registration.update();
        const installing = registration.installing ?? registration.waiting;
        if (installing && installing.state !== 'installed') {
          await new Promise((resolve) => installing.addEventListener('statechange', () => installing.state !== 'installing' && resolve()));
        }
      });
      assert.equal(await page.evaluate(async () => (await fetch('note.txt')).text()), before[1], 'the open page keeps its own build');
      await page.close();
      // The browser lets the old page's client go a moment after the page is closed, and a
      // page opened before that is the old worker's client again, which keeps the new worker
      // waiting for as long as it is open: so each look is from a page of its own, the one
      // before it closed.
      let replaced = false;
      for (let look = 0; look < 10 && !replaced; ++look) {
        page = await harness.newPage(browser);
        await page.goto(own.address);
        try {
          await page.waitForFunction(async () => (await caches.keys()).length === 1 && (await caches.keys())[0].endsWith('0'), { timeout: 2000, polling: 100 });
          replaced = true;
        } catch {
          await page.close();
        }
      }
      assert.ok(replaced, "the new build's cache took the old one's place");
      assert.match(await page.evaluate(async () => (await fetch('note.txt')).text()), /UNA NUOVA VERSIONE\n$/);
      await page.close();
    } finally {
      await own.close();
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe(`the panel in ${KIND}: its own timers`, () => {
  test('the confirmation ends by itself and the notice goes', async () => {
    const page = await freshPage({ held: false });
    await endSplash(page);
    await pressTaken(page, 'KeyM', 'm');
    await harness.waitForState(page, 'pause');
    assert.equal((await screenText(page))[20].slice(29, 50), ' *** MEMORIZZATO *** ');
    assert.match(await page.evaluate(() => window.kalvor2.announcement()), /^MEMORIZZATO\./);
    await harness.waitForState(page, 'panel');  // about a second later
    await assertScreen(page, 'defaults');
    await page.close();
  });
});
