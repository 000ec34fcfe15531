// The README's picture, docs/panel.svg, as the browsers of its readers draw it: headless
// Chromium and headless Firefox, through the page tests' own driver. In both, every character
// of every text must be drawn, blanks included, with its start exactly at the left edge of its
// cell of the 10 x 20 pixel grid and its glyph within the cell; the picture must be the
// 80 x 25 cells' size.

import path from 'node:path';
import { parseArgs } from 'node:util';
import * as harness from './harness.mjs';

// What the browser measures: for each text, its characters against the cells its x list names.
// It runs in the page, where it is sent as its source text.
function measureCells() {
  const root = document.documentElement;
  const box = root.getBoundingClientRect();
  const problems = [];
  let glyphs = 0, blanks = 0;
  const texts = [...document.querySelectorAll('text')];
  for (const text of texts) {
    const cells = text.getAttribute('x').trim().split(/ +/).map(Number);
    const baseline = Number(text.getAttribute('y'));
    const content = text.textContent;
    const drawn = text.getNumberOfChars();
    if (drawn !== cells.length || content.length !== cells.length) {
      problems.push(`${JSON.stringify(content)}: ${drawn} characters drawn, ${content.length} in the text, ` +
                    `${cells.length} cells`);
      continue;
    }
    for (let i = 0; i < drawn; i++) {
      const start = text.getStartPositionOfChar(i);
      if (Math.abs(start.x - cells[i]) > 0.01 || Math.abs(start.y - baseline) > 0.01) {
        problems.push(`${JSON.stringify(content[i])} of ${JSON.stringify(content)} starts at ` +
                      `(${start.x}, ${start.y}), its cell at (${cells[i]}, ${baseline})`);
      }
      if (content[i] === ' ') { blanks++; continue; }
      glyphs++;
      const extent = text.getExtentOfChar(i);
      if (extent.x < cells[i] - 0.5 || extent.x + extent.width > cells[i] + 10.5) {
        problems.push(`${JSON.stringify(content[i])} of ${JSON.stringify(content)} spans ` +
                      `${extent.x}..${extent.x + extent.width}, its cell ${cells[i]}..${cells[i] + 10}`);
      }
    }
  }
  return {width: box.width, height: box.height, texts: texts.length, glyphs, blanks, problems};
}

function check(browser, result) {
  const failures = [...result.problems];
  if (result.width !== 800 || result.height !== 500) {
    failures.push(`the picture is ${result.width} x ${result.height} pixels, not 800 x 500`);
  }
  if (result.texts === 0 || result.glyphs < 300 || result.blanks === 0) {
    failures.push(`too little text to judge: ${JSON.stringify(result)}`);
  }
  for (const failure of failures.slice(0, 20)) console.log(`panel_svg: ${browser}: ${failure}`);
  console.log(`panel_svg: ${browser}: ${result.texts} texts, ${result.glyphs} glyphs and ${result.blanks} ` +
              `blanks at their cells: ${failures.length ? 'FAILED' : 'ok'}`);
  return failures.length === 0;
}

async function measure(kind, address) {
  const browser = await harness.launch(kind);
  try {
    const page = await browser.newPage();
    await page.goto(address);
    return await page.evaluate(measureCells);
  } finally {
    await browser.close();
  }
}

const { values: options } = parseArgs({
  options: { svg: { type: 'string' }, browser: { type: 'string', default: 'both' } },
});
const svg = path.resolve(options.svg);
const kinds = options.browser === 'both' ? ['chromium', 'firefox'] : [options.browser];
const server = await harness.staticServer(path.dirname(svg));
let passed = true;
try {
  for (const kind of kinds) {
    if (!check(kind, await measure(kind, `${server.origin}/${path.basename(svg)}`))) passed = false;
  }
} finally {
  await server.close();
}
process.exit(passed ? 0 : 1);
