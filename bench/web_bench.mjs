// The web page's figures in headless Chromium and Firefox ESR: the size of kalvor2.wasm (as
// served and with brotli) and of the page, the time from the start of the page's load to the
// splash in the grid, the time from a key press to the grid painted, and the time from a change
// of the viewport to the next frame, with the grid fitted to it and, for comparison, the same
// grid left as it is.
//
//   node bench/web_bench.mjs <page folder>      (scripts/bench.sh builds the page and runs it)

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import * as harness from '../tests/browser/harness.mjs';

const LOADS = 20;
const KEYS = 1000;
const RESIZES = 40;

const folder = path.resolve(process.argv[2] ?? 'build/web');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(p * values.length))];

const wasm = fs.readFileSync(path.join(folder, 'kalvor2.wasm'));
const brotli = zlib.brotliCompressSync(wasm, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const pageBytes = ['index.html', 'kalvor2.js', 'kalvor2.css', 'kalvor2.wasm']
  .reduce((sum, name) => sum + fs.statSync(path.join(folder, name)).size, 0);
console.log(`kalvor2.wasm                 ${wasm.length.toLocaleString('en')} bytes, ${brotli.toLocaleString('en')} with brotli`);
console.log(`page (html, js, css, wasm)   ${pageBytes.toLocaleString('en')} bytes`);

// Alternately + and - on the keypad: each key changes the diameter, recomputes every result
// and paints the cells that changed.
async function keyTimes(page) {
  return page.evaluate((count) => {
    const times = [];
    for (let i = 0; i < count; i += 1) {
      const start = performance.now();
      if (i % 2 === 0) window.kalvor2.press('NumpadAdd', '+', 0);
      else window.kalvor2.press('NumpadSubtract', '-', 0);
      times.push(performance.now() - start);
    }
    return times;
  }, KEYS);
}

// The page in a frame of a page of its own, whose width changes back and forth between two
// `widths` (CSS pixels): from the change to the end of the next frame (style, layout, the fit,
// the paint). Between 960 and 1280 the cells change size and every cell is painted again;
// between 1280 and 1290 they keep it and the grid only moves.
const HOST = '<!DOCTYPE html><html lang="it"><head><meta charset="utf-8"><link rel="icon" href="icon.svg"><title>resize</title></head>' +
  '<body style="margin:0"><iframe id="f" src="index.html" style="border:0;width:1280px;height:720px"></iframe></body></html>';

async function resizeTimes(page, fitted, widths) {
  await page.goto(`${server.origin}/resize.html`);
  await page.waitForFunction(() => {
    const inner = document.getElementById('f').contentWindow;
    return inner.kalvor2 && typeof inner.kalvor2.state === 'function' && inner.kalvor2.state() === 'pause';
  }, { timeout: 10000 });
  return page.evaluate(async (count, fit, sizes) => {
    const frame = document.getElementById('f');
    const inner = frame.contentWindow;
    inner.kalvor2.press('ShiftLeft', 'Shift', 1);
    if (!fit) inner.kalvor2.resizer.disconnect();
    const nextFrame = () => new Promise((resolve) => inner.requestAnimationFrame(() => inner.setTimeout(resolve, 0)));
    await nextFrame();
    const times = [];
    for (let i = 0; i < count; i += 1) {
      const start = performance.now();
      frame.style.width = `${sizes[i % 2]}px`;
      await nextFrame();
      times.push(performance.now() - start);
      await nextFrame();
    }
    return times;
  }, RESIZES, fitted, widths);
}

const server = await harness.staticServer(folder, { '/resize.html': HOST });
try {
  for (const kind of ['chromium', 'firefox']) {
    const browser = await harness.launch(kind);
    try {
      const page = await harness.newPage(browser);
      const splash = [];
      for (let i = 0; i < LOADS; i += 1) {
        await harness.openPage(page, `${server.address}?load=${i}`);
        await harness.waitForState(page, 'pause');
        splash.push(await page.evaluate(() => window.kalvor2.timings.splash));
      }
      await harness.press(page, 'ShiftLeft', 'Shift', 1);
      await harness.waitForState(page, 'panel');
      const keys = await keyTimes(page);
      const fitted = await resizeTimes(page, true, [960, 1280]);
      const unfitted = await resizeTimes(page, false, [960, 1280]);
      const nudged = await resizeTimes(page, true, [1290, 1280]);
      const us = (ms) => `${Math.round(ms * 1000)} us`;
      console.log(`${kind} ${await browser.version()}, headless, page on 127.0.0.1`);
      console.log(`  load to splash             first ${splash[0].toFixed(1)} ms, median of ${LOADS} ${median(splash).toFixed(1)} ms`);
      const mean = keys.reduce((sum, time) => sum + time, 0) / keys.length;
      console.log(`  key to grid                median ${us(median(keys))}, 90th ${us(percentile(keys, 0.9))}, max ${us(Math.max(...keys))},` +
                  ` mean ${us(mean)} over ${KEYS} keys`);
      console.log(`  viewport change to frame   fitted: median ${median(fitted).toFixed(1)} ms, 90th ${percentile(fitted, 0.9).toFixed(1)} ms;` +
                  ` the same grid unfitted: median ${median(unfitted).toFixed(1)} ms, 90th ${percentile(unfitted, 0.9).toFixed(1)} ms` +
                  ` (ratio ${(median(fitted) / median(unfitted)).toFixed(2)}) over ${RESIZES} changes`);
      console.log(`  a 10 px change, same cells median ${median(nudged).toFixed(1)} ms, 90th ${percentile(nudged, 0.9).toFixed(1)} ms` +
                  ` (ratio ${(median(nudged) / median(unfitted)).toFixed(2)} to the unfitted grid)`);
      await page.close();
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
}
