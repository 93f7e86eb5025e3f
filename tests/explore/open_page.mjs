// Opens a page that gradix explore wrote, where a user would find it (the
// curves.html of the release package, unpacked), in headless chromium:
//
//   node open_page.mjs PAGE EXPRESSIONS
//
// EXPRESSIONS is the expression list as its reader writes it into the build
// tree (expressions.json).
//
// The page must open from the file as it is: no error, no request for
// anything beside it, its curves checked against the module's results it
// carries, and every curve of the expression list named on it.
// Chromium is the one named by $GRADIX_CHROMIUM, else the first on PATH.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchOptions, playwright } from './browser.mjs';

const { chromium } = await playwright('open_page');

if (process.argv.length !== 4) {
  console.error('usage: node open_page.mjs PAGE EXPRESSIONS');
  process.exit(2);
}
const [page, expressionsFile] = process.argv.slice(2).map((p) => path.resolve(p));
const curves = JSON.parse(fs.readFileSync(expressionsFile, 'utf8')).expressions.map((e) => e.curve);

const failures = [];
const browser = await chromium.launch(launchOptions('open_page'));
try {
  const tab = await browser.newPage({ reducedMotion: 'reduce' });
  const url = pathToFileURL(page).href;
  tab.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning')
      failures.push(`console ${message.type()}: ${message.text()}`);
  });
  tab.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
  tab.on('request', (request) => {
    if (request.url() !== url) failures.push(`the page asked for ${request.url()}`);
  });
  const response = await tab.goto(url);
  if (!response?.ok()) failures.push(`${url} did not open`);
  // The page compiles its curves and checks them before it shows them.
  await tab.waitForFunction(() => !document.getElementById('explorer').hidden ||
    !document.getElementById('failure').hidden);
  const failure = await tab.locator('#failure').textContent();
  if (await tab.locator('#failure').isVisible()) failures.push(`the page shows no curves: ${failure}`);
  const shown = await tab.evaluate(() => document.body.innerText);
  const missing = curves.filter((curve) => !shown.includes(curve));
  if (curves.length !== 28 || missing.length > 0)
    failures.push(`the page does not name every curve: missing ${missing.join(', ') || `(${curves.length} in the list)`}`);
} finally {
  await browser.close();
}
if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log(`${page}: opened, ${curves.length} curves named`);
