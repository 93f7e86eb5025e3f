// Drives the page that gradix explore writes in a real browser, headless
// chromium, and checks it against the same build's gradix eval:
//
//   node explore_check.mjs WORK_DIR SCREENSHOT EXPRESSIONS -- GRADIX...
//
// EXPRESSIONS is the expression list as its reader writes it into the build
// tree (expressions.json).
//
// GRADIX is the command that starts the tool: the program, or for the
// Windows build the emulator list followed by gradix.exe. Chromium is the one
// named by $GRADIX_CHROMIUM, else the first chromium on PATH. WORK_DIR is made
// afresh; the page and the browser's profile go there, the screenshot to
// SCREENSHOT.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

import { launchOptions } from './browser.mjs';

const separator = process.argv.indexOf('--');
if (separator !== 5 || separator + 1 >= process.argv.length) {
  console.error('usage: node explore_check.mjs WORK_DIR SCREENSHOT EXPRESSIONS -- GRADIX...');
  process.exit(2);
}
const [work, screenshot, expressionsFile] = process.argv.slice(2, 5).map((p) => path.resolve(p));
const gradix = process.argv.slice(separator + 1);
gradix[gradix.length - 1] = path.resolve(gradix[gradix.length - 1]);
const windows = gradix.at(-1).endsWith('.exe');

const failures = [];
function check(name, condition, detail) {
  if (!condition) failures.push(`${name}: ${detail}`);
  return condition;
}

// Arguments and paths go to the tool as UTF-8, whatever the caller's locale.
// How the page file is written (whole or not at all, checked before any work)
// is the tool check's, with every other command that writes a file.
function run(args, options = {}) {
  const result = spawnSync(gradix[0], [...gradix.slice(1), ...args], {
    cwd: options.cwd ?? work,
    input: options.input ?? '',
    encoding: 'utf8',
    maxBuffer: 64 << 20,
    env: { ...process.env, LC_ALL: 'C.UTF-8' },
  });
  if (result.error) throw result.error;
  // A Windows program's text output ends its lines in \r\n.
  const lines = (text) => text.replace(/\r\n/g, '\n');
  return { status: result.status, stdout: lines(result.stdout), stderr: lines(result.stderr) };
}
const said = (args, r) => `gradix ${args.join(' ')} gave status ${r.status}, stdout ${JSON.stringify(r.stdout)}, ` +
  `stderr ${JSON.stringify(r.stderr)}`;

// ---- What the page must show, written here or read from the project's own
// lists, never from the page's code.
const expressionList = JSON.parse(fs.readFileSync(expressionsFile, 'utf8'));
const curveNames = expressionList.expressions.map((e) => ({ curve: e.curve, back: e.shape === 'Overshoot' }));
const listedFormulas = new Map(expressionList.expressions.map((e) => [e.curve, e.formula]));
// The times: i / 480 for i = -120 to 600, each the single nearest; a double
// quotient rounded to single is that single, a double carrying more than
// twice the bits of a single.
const STEPS = 480;
const FIRST = -120;
const LAST = 600;
const expectedTime = (i) => Math.fround(i / STEPS);
// The overshoots: the singles nearest 0, 0.1, ..., 4 and the usual 1.70158,
// by their shortest decimals.
const expectedOvershoots = [];
for (let k = 0; k <= 40; ++k) {
  if (k === 18) expectedOvershoots.push('1.70158');
  expectedOvershoots.push(k % 10 === 0 ? String(k / 10) : `${Math.floor(k / 10)}.${k % 10}`);
}

const scratch = new DataView(new ArrayBuffer(4));
const bitsOfSingle = (value) => (scratch.setFloat32(0, value), scratch.getUint32(0));
const hex = (bits) => '0x' + bits.toString(16).padStart(8, '0');

// ---- The page, written once into a folder of its own.
fs.rmSync(work, { recursive: true, force: true });
const pageFolder = path.join(work, 'page');
fs.mkdirSync(pageFolder, { recursive: true });
const pageFile = path.join(pageFolder, 'explore.html');
fs.writeFileSync(pageFile, 'an older page\n');
const written = run(['explore', '--out', 'explore.html'], { cwd: pageFolder });
if (!check('explore writes the page', written.status === 0 && written.stderr === '' &&
  fs.readdirSync(pageFolder).join() === 'explore.html', said(['explore', '--out', 'explore.html'], written) +
  `, the folder holds ${fs.readdirSync(pageFolder)}`)) {
  console.error(failures.join('\n'));
  process.exit(1);
}
// A folder named in other scripts, on both builds.
{
  const folder = 'Z\u00fcrich \u6771\u4eac \u221e';
  fs.mkdirSync(path.join(work, folder));
  const args = ['explore', '--out', `${folder}/\u00e9t\u00e9.html`];
  const r = run(args);
  check('a page named in other scripts', r.status === 0 && r.stdout.includes(`${folder}/\u00e9t\u00e9.html`) &&
    fs.readdirSync(path.join(work, folder)).join() === '\u00e9t\u00e9.html', said(args, r) +
    `, the folder holds ${fs.readdirSync(path.join(work, folder))}`);
}
const html = fs.readFileSync(pageFile, 'utf8');
console.log(`explore_check: the page is ${html.length} characters (${fs.statSync(pageFile).size} bytes)`);

// ---- Every embedded result is the module's, as this build's gradix eval
// --batch gives it. Read here with a reader of this test's own.
const embedded = JSON.parse(html.match(/<script type="application\/json" id="gradix-data">(.*?)<\/script>/s)[1]);
function readSeries(series) {
  return series.split(' ').map((token) => {
    const [decimal, bits] = token.split(':');
    return { decimal, bits: bits === undefined ? bitsOfSingle(Number(decimal)) : parseInt(bits, 16) };
  });
}
const times = readSeries(embedded.times);
check('the embedded times', times.length === LAST - FIRST + 1 &&
  times.every((t, i) => t.bits === bitsOfSingle(expectedTime(FIRST + i))),
  `got ${times.length} times from ${times[0]?.decimal} to ${times.at(-1)?.decimal}`);
const overshoots = readSeries(embedded.overshoots);
check('the embedded overshoots', overshoots.map((o) => o.decimal).join() === expectedOvershoots.join(),
  `got ${overshoots.map((o) => o.decimal)}`);
{
  const lines = [];
  const got = [];
  check('the embedded curves', embedded.curves.map((c) => c.curve).join() === curveNames.map((c) => c.curve).join(),
    `got ${embedded.curves.map((c) => c.curve)}`);
  for (const curve of embedded.curves) {
    const seriesList = Array.isArray(curve.results) ? curve.results : [curve.results];
    seriesList.forEach((series, o) => {
      const results = readSeries(series);
      check(`${curve.curve} has a result at every time`, results.length === times.length, `${results.length} results`);
      results.forEach((result, i) => {
        lines.push(`${curve.curve} ${hex(times[i].bits)}` + (Array.isArray(curve.results) ? ` ${hex(overshoots[o].bits)}` : ''));
        got.push(hex(result.bits));
      });
    });
  }
  const batch = run(['eval', '--batch'], { input: lines.join('\n') + '\n' });
  const want = batch.stdout.split('\n');
  const wrong = got.map((bits, k) => [bits, k]).filter(([bits, k]) => bits !== want[k]);
  check('every embedded result is the module\'s', batch.status === 0 && wrong.length === 0,
    `status ${batch.status}; ${wrong.length} of ${got.length} differ, first ` +
    (wrong.length ? `${lines[wrong[0][1]]}: page ${wrong[0][0]}, eval ${want[wrong[0][1]]}` : 'none'));
}
// The embedded results of a curve, at the overshoot of index o for a Back
// curve, as { decimal, bits, value }; checked against gradix eval above.
const valueOfBits = (bits) => (scratch.setUint32(0, bits), scratch.getFloat32(0));
function embeddedSeries(curve, o) {
  const entry = embedded.curves.find((c) => c.curve === curve);
  return readSeries(Array.isArray(entry.results) ? entry.results[o] : entry.results)
    .map((r) => ({ ...r, value: valueOfBits(r.bits) }));
}
const overshootIndex = (decimal) => overshoots.findIndex((o) => o.decimal === decimal);

// The grid's rows, a family each, In | Out | InOut, and Linear alone.
const FAMILIES = ['Quad', 'Cubic', 'Quart', 'Quint', 'Sine', 'Exp', 'Circ', 'Back', 'Bounce'];
const GRID_ROWS = [...FAMILIES.map((f) => [`In${f}`, `Out${f}`, `InOut${f}`]), ['Linear']];
// The sizes the page must serve, with a phone's touch.
const SIZES = [[1920, 1080], [1280, 800], [768, 1024], [390, 844]];
const WIDE = 992; // from this width the chosen curve stands beside the grid

// Contrast of two CSS colours rgb(...)/rgba(...), by the WCAG formula.
function luminance(color) {
  const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map(Number).map((c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

// ---- The page in the browser.
const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
  ...launchOptions('explore_check'),
  viewport: { width: 1280, height: 1000 },
  reducedMotion: 'reduce',
  acceptDownloads: true,
  permissions: ['clipboard-read', 'clipboard-write'],
});
const pageUrl = pathToFileURL(pageFile).href;
function watch(page, label) {
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning')
      failures.push(`${label}: console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => failures.push(`${label}: page error: ${error.message}`));
  page.on('request', (request) => {
    // The CSV export hands the browser a blob of the page's own making.
    if (request.url() !== pageUrl && !request.url().startsWith('blob:'))
      failures.push(`${label}: the page asked for ${request.url()}`);
  });
}

try {
  const page = context.pages()[0] ?? await context.newPage();
  watch(page, 'page');
  await page.goto(pageUrl);
  const text = (selector) => page.locator(selector).textContent();
  // A page loaded afresh, not the same page at another address.
  const fresh = async (hash = '') => {
    await page.goto('about:blank');
    await page.goto(pageUrl + hash);
  };

  check('the page names its curves by their count', (await text('h1')) === `Gradix: the ${curveNames.length} curves`,
    `the heading is '${await text('h1')}'`);

  // The grid: one panel a curve, a family a row, each drawn through its 481
  // results from 0 to 1 and showing its position.
  const cells = await page.locator('#grid .cell').evaluateAll((nodes) => nodes.map((node) => {
    const box = node.getBoundingClientRect();
    return {
      curve: node.dataset.curve,
      position: node.querySelector('.position')?.textContent,
      top: Math.round(box.top),
      left: Math.round(box.left),
      tabIndex: node.tabIndex,
      points: (node.querySelector('path.curve')?.getAttribute('d') ?? '').match(/[ML]/g)?.length ?? 0,
    };
  }));
  check('the grid has every curve', cells.map((c) => c.curve).sort().join() === curveNames.map((c) => c.curve).sort().join(),
    `got ${cells.map((c) => c.curve)}`);
  const undrawn = cells.filter((c) => c.points !== STEPS + 1);
  check('every curve is drawn', cells.length === curveNames.length && undrawn.length === 0,
    `${cells.length} panels; not drawn through ${STEPS + 1} points: ${undrawn.map((c) => `${c.curve} (${c.points})`)}`);
  const cellOf = new Map(cells.map((c) => [c.curve, c]));
  GRID_ROWS.forEach((row, r) => {
    const placed = row.map((name) => cellOf.get(name));
    check(`the grid's row of ${row.join(', ')}`, placed.every(Boolean) &&
      placed.every((c) => c.top === placed[0].top) && placed.every((c, k) => k === 0 || c.left > placed[k - 1].left) &&
      (r === 0 || placed[0].top > cellOf.get(GRID_ROWS[r - 1][0]).top),
      `placed at ${placed.map((c) => c && `${c.curve} (${c.left}, ${c.top})`)}`);
  });
  const misnumbered = curveNames.map((c, position) => [c.curve, position])
    .filter(([curve, position]) => cellOf.get(curve)?.position !== String(position));
  check('each cell shows its position', misnumbered.length === 0, `wrong: ${misnumbered.map(([c]) => c)}`);
  check('the grid is one stop of the Tab key', cells.filter((c) => c.tabIndex === 0).length === 1,
    `${cells.filter((c) => c.tabIndex === 0).length} cells take the Tab key`);

  // The readout at the time the keys lead to is what gradix eval prints for
  // that time, and the time is the one the keys lead to.
  async function readout(label, curve, index) {
    const time = await text('#readout-time');
    const result = await text('#readout-result');
    const bits = await text('#readout-bits');
    const shown = await text('#readout-output');
    const overshoot = curveNames.find((c) => c.curve === curve).back ? [await overshootShown()] : [];
    const args = ['eval', curve, time, ...overshoot];
    const r = run(args);
    check(`${label}: the readout of ${curve} at ${time}`, r.status === 0 && r.stdout === `${result} ${bits}\n` &&
      shown === `${result} ${bits}`, `the page shows ${result} ${bits} (${shown}); ${said(args, r)}`);
    if (index !== undefined)
      check(`${label}: the time of the readout`, bitsOfSingle(Number(time)) === bitsOfSingle(expectedTime(index)) &&
        time === times[index - FIRST].decimal, `got ${time}, expected ${index}/${STEPS}`);
    return { time, result, bits };
  }
  const overshootShown = async () => (await text('#overshoot-value')).replace(/^s = /, '');
  async function choose(curve, target = page) {
    await target.locator(`#grid .cell[data-curve="${curve}"]`).click();
    const shown = await target.locator('#chosen-name').textContent();
    check(`choosing ${curve}`, shown === `${curve}(`, `the page shows ${shown}`);
    const formula = await target.locator('#formula').textContent();
    check(`the formula of ${curve}`, formula === listedFormulas.get(curve),
      `the page shows '${formula}', the expression list '${listedFormulas.get(curve)}'`);
    const title = await target.title();
    check(`the page's title names ${curve}`, title.startsWith(`${curve}(`) && title.includes('Gradix'), `it is '${title}'`);
    const address = new URL(target.url()).hash;
    check(`the address keeps ${curve}`, address.toLowerCase() === `#${curve.toLowerCase()}`, `it is ${address}`);
  }
  const plot = page.locator('#plot');
  async function keys(...presses) {
    await plot.focus();
    for (const key of presses) await plot.press(key);
  }
  async function view(which) {
    await page.locator(`input[name="view"][value="${which}"]`).check();
  }

  // Curves from each family, where the builds may differ (the C runtime's
  // cos and pow), where the times pass a branch, and beyond 0..1 where the
  // square root of a negative number is NaN.
  await choose('InSine');
  await keys('Home');
  await readout('Home', 'InSine', 0);
  await keys('ArrowRight', 'ArrowRight', 'ArrowRight');
  await readout('three steps', 'InSine', 3);
  await keys('PageUp');
  await readout('ten more', 'InSine', 13);
  await keys('End', 'ArrowLeft');
  await readout('End and back', 'InSine', STEPS - 1);
  await choose('InOutExp');
  await keys('Home', 'PageUp', 'PageUp', 'ArrowUp');
  await readout('after a choice', 'InOutExp', 21);
  await choose('InCirc');
  await view('wide');
  await keys('End');
  await readout('wide view, End', 'InCirc', LAST);
  await keys('Home');
  await readout('wide view, Home', 'InCirc', FIRST);
  const bounceShape = page.locator('#bounce-shape');
  check('R is told only where a formula uses it', !(await bounceShape.isVisible()), 'InCirc shows it');
  await choose('OutBounce');
  check('the bounce R beside its formula', (await bounceShape.isVisible()) &&
    (await bounceShape.textContent()).startsWith('R is the bounce, four parabolas of factor 7.5625'),
    `shows '${await bounceShape.textContent()}'`);
  await keys('Home');
  for (let k = 0; k < 24; ++k) await plot.press('PageUp');
  await readout('wide view, 240 steps', 'OutBounce', FIRST + 240);
  await view('unit');
  await readout('back to 0 to 1, the time kept', 'OutBounce', FIRST + 240);

  // The pointer reads off too.
  const box = await plot.boundingBox();
  await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2);
  const pointed = await readout('pointer', 'OutBounce');
  check('the pointer moves the readout', pointed.time !== times[240].decimal, `still at ${pointed.time}`);

  // The overshoot slider snaps to the embedded overshoots and changes the
  // Back curve shown, large and in the grid.
  const slider = page.locator('#overshoot');
  check('a curve without overshoot has no slider', await slider.isDisabled(), 'the slider is live');
  const sliderName = await slider.evaluate((node) => node.labels?.[0]?.textContent.trim());
  check('the slider is named', sliderName === 'Overshoot', `its label is '${sliderName}'`);
  await choose('InBack');
  check('a Back curve has the slider', !(await slider.isDisabled()), 'the slider is disabled');
  const curveD = () => page.locator('#plot path.curve').getAttribute('d');
  const cellD = () => page.locator('#grid .cell[data-curve="InBack"] path.curve').getAttribute('d');
  check('the usual overshoot first', (await overshootShown()) === '1.70158', `got ${await overshootShown()}`);
  await keys('Home', 'PageUp', 'PageUp', 'PageUp', 'PageUp', 'PageUp');
  await readout('InBack at the usual overshoot', 'InBack', 50);
  const before = { large: await curveD(), cell: await cellD() };
  for (const [press, expected] of [['ArrowRight', '1.8'], ['ArrowLeft', '1.70158'], ['ArrowLeft', '1.7'],
    ['End', '4'], ['Home', '0'], ['ArrowRight', '0.1']]) {
    await slider.press(press);
    const value = await overshootShown();
    check(`the slider after ${press}`, value === expected, `shows ${value}, expected ${expected}`);
    await readout(`InBack at overshoot ${value}`, 'InBack', 50);
  }
  const after = { large: await curveD(), cell: await cellD() };
  check('the slider changes the Back curve shown', before.large !== after.large && before.cell !== after.cell,
    'the curve drawn stayed the same');
  await choose('InOutBack');
  await keys('Home', 'End');
  await readout('the overshoot kept for the next Back curve', 'InOutBack', STEPS);

  // ---- The scale: the extremes of what is drawn, 0, 0.5 and 1, and a
  // curve's peak or dip where it leaves 0..1, each read back against the
  // embedded results (which are the module's, above) and gradix eval. The
  // first two are the ones a user hunted for: OutBack at overshoot 4 dips to
  // -2.515625 in the wide view, and InExp rises to 5.656854.
  async function setOvershoot(decimal) {
    const target = overshootIndex(decimal);
    await slider.evaluate((node, value) => {
      node.value = String(value);
      node.dispatchEvent(new Event('input', { bubbles: true }));
    }, target);
  }
  const SCALES = [
    // curve, view, overshoot, the dip and the peak a user reads (or null)
    ['OutBack', 'wide', '4', '-2.515625'],
    ['InExp', 'wide', null, undefined, '5.656854'],
    ['OutBack', 'unit', '1.70158'],
    ['InBack', 'unit', '1.70158'],
    ['InOutBack', 'wide', '2'],
    ['OutBounce', 'unit', null],
    ['InCirc', 'wide', null],
  ];
  for (const [curve, which, overshoot, dipShown, peakShown] of SCALES) {
    await choose(curve);
    await view(which);
    if (overshoot) await setOvershoot(overshoot);
    const series = embeddedSeries(curve, overshoot ? overshootIndex(overshoot) : 0);
    const [from, to] = which === 'wide' ? [0, LAST - FIRST] : [-FIRST, STEPS - FIRST];
    let low = -1;
    let high = -1;
    for (let i = from; i <= to; ++i) {
      if (!Number.isFinite(series[i].value)) continue;
      if (low < 0 || series[i].value < series[low].value) low = i;
      if (high < 0 || series[i].value > series[high].value) high = i;
    }
    const label = `the scale of ${curve} (${which}${overshoot ? `, s = ${overshoot}` : ''})`;
    const scale = await page.locator('#plot .scale-label').allTextContents();
    for (const level of ['0', '0.5', '1'])
      check(`${label} shows ${level}`, scale.includes(level), `it shows ${scale}`);
    // (The page leaves out a label that would crowd another; the extremes
    // of these cases stand well apart from 0 and 1.)
    const ends = [series[low].decimal, series[high].decimal];
    check(`${label} shows the extremes drawn`, ends.every((d) => scale.includes(d)),
      `it shows ${scale}, the extremes are ${ends}`);
    const marks = await page.locator('#plot .extreme-mark').evaluateAll((nodes) => nodes.map((node) => ({
      kind: node.dataset.kind, index: Number(node.dataset.index), text: node.textContent,
      time: node.querySelector('text').dataset.time, result: node.querySelector('text').dataset.result,
    })));
    const expected = [];
    if (series[high].value > 1) expected.push({ kind: 'peak', i: high, shown: peakShown });
    if (series[low].value < 0) expected.push({ kind: 'dip', i: low, shown: dipShown });
    check(`${label}: marks where it leaves 0..1`, marks.map((m) => m.kind).join() === expected.map((e) => e.kind).join(),
      `marks ${marks.map((m) => m.kind)}, expected ${expected.map((e) => e.kind)}`);
    for (const e of expected) {
      const mark = marks.find((m) => m.kind === e.kind);
      if (!mark) continue;
      const args = ['eval', curve, mark.time, ...(overshoot ? [overshoot] : [])];
      const r = run(args);
      check(`${label}: the ${e.kind}`, mark.index === e.i && mark.time === times[e.i].decimal &&
        mark.result === series[e.i].decimal && mark.text.includes(`${mark.result} at t = ${mark.time}`) &&
        (e.shown === undefined || e.shown === mark.result) && r.stdout.startsWith(`${mark.result} `),
        `marked ${JSON.stringify(mark)}, expected ${series[e.i].decimal} at ${times[e.i].decimal}; ${said(args, r)}`);
    }
  }
  await view('unit');
  await setOvershoot('1.70158');

  // ---- Copy: the title as the module declares it, and a command that runs
  // as it stands; the prompt is not part of the line.
  await choose('OutBack');
  await keys('Home', 'PageUp', 'PageUp', 'PageUp');
  await page.locator('#copy-title').click();
  const copiedTitle = await page.evaluate(() => navigator.clipboard.readText());
  check('the copied title', copiedTitle === 'OutBack(', `copied '${copiedTitle}'`);
  await page.locator('#copy-command').click();
  const copiedCommand = await page.evaluate(() => navigator.clipboard.readText());
  {
    const [program, ...args] = copiedCommand.split(' ');
    const r = run(args);
    check('the copied command runs', program === (windows ? 'gradix.exe' : 'gradix') && r.status === 0 &&
      r.stdout === `${await text('#readout-output')}\n`, `copied '${copiedCommand}'; ${said(args, r)}`);
  }
  await page.locator('#readout-command').click({ clickCount: 3 });
  const selected = await page.evaluate(() => getSelection().toString());
  check('selecting the command leaves the prompt out', selected.trim().startsWith(windows ? 'gradix.exe eval' : 'gradix eval'),
    `selected '${selected}'`);

  // ---- Compare: Linear by default, faintly over the chosen curve, drawn
  // through its results (Linear's, a straight line); and the slope.
  await page.locator('#compare').check();
  check('Linear to compare by default', (await page.locator('#compare-curve').inputValue()) === 'Linear',
    `it is ${await page.locator('#compare-curve').inputValue()}`);
  {
    const d = await page.locator('#plot path.compare-curve').getAttribute('d');
    const points = (d ?? '').match(/[ML][^ML]+/g)?.map((p) => p.slice(1).split(',').map(Number)) ?? [];
    const [first, last] = [points[0], points.at(-1)];
    const off = points.filter(([x, y]) => first && Math.abs(first[1] + ((x - first[0]) / (last[0] - first[0])) *
      (last[1] - first[1]) - y) > 0.02);
    check('the comparison is drawn', points.length === STEPS + 1 && off.length === 0,
      `${points.length} points, ${off.length} off the line`);
    await page.locator('#compare-curve').selectOption('OutBounce');
    const other = await page.locator('#plot path.compare-curve').getAttribute('d');
    check('another curve to compare', other && other !== d, 'the comparison stayed');
    await page.locator('#compare').uncheck();
    check('comparison off', (await page.locator('#plot path.compare-curve').count()) === 0, 'still drawn');
  }
  await choose('OutQuad');
  await page.locator('#slope').check();
  {
    const points = ((await page.locator('#plot path.slope-curve').getAttribute('d')) ?? '').match(/[ML]/g)?.length ?? 0;
    // OutQuad's slope falls from 2 at 0 to 0 at 1.
    const labels = (await page.locator('#plot .slope-label').allTextContents()).map(Number);
    check('the slope is drawn', points >= STEPS - 1 && Math.abs(Math.max(...labels) - 2) < 0.01 &&
      labels.includes(0), `${points} points, labels ${labels}`);
    await page.locator('#slope').uncheck();
  }

  // ---- A typed time goes to the nearest embedded one, and says so.
  const TYPED = [
    // typed, the index of the time shown, a phrase of the note, the view after
    ['0.31', 149, 'nearest, 0.31041667', 'unit'],
    ['0.3', 144, 'is an embedded time', 'unit'],
    ['1.2', 576, 'is an embedded time', 'wide'],
    ['7', LAST, 'beyond the embedded times', 'wide'],
    ['-1e9', FIRST, 'beyond the embedded times', 'wide'],
  ];
  for (const [typed, index, phrase, which] of TYPED) {
    await view('unit');
    await page.locator('#time-input').fill(typed);
    await page.locator('#time-input').press('Enter');
    const note = await text('#time-note');
    await readout(`the typed time ${typed}`, 'OutQuad', index);
    check(`the typed time ${typed}: the note and the view`, note.includes(phrase) &&
      (await page.locator(`input[name="view"][value="${which}"]`).isChecked()), `the note says '${note}'`);
  }
  await page.locator('#time-input').fill('soon');
  await page.locator('#time-input').press('Enter');
  check('a typed time that is none', (await page.locator('#time-input').getAttribute('aria-invalid')) === 'true' &&
    (await text('#time-note')).includes('is not a time'), `the note says '${await text('#time-note')}'`);
  await view('unit');

  // ---- The embedded series as CSV: every time, result and bits.
  for (const [curve, overshoot, name] of [['OutQuad', null, 'OutQuad.csv'], ['InOutBack', '0.5', 'InOutBack-s0.5.csv']]) {
    await choose(curve);
    if (overshoot) await setOvershoot(overshoot);
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#export').click()]);
    const csv = fs.readFileSync(await download.path(), 'utf8').trimEnd().split('\n');
    const series = embeddedSeries(curve, overshoot ? overshootIndex(overshoot) : 0);
    const wrong = csv.slice(1).filter((line, i) => line !== `${times[i].decimal},${series[i].decimal},${hex(series[i].bits)}`);
    check(`the CSV of ${curve}`, download.suggestedFilename() === name && csv[0] === 'time,result,bits' &&
      csv.length === times.length + 1 && wrong.length === 0,
      `${download.suggestedFilename()}: ${csv.length} lines, ${wrong.length} wrong, first '${wrong[0]}'`);
  }
  await setOvershoot('1.70158');

  // ---- Keyboard alone: the grid is one Tab stop, the arrow keys move in it,
  // Enter chooses, and the next Tab is the chosen curve's plot.
  await fresh('#linear');
  await page.locator('body').focus();
  let tabs = 0;
  while (tabs < 10 && !(await page.evaluate(() => document.activeElement?.classList.contains('cell')))) {
    await page.keyboard.press('Tab');
    ++tabs;
  }
  const focused = () => page.evaluate(() => document.activeElement?.dataset.curve ?? document.activeElement?.id);
  check('the grid within a few Tab stops', tabs <= 3 && (await focused()) === 'Linear',
    `after ${tabs} Tabs the focus is on ${await focused()}`);
  for (const [press, expected] of [['ArrowUp', 'InBounce'], ['ArrowRight', 'OutBounce'], ['ArrowRight', 'InOutBounce'],
    ['ArrowUp', 'InOutBack'], ['ArrowLeft', 'OutBack'], ['Home', 'InQuad'], ['ArrowDown', 'InCubic'],
    ['End', 'Linear'], ['ArrowUp', 'InBounce'], ['ArrowRight', 'OutBounce']]) {
    await page.keyboard.press(press);
    check(`the arrow keys in the grid: ${press}`, (await focused()) === expected, `on ${await focused()}, expected ${expected}`);
  }
  await page.keyboard.press('Enter');
  check('Enter on a cell chooses it', (await text('#chosen-name')) === 'OutBounce(', `shows ${await text('#chosen-name')}`);
  await page.keyboard.press('Tab');
  check('the plot is the next Tab stop', (await focused()) === 'plot', `the focus is on ${await focused()}`);
  await page.keyboard.press('Shift+Tab');
  check('and back to the cell', (await focused()) === 'OutBounce', `the focus is on ${await focused()}`);

  // ---- At each size, choosing from the grid (by pointer and by keyboard)
  // leaves the chosen curve's name and plot on screen; nothing scrolls
  // sideways, down to 320 px; on a wide screen the plot stays beside the
  // grid as the page scrolls.
  const onScreen = () => page.evaluate(() => {
    const inside = (id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth && box.height > 0;
    };
    return { name: inside('chosen-name'), plot: inside('plot') };
  });
  const sideways = () => page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  // Each size in another scheme, so that the layout holds in each.
  const LOOKS = [['light', 'none'], ['dark', 'none'], ['light', 'active'], ['dark', 'active'], ['light', 'none']];
  for (const [k, [width, height]] of [...SIZES, [320, 640]].entries()) {
    const [colorScheme, forcedColors] = LOOKS[k];
    await page.setViewportSize({ width, height });
    await page.emulateMedia({ colorScheme, forcedColors });
    await fresh();
    const size = `${width}x${height} (${colorScheme}${forcedColors === 'active' ? ', forced colours' : ''})`;
    check(`${size}: no sideways scroll`, (await sideways()) <= 0, `${await sideways()} px too wide`);
    for (const [curve, how] of [['OutBack', 'pointer'], ['InOutBack', 'keyboard']]) {
      await page.evaluate(() => scrollTo(0, 0));
      const cell = page.locator(`#grid .cell[data-curve="${curve}"]`);
      if (how === 'pointer') await cell.click();
      else {
        await cell.focus();
        await page.keyboard.press('Enter');
      }
      const shown = await onScreen();
      check(`${size}: after choosing ${curve} by ${how}, its name and plot are on screen`,
        shown.name && shown.plot && (await text('#chosen-name')) === `${curve}(`, JSON.stringify(shown));
    }
    if (width >= WIDE) {
      await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
      const shown = await onScreen();
      const plotBox = await page.locator('#plot').boundingBox();
      const gridBox = await page.locator('#grid').boundingBox();
      check(`${size}: the plot stays beside the grid at the page's end`, shown.name && shown.plot &&
        plotBox.x >= gridBox.x + gridBox.width, `${JSON.stringify(shown)}, plot at x ${plotBox.x}`);
    }
    // Every word on the plot stands inside it, in both views: InOutBack has
    // a peak and a dip, and the wide view the longest labels.
    for (const which of ['wide', 'unit']) {
      await view(which);
      const outside = await page.evaluate(() => {
        const frame = document.getElementById('plot').getBoundingClientRect();
        return [...document.querySelectorAll('#plot text')].filter((node) => {
          const box = node.getBoundingClientRect();
          return box.left < frame.left || box.right > frame.right || box.top < frame.top || box.bottom > frame.bottom;
        }).map((node) => node.textContent);
      });
      check(`${size}: the plot's words inside it (${which})`, outside.length === 0, `outside: ${outside.join('; ')}`);
    }
    // Labels of at least 11 CSS px; a vertical swipe on the plot scrolls.
    const smallest = await page.evaluate(() => Math.min(...[...document.querySelectorAll('#plot text, #track text')]
      .map((node) => parseFloat(getComputedStyle(node).fontSize) * node.ownerSVGElement.getScreenCTM().a)));
    check(`${size}: the plot's labels are at least 11 px`, smallest >= 11, `the smallest is ${smallest} px`);
  }
  await page.setViewportSize({ width: 1280, height: 1000 });
  await page.emulateMedia({ colorScheme: 'light', forcedColors: 'none' });
  check('a vertical swipe on the plot scrolls the page',
    (await page.locator('#plot').evaluate((node) => getComputedStyle(node).touchAction)) === 'pan-y', 'touch-action is not pan-y');

  // ---- Colours: every text at least 4.5:1 on what it stands on, the
  // markers at least 3:1 on their rail, the axes 3:1, in the light and the
  // dark scheme and in forced colours; the chosen cell stands out in each.
  async function colours() {
    return page.evaluate(() => {
      const background = (node) => {
        for (let n = node; n; n = n.parentElement) {
          const c = getComputedStyle(n).backgroundColor;
          if (!/rgba\(.*, 0\)$/.test(c) && c !== 'transparent') return c;
        }
        return 'rgb(255, 255, 255)';
      };
      const texts = [...document.querySelectorAll('h1, h2, p, dt, dd, code, label, legend, button, output, .position')]
        .filter((node) => node.checkVisibility() && node.textContent.trim())
        .map((node) => ({ what: node.id || node.className || node.tagName, fg: getComputedStyle(node).color,
          bg: background(node) }));
      const page = background(document.getElementById('plot'));
      const band = getComputedStyle(document.querySelector('#plot .band')).fill;
      const svgTexts = [...document.querySelectorAll('#plot text, #track text')].map((node) => ({
        what: node.textContent, fg: getComputedStyle(node).fill, bg: page, band }));
      const rail = getComputedStyle(document.querySelector('#track .rail')).stroke;
      const cell = (pressed) => {
        const s = getComputedStyle(document.querySelector(`#grid .cell[aria-pressed="${pressed}"]`));
        return `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor} ${s.boxShadow} ${s.borderColor}`;
      };
      return {
        paper: page,
        texts, svgTexts,
        // A thin rail is a line; the marker then stands on the page.
        markers: ['marker', 'time-marker'].map((id) => ({ what: id,
          fg: getComputedStyle(document.getElementById(id)).backgroundColor,
          bg: parseFloat(getComputedStyle(document.querySelector('#track .rail')).strokeWidth) >= 3 ? rail : page })),
        axis: { fg: getComputedStyle(document.querySelector('#plot .axis')).stroke, bg: page },
        curve: { fg: getComputedStyle(document.querySelector('#plot .curve')).stroke, bg: page },
        chosenCell: cell(true), otherCell: cell(false),
      };
    });
  }
  const SCHEMES = [['light', 'none'], ['dark', 'none'], ['light', 'active'], ['dark', 'active']];
  const seen = [];
  for (const [scheme, forced] of SCHEMES) {
    await page.emulateMedia({ colorScheme: scheme, forcedColors: forced });
    await fresh('#outback');
    const c = await colours();
    const label = `${scheme}${forced === 'active' ? ', forced colours' : ''}`;
    seen.push(c.paper);
    const weak = [...c.texts, ...c.svgTexts].filter((t) => contrast(t.fg, t.bg) < 4.5 ||
      (t.band && t.band !== 'none' && contrast(t.fg, t.band) < 4.5));
    check(`${label}: text contrast`, weak.length === 0,
      weak.slice(0, 5).map((t) => `${t.what} ${t.fg} on ${t.bg} (${contrast(t.fg, t.bg).toFixed(2)})`).join('; '));
    const faint = c.markers.filter((m) => contrast(m.fg, m.bg) < 3);
    check(`${label}: the markers on their rail`, faint.length === 0,
      faint.map((m) => `${m.what} ${m.fg} on ${m.bg} (${contrast(m.fg, m.bg).toFixed(2)})`).join('; '));
    for (const what of ['axis', 'curve'])
      check(`${label}: the ${what} on the page`, contrast(c[what].fg, c[what].bg) >= 3,
        `${c[what].fg} on ${c[what].bg} (${contrast(c[what].fg, c[what].bg).toFixed(2)})`);
    check(`${label}: the chosen cell stands out`, c.chosenCell !== c.otherCell, `both are ${c.chosenCell}`);
  }
  check('the dark scheme is dark', luminance(seen[1]) < 0.05 && luminance(seen[0]) > 0.8, `pages ${seen}`);
  await page.emulateMedia({ colorScheme: 'light', forcedColors: 'none' });

  // ---- Without script, the page says why it is empty.
  {
    const bare = await context.browser()?.newContext?.({ javaScriptEnabled: false });
    const noScript = bare ? await bare.newPage() : null;
    if (noScript) {
      await noScript.goto(pageUrl);
      check('a notice without script', (await noScript.locator('noscript p').isVisible()) &&
        (await noScript.locator('noscript p').textContent()).includes('switched off') &&
        !(await noScript.locator('#plot').isVisible()),
        'no notice, or an empty frame shown');
      await bare.close();
    }
  }

  // ---- Motion. With less motion asked for, nothing moves until Play.
  await fresh('#outquad');
  const motion = () => page.evaluate(() => document.getAnimations().filter((a) => a.effect.target.closest('#chosen'))
    .map((a) => ({ target: a.effect.target.id, state: a.playState, duration: a.effect.getTiming().duration,
      iterations: a.effect.getTiming().iterations })));
  check('no motion by itself when less is asked for', (await motion()).length === 0 &&
    (await page.locator('#play').getAttribute('aria-pressed')) === 'false', JSON.stringify(await motion()));
  // The markers at rest stand clear of the labels.
  const overlaps = () => page.evaluate(() => {
    const boxes = [...document.querySelectorAll('#plot text, #track text')].map((n) => n.getBoundingClientRect());
    return ['ghost', 'time-marker', 'marker'].filter((id) => {
      const m = document.getElementById(id).getBoundingClientRect();
      return boxes.some((b) => m.left < b.right && b.left < m.right && m.top < b.bottom && b.top < m.bottom);
    });
  });
  check('the resting markers clear of the labels', (await overlaps()).length === 0, `${await overlaps()} cover a label`);
  await page.locator('#play').focus();
  await page.keyboard.press('Space');
  const playing = await motion();
  check('play moves the three markers by transforms, for three cycles', playing.length === 3 &&
    playing.every((a) => a.state === 'running' && a.duration === 1250 && a.iterations === 3), JSON.stringify(playing));
  // The markers run with the chosen curve: the plot's marker through the
  // points of the curve drawn, the result's along its rail by the results.
  {
    const frames = await page.evaluate(() => Object.fromEntries(['ghost', 'marker'].map((id) => [id,
      document.getElementById(id).getAnimations()[0].effect.getKeyframes().map((k) => k.transform)])));
    const points = (await curveD()).match(/[ML][^ML]+/g).map((p) => p.slice(1));
    const at = (transform) => transform.match(/-?[\d.]+/g).map(Number);
    const ghostWrong = points.filter((p, i) => at(frames.ghost[i]).join() !== p);
    const series = embeddedSeries('OutQuad', 0).slice(-FIRST, STEPS - FIRST + 1);
    const x = frames.marker.slice(0, STEPS + 1).map((t) => at(t)[0]);
    const span = (x[STEPS] - x[0]) / (series[STEPS].value - series[0].value);
    const markerWrong = x.filter((xi, i) => Math.abs(x[0] + (series[i].value - series[0].value) * span - xi) > 0.02);
    check('the markers move with the chosen curve', frames.ghost.length === STEPS + 2 && ghostWrong.length === 0 &&
      markerWrong.length === 0, `${ghostWrong.length} points off the curve, ${markerWrong.length} off the results`);
  }
  // A new duration takes effect where the markers stand; a wrong one is
  // refused with a word.
  const progress = () => page.evaluate(() => {
    const a = document.getElementById('marker').getAnimations()[0];
    const t = a.effect.getComputedTiming();
    return { done: t.currentIteration + t.progress, duration: a.effect.getTiming().duration };
  });
  for (const wrong of ['100', '0', '-1', '0.05', '']) {
    await page.locator('#duration').fill(wrong);
    const note = await text('#duration-note');
    check(`the duration ${wrong || '(empty)'} refused`, note.includes('from 0.1 to 60 seconds') &&
      (await page.locator('#duration').getAttribute('aria-invalid')) === 'true' &&
      (await progress()).duration === 1250, `the note says '${note}', ${JSON.stringify(await progress())}`);
  }
  // Changed in one step, with the clock held, so that only the change moves.
  const [held, moved] = await page.evaluate(() => {
    const a = document.getElementById('marker').getAnimations()[0];
    const read = () => {
      const t = a.effect.getComputedTiming();
      return { done: t.currentIteration + t.progress, duration: a.effect.getTiming().duration };
    };
    document.getAnimations().forEach((animation) => animation.pause());
    const before = read();
    const field = document.getElementById('duration');
    field.value = '2';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    return [before, read()];
  });
  check('a new duration keeps the markers where they stand', moved.duration === 2500 &&
    Math.abs(moved.done - held.done) < 1e-6 && (await text('#duration-note')) === '',
    `before ${JSON.stringify(held)}, after ${JSON.stringify(moved)}`);
  // Pause: the markers stand still at the time they reached.
  await page.locator('#play').click();
  const stopped = await page.evaluate(() => ({ count: document.getAnimations().filter((a) => a.effect.target.closest('#chosen')).length,
    transform: document.getElementById('ghost').style.transform, index: Number(document.getElementById('marker').dataset.index) }));
  {
    const points = (await curveD()).match(/[ML][^ML]+/g).map((p) => p.slice(1));
    const ghostAt = stopped.transform.match(/-?[\d.]+/g)?.map(Number).join();
    check('pause stops the markers on the curve', stopped.count === 0 && ghostAt === points[stopped.index + FIRST],
      `${stopped.count} animations; at ${stopped.index + FIRST}/${STEPS} the marker is at ${ghostAt}, the curve at ` +
      points[stopped.index + FIRST]);
  }
  // The motion ends by itself after its cycles, and waits off screen.
  await page.locator('#play').click();
  await page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
  await page.waitForFunction(() => document.getElementById('play').getAttribute('aria-pressed') === 'false');
  check('the motion ends after its cycles', (await motion()).length === 0 && (await text('#play')) === 'Play',
    JSON.stringify(await motion()));
  check('the markers at the end clear of the labels', (await overlaps()).length === 0, `${await overlaps()} cover a label`);
  await page.setViewportSize({ width: 768, height: 1024 });
  await page.locator('#play').click();
  await page.evaluate(() => scrollTo(0, 0));
  await page.waitForFunction(() => document.getAnimations().some((a) => a.playState === 'paused'), null, { timeout: 5000 });
  check('off screen the motion waits', (await motion()).every((a) => a.state === 'paused'), JSON.stringify(await motion()));
  await page.locator('#plot').scrollIntoViewIfNeeded();
  await page.waitForFunction(() => document.getAnimations().some((a) => a.playState === 'running'), null, { timeout: 5000 });
  check('back on screen it goes on', (await motion()).every((a) => a.state === 'running'), JSON.stringify(await motion()));
  await page.locator('#play').click();
  await page.setViewportSize({ width: 1280, height: 1000 });

  // Without the wish for less motion, the markers move by themselves, and a
  // cell of the grid pointed at or focused shows its curve in motion.
  const moving = await context.newPage();
  watch(moving, 'second page');
  await moving.emulateMedia({ reducedMotion: 'no-preference' });
  await moving.goto(pageUrl);
  await moving.waitForFunction(() => document.getElementById('play').getAttribute('aria-pressed') === 'true' &&
    document.getElementById('marker').getAnimations().length === 1);
  const cellMotion = (curve) => moving.locator(`#grid .cell[data-curve="${curve}"] .dot`)
    .evaluate((dot) => dot.getAnimations().map((a) => a.playState).join());
  await moving.locator('#grid .cell[data-curve="InQuad"]').hover();
  check('a cell pointed at moves', (await cellMotion('InQuad')) === 'running', `its motion: '${await cellMotion('InQuad')}'`);
  await moving.locator('h1').hover();
  check('and stops when left', (await cellMotion('InQuad')) === '', `its motion: '${await cellMotion('InQuad')}'`);
  await moving.locator('#grid .cell[data-curve="OutQuad"]').focus();
  check('a cell focused moves', (await cellMotion('OutQuad')) === 'running', `its motion: '${await cellMotion('OutQuad')}'`);
  await moving.close();

  // The picture for the README, with nothing moving: a Back curve in the
  // view of 0 to 1 at the usual overshoot, read off at 0.3, on a screen tall
  // enough for the whole of the chosen curve's column.
  await page.setViewportSize({ width: 1280, height: 1300 });
  await fresh('#outback');
  await keys('Home', ...Array(14).fill('PageUp'), ...Array(4).fill('ArrowRight'));
  await plot.blur();
  await page.screenshot({ path: screenshot, fullPage: true });
} catch (error) {
  failures.push(`the browser run stopped: ${error.stack ?? error}`);
} finally {
  await context.close();
}

if (failures.length) {
  console.error(`explore_check: ${failures.length} failures\n` + failures.join('\n'));
  process.exit(1);
}
console.log(`explore_check: all checks passed; screenshot ${screenshot}`);
