// Drives the page that gradix explore writes in a real browser, headless
// chromium, and checks it against the same build's gradix eval and table:
//
//   node explore_check.mjs WORK_DIR SCREENSHOT EXPRESSIONS CURVES_WASM -- GRADIX...
//
// EXPRESSIONS is the expression list as its reader writes it into the build
// tree (expressions.json); CURVES_WASM the curves compiled for the browser,
// which the page must embed as they are.
//
// GRADIX is the command that starts the tool: the program, or for the
// Windows build the emulator list followed by gradix.exe. Chromium is the one
// named by $GRADIX_CHROMIUM, else the first chromium on PATH. WORK_DIR is made
// afresh; the page, the browser's profile and screenshots at four sizes go
// there, the README's picture to SCREENSHOT.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchOptions, playwright } from './browser.mjs';

const { chromium } = await playwright('explore_check');
const separator = process.argv.indexOf('--');
if (separator !== 6 || separator + 1 >= process.argv.length) {
  console.error('usage: node explore_check.mjs WORK_DIR SCREENSHOT EXPRESSIONS CURVES_WASM -- GRADIX...');
  process.exit(2);
}
const [work, screenshot, expressionsFile, wasmFile] = process.argv.slice(2, 6).map((p) => path.resolve(p));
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
const isBack = (curve) => curveNames.find((c) => c.curve === curve).back;
const listedFormulas = new Map(expressionList.expressions.map((e) => [e.curve, e.formula]));
// The plot's times: i / 480 for i = -120 to 600, each the single nearest; a
// double quotient rounded to single is that single.
const STEPS = 480;
const FIRST = -120;
const LAST = 600;
const scratch = new DataView(new ArrayBuffer(4));
const bitsOfSingle = (value) => (scratch.setFloat32(0, value), scratch.getUint32(0));
const valueOfBits = (bits) => (scratch.setUint32(0, bits), scratch.getFloat32(0));
const hex = (bits) => '0x' + (bits >>> 0).toString(16).padStart(8, '0');
// An address as a person reads it; one with a broken escape as it stands.
const hashOf = (url) => {
  const hash = new URL(url).hash;
  try {
    return decodeURIComponent(hash);
  } catch {
    return hash;
  }
};
const plotTime = (i) => bitsOfSingle(Math.fround(i / STEPS));
const FAMILIES = ['Quad', 'Cubic', 'Quart', 'Quint', 'Sine', 'Exp', 'Circ', 'Back', 'Bounce'];
const GRID_ROWS = [...FAMILIES.map((f) => [`In${f}`, `Out${f}`, `InOut${f}`]), ['Linear']];
const WIDE = 992; // from this width the chosen curve stands beside the grid

// gradix eval of one curve at a time (and overshoot), as the readout must
// show it: [decimal, bits].
function evalOne(curve, time, overshoot) {
  const args = ['eval', curve, time, ...(overshoot === undefined ? [] : [overshoot])];
  const r = run(args);
  return { ok: r.status === 0, words: r.stdout.trim().split(' '), said: said(args, r), stderr: r.stderr.trim() };
}
// gradix eval --batch of many lines CURVE TIME [OVERSHOOT]: the bits.
function evalBatch(lines) {
  const r = run(['eval', '--batch'], { input: lines.join('\n') + '\n' });
  if (r.status !== 0) throw new Error(said(['eval', '--batch'], r));
  return r.stdout.trimEnd().split('\n').map((bits) => parseInt(bits, 16) >>> 0);
}
// gradix table at times given as bit patterns: decimals by curve and time.
function table(timeBits, overshoot) {
  const listFile = path.join(work, 'times.txt');
  fs.writeFileSync(listFile, timeBits.map(hex).join(','));
  const args = ['table', '--times', `@${listFile}`, '--overshoot', overshoot];
  const r = run(args);
  if (r.status !== 0) throw new Error(said(args, r));
  const rows = new Map();
  for (const line of r.stdout.split('\n')) {
    const words = line.trim().split(/\s+/);
    if (/^\d+$/.test(words[0]) && words.length === timeBits.length + 2) rows.set(words[1], words.slice(2));
  }
  return rows;
}

// A time as gradix table reads and writes it, in its heading.
function typedTime(text) {
  const args = ['table', '--times', text];
  const r = run(args);
  if (r.status !== 0) throw new Error(said(args, r));
  return r.stdout.split('\n').find((line) => line.startsWith('pos')).trim().split(/\s+/).at(-1);
}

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
console.log(`explore_check: the page is ${fs.statSync(pageFile).size} bytes`);

// ---- The page embeds the curves for the browser as they were built, and
// of the module's results only the few it checks them against at load, each
// the module's own.
{
  const embeddedWasm = html.match(/<script id="curves-wasm" type="application\/octet-stream">([^<]*)<\/script>/)?.[1];
  check('the page embeds the curves for the browser', embeddedWasm !== undefined &&
    Buffer.from(embeddedWasm.trim(), 'base64').equals(fs.readFileSync(wasmFile)),
    `the embedded base64 is not ${wasmFile}`);
  check('the policy lets the page compile them, and nothing else in', /script-src 'sha256-[^']+' 'wasm-unsafe-eval';/
    .test(html) && html.includes("default-src 'none'"), 'the content security policy differs');
  const embedded = JSON.parse(html.match(/<script type="application\/json" id="gradix-data">(.*?)<\/script>/s)[1]);
  check('no tables of results', Object.keys(embedded).sort().join() === 'build,checks,module,program' &&
    embedded.checks.length < 1000, `the data holds ${Object.keys(embedded)} and ${embedded.checks?.length} checks`);
  const lines = embedded.checks.map(([position, time, overshoot]) =>
    `${position} 0x${time}` + (curveNames[position].back ? ` 0x${overshoot}` : ''));
  const want = evalBatch(lines);
  const wrong = embedded.checks.filter((c, k) => parseInt(c[3], 16) !== want[k]);
  check('the results the page checks against are the module\'s', wrong.length === 0,
    `${wrong.length} differ, first ${JSON.stringify(wrong[0])}`);
}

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
function watch(page, label, url = pageUrl) {
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning')
      failures.push(`${label}: console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => failures.push(`${label}: page error: ${error.message}`));
  page.on('request', (request) => {
    // The CSV export hands the browser a blob of the page's own making.
    if (request.url().split('#')[0] !== url && !request.url().startsWith('blob:'))
      failures.push(`${label}: the page asked for ${request.url()}`);
  });
}

try {
  const page = context.pages()[0] ?? await context.newPage();
  watch(page, 'page');
  const ready = (target = page) => target.waitForFunction(() =>
    !document.getElementById('explorer').hidden || !document.getElementById('failure').hidden);
  // A page loaded afresh, not the same page at another address.
  const fresh = async (hash = '', target = page) => {
    await target.goto('about:blank');
    await target.goto(pageUrl + hash);
    await ready(target);
  };
  await fresh();
  const text = (selector, target = page) => target.locator(selector).textContent();
  const tab = (name, target = page) => target.locator(`#tab-${name}`).click();

  check('the page names its curves by their count', (await text('h1')) === `Gradix: the ${curveNames.length} curves`,
    `the heading is '${await text('h1')}'`);
  {
    const said = `${await text('#origin')} ${await text('#where-from')}`;
    check('the page says where its values come from, and where a machine can differ',
      /compiled for the browser/.test(said) && /proven equal to both modules/.test(said) && /msvcrt\.dll/.test(said) &&
      /sine and exponential/.test(said), `it says '${said}'`);
  }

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

  // The readout is what gradix eval prints for the time and overshoot shown,
  // and the command shown is the one that prints it.
  const overshootShown = () => page.locator('#overshoot-input').inputValue();
  async function readout(label, curve, expectedTime) {
    const time = await text('#readout-time');
    const result = await text('#readout-result');
    const bits = await text('#readout-bits');
    const command = await text('#readout-command');
    const overshoot = isBack(curve) ? await overshootShown() : undefined;
    const e = evalOne(curve, command.split(' ')[3] ?? '', overshoot);
    check(`${label}: the readout of ${curve} at ${time}`, e.ok && e.words.join(' ') === `${result} ${bits}` &&
      (await text('#readout-output')) === `${result} ${bits}` &&
      command === `${windows ? 'gradix.exe' : 'gradix'} eval ${curve} ${command.split(' ')[3]}` +
        (overshoot === undefined ? '' : ` ${overshoot}`),
      `the page shows ${result} ${bits} for '${command}'; ${e.said}`);
    if (expectedTime !== undefined)
      check(`${label}: the time of the readout`, time === expectedTime, `got ${time}, expected ${expectedTime}`);
    return { time, result, bits, command };
  }
  async function choose(curve, target = page) {
    await target.locator(`#grid .cell[data-curve="${curve}"]`).click();
    const shown = await target.locator('#chosen-name').textContent();
    check(`choosing ${curve}`, shown === `${curve}(`, `the page shows ${shown}`);
    const formula = await target.locator('#formula').textContent();
    check(`the formula of ${curve}`, formula === listedFormulas.get(curve),
      `the page shows '${formula}', the expression list '${listedFormulas.get(curve)}'`);
    const title = await target.title();
    check(`the page's title names ${curve}`, title.startsWith(`${curve}(`) && title.includes('Gradix'), `it is '${title}'`);
    const address = hashOf(target.url());
    check(`the address keeps ${curve}`, address.startsWith(`#${curve}?`), `it is ${address}`);
  }
  const plot = page.locator('#plot');
  async function keys(...presses) {
    await plot.focus();
    for (const key of presses) await plot.press(key);
  }
  const view = (which) => page.locator(`input[name="view"][value="${which}"]`).check();
  const decimalOfPlot = (i) => table([plotTime(i)], '1.70158').get('Linear')[0];
  async function typeTime(typed) {
    await tab('time');
    await page.locator('#time-input').fill(typed);
    await page.locator('#time-input').press('Enter');
    return text('#time-note');
  }
  async function typeOvershoot(typed) {
    await tab('time');
    await page.locator('#overshoot-input').fill(typed);
    await page.locator('#overshoot-input').press('Enter');
    return text('#overshoot-note');
  }

  // ---- The keys step through the plot's times, in both views.
  await choose('InSine');
  await keys('Home');
  await readout('Home', 'InSine', '0');
  await keys('ArrowRight', 'ArrowRight', 'ArrowRight');
  await readout('three steps', 'InSine', decimalOfPlot(3));
  await keys('PageUp');
  await readout('ten more', 'InSine', decimalOfPlot(13));
  await keys('End', 'ArrowLeft');
  await readout('End and back', 'InSine', decimalOfPlot(STEPS - 1));
  await choose('InCirc');
  await view('wide');
  await keys('End');
  await readout('wide view, End', 'InCirc', '1.25');
  await keys('Home');
  await readout('wide view, Home', 'InCirc', '-0.25');
  await view('unit');

  // ---- Exact at any time and overshoot: times and overshoots no page ever
  // held, through the typed fields, against gradix eval.
  const EXACT = [
    ['InSine', '0.123456789'], ['OutSine', '0x3f000001'], ['InOutSine', '0.99999994'], ['InExp', '1e-40'],
    ['OutExp', '0.7071'], ['InOutExp', '0.30000001'], ['InCirc', '-0'], ['OutCirc', '1.0000001'],
    ['InOutCirc', '0.5000001'], ['Linear', '0.500000029802322387695312500001'], ['OutBounce', '0.36363637'], ['InBounce', '0.6363636'], ['InOutBounce', '0.318'],
    ['InQuint', '0.9'], ['OutQuad', '7'], ['Linear', '-1e30'], ['InOutQuart', 'inf'], ['InCubic', 'nan'],
    ['InBack', '0.4', '2.345'], ['OutBack', '0.6180339', '0.0001'], ['InOutBack', '0.25', '-1'],
    ['InBack', '0.75', '10'], ['OutBack', '0.5', 'nan'], ['InOutBack', '0x7f800001', '3.3333333'],
    ['OutBack', '0.3', '1.7'],
  ];
  for (const [curve, time, overshoot] of EXACT) {
    await choose(curve);
    if (overshoot !== undefined) await typeOvershoot(overshoot);
    const note = await typeTime(time);
    const shown = await readout(`typed ${time}${overshoot ? `, s ${overshoot}` : ''}`, curve);
    // The readout's time is the single typed, as gradix reads and writes it.
    const read = typedTime(time);
    check(`the typed time ${time} taken exactly`, shown.time === read, `the page shows ${shown.time}, gradix reads ${read}; ` +
      `the note says '${note}'`);
  }
  // The plot is drawn from the results: each point of the curve stands at
  // the module's result at a plot time, on one linear scale. InOutBack at an
  // overshoot no page held before, in the wide view.
  async function drawnFromResults(label, curve, overshoot) {
    const d = await page.locator('#plot path.curve').getAttribute('d');
    const points = (d ?? '').match(/[ML][^ML]+/g)?.map((p) => p.slice(1).split(',').map(Number)) ?? [];
    const wide = await page.locator('input[name="view"][value="wide"]').isChecked();
    const [from, to] = wide ? [FIRST, LAST] : [0, STEPS];
    const lines = [];
    for (let i = from; i <= to; ++i) lines.push(`${curve} ${hex(plotTime(i))}` + (overshoot ? ` ${overshoot}` : ''));
    const values = evalBatch(lines).map(valueOfBits);
    const finite = values.map((v, k) => [v, k]).filter(([v]) => Number.isFinite(v));
    const [a, b] = [finite[0], finite.at(-1)];
    const scale = (points.at(-1)?.[1] - points[0]?.[1]) / (b[0] - a[0]);
    const off = finite.filter(([v], n) => !points[n] || Math.abs(points[0][1] + (v - a[0]) * scale - points[n][1]) > 0.02);
    check(`${label}: the plot drawn through the module's results`, points.length === finite.length && off.length === 0,
      `${points.length} points for ${finite.length} results, ${off.length} off`);
  }
  await choose('InOutBack');
  await typeOvershoot('2.2222');
  await view('wide');
  await drawnFromResults('InOutBack at s = 2.2222', 'InOutBack', '2.2222');
  await view('unit');
  await typeOvershoot('1.70158');

  // ---- Typed input is what gradix eval takes, and a refusal says why, in
  // eval's words; a time of 1 keeps the view of 0 to 1, one beyond it widens
  // it, and one beyond the wide view is exact and says the plot cannot show it.
  await choose('OutQuad');
  const TYPED = [
    // typed, the view after, a phrase of the note
    ['Infinity', 'unit', 'beyond what the plot shows'], ['-INF', 'unit', 'beyond'], ['1e309', 'unit', 'beyond the largest single'],
    ['1e-50', 'unit', 'below the smallest single'], ['0x3f000000', 'unit', 'Time 0.5.'], ['0,5', 'unit', 'decimal point is a point'],
    ['nan(1)', 'unit', 'bit pattern'], ['0x123456789', 'unit', 'wider than the 32 bits'], ['+.5', 'unit', 'Time 0.5.'],
    ['1', 'unit', 'Time 1.'], ['1.2', 'wide', 'Time 1.2.'], ['soon', 'wide', 'cannot read'], ['7', 'wide', 'beyond what the plot'],
  ];
  await view('unit');
  for (const [typed, which, phrase] of TYPED) {
    const before = await text('#readout-time');
    const note = await typeTime(typed);
    const e = evalOne('OutQuad', typed);
    const refused = (await page.locator('#time-input').getAttribute('aria-invalid')) === 'true';
    const viewNow = (await page.locator('input[name="view"][value="wide"]').isChecked()) ? 'wide' : 'unit';
    check(`the typed time '${typed}'`, note.toLowerCase().includes(phrase.toLowerCase()) && viewNow === which &&
      (e.ok ? !refused && (await text('#readout-result')) === e.words[0] :
        refused && (await text('#readout-time')) === before &&
        note.toLowerCase().includes(e.stderr.replace(/^gradix(\.exe)? eval: /, '').split(':')[0].toLowerCase())),
      `the note says '${note}', the view is ${viewNow}, refused ${refused}; ${e.said}`);
    if (e.ok) await readout(`the typed time '${typed}'`, 'OutQuad');
  }
  await view('unit');

  // ---- The scale: the extremes of what is drawn, 0, 0.5 and 1, and a
  // curve's peak or dip where it leaves 0..1, against gradix eval: OutBack at
  // overshoot 4 dips to -2.515625 in the wide view, and InExp rises to
  // 5.656854.
  const SCALES = [
    // curve, view, overshoot, the dip and the peak a user reads (or null)
    ['OutBack', 'wide', '4', '-2.515625'],
    ['InExp', 'wide', null, undefined, '5.656854'],
    ['InBack', 'unit', '1.70158'],
    ['OutBounce', 'unit', null],
  ];
  for (const [curve, which, overshoot, dipShown, peakShown] of SCALES) {
    await choose(curve);
    await view(which);
    if (overshoot) await typeOvershoot(overshoot);
    const [from, to] = which === 'wide' ? [FIRST, LAST] : [0, STEPS];
    const lines = [];
    for (let i = from; i <= to; ++i) lines.push(`${curve} ${hex(plotTime(i))}` + (overshoot ? ` ${overshoot}` : ''));
    const values = evalBatch(lines).map(valueOfBits);
    let low = -1;
    let high = -1;
    values.forEach((v, k) => {
      if (!Number.isFinite(v)) return;
      if (low < 0 || v < values[low]) low = k;
      if (high < 0 || v > values[high]) high = k;
    });
    const label = `the scale of ${curve} (${which}${overshoot ? `, s = ${overshoot}` : ''})`;
    const scale = await page.locator('#plot .scale-label').allTextContents();
    const decimals = table([plotTime(from + low), plotTime(from + high)], overshoot ?? '1.70158').get(curve);
    for (const level of ['0', '0.5', '1'])
      check(`${label} shows ${level}`, scale.includes(level), `it shows ${scale}`);
    check(`${label} shows the extremes drawn`, decimals.every((d) => scale.includes(d)),
      `it shows ${scale}, the extremes are ${decimals}`);
    const marks = await page.locator('#plot .extreme-mark').evaluateAll((nodes) => nodes.map((node) => ({
      kind: node.dataset.kind, text: node.textContent,
      time: node.querySelector('text').dataset.time, result: node.querySelector('text').dataset.result })));
    const expected = [];
    if (values[high] > 1) expected.push({ kind: 'peak', k: high, decimal: decimals[1], shown: peakShown });
    if (values[low] < 0) expected.push({ kind: 'dip', k: low, decimal: decimals[0], shown: dipShown });
    check(`${label}: marks where it leaves 0..1`, marks.map((m) => m.kind).join() === expected.map((e) => e.kind).join(),
      `marks ${marks.map((m) => m.kind)}, expected ${expected.map((e) => e.kind)}`);
    for (const e of expected) {
      const mark = marks.find((m) => m.kind === e.kind);
      if (!mark) continue;
      check(`${label}: the ${e.kind}`, mark.result === e.decimal && (e.shown === undefined || e.shown === mark.result) &&
        mark.time === table([plotTime(from + e.k)], '1.70158').get('Linear')[0] &&
        mark.text.includes(`${mark.result} at t = ${mark.time}`), `marked ${JSON.stringify(mark)}, expected ${e.decimal}`);
    }
  }
  await view('unit');
  await choose('InBack');
  await typeOvershoot('1.70158');

  // ---- Copy: the title as the module declares it, and the command of the
  // time chosen, not of the one under the pointer, without a prompt.
  await choose('OutBack');
  await keys('Home', 'PageUp', 'PageUp', 'PageUp');
  const chosenTime = await text('#readout-time');
  {
    const box = await plot.boundingBox();
    await page.mouse.move(box.x + box.width * 0.8, box.y + box.height / 2);
    const hovering = await text('#hover');
    await page.locator('#copy-title').click();
    check('the copied title', (await page.evaluate(() => navigator.clipboard.readText())) === 'OutBack(', 'another title');
    await page.locator('#copy-command').hover();
    await page.locator('#copy-command').click();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    const [program, ...args] = copied.split(' ');
    const r = run(args);
    check('the copied command is of the time chosen, and runs', program === (windows ? 'gradix.exe' : 'gradix') &&
      args[2] === chosenTime && hovering.startsWith('t = ') && !hovering.startsWith(`t = ${chosenTime}:`) &&
      r.status === 0 && r.stdout === `${await text('#readout-output')}\n` && (await text('#readout-time')) === chosenTime,
      `chosen ${chosenTime}, pointed at '${hovering}', copied '${copied}'; ${said(args, r)}`);
    check('the command shown has no prompt', (await text('#readout-command')).startsWith(windows ? 'gradix.exe eval' : 'gradix eval') &&
      (await page.locator('#readout-command').evaluate((node) => getComputedStyle(node, '::before').content)) === 'none',
      `it shows '${await text('#readout-command')}'`);
  }

  // ---- Compare: Linear by default, faintly over the chosen curve; the lists
  // go by family, as the grid does; and the slope.
  await tab('compare');
  {
    const groups = await page.locator('#compare-curve optgroup').evaluateAll((nodes) =>
      nodes.map((node) => [node.label, [...node.querySelectorAll('option')].map((o) => o.value)]));
    check('the compare list goes by family', JSON.stringify(groups) ===
      JSON.stringify([...FAMILIES.map((f) => [f, [`In${f}`, `Out${f}`, `InOut${f}`]]), ['Linear', ['Linear']]]),
      `it is ${JSON.stringify(groups)}`);
  }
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
    await page.locator('#compare-curve-2').selectOption('OutBounce');
    check('a second curve to compare', (await page.locator('#plot path.compare-curve').count()) === 2, 'not drawn');
    await page.locator('#compare-curve-2').selectOption('');
    await page.locator('#compare').uncheck();
    check('comparison off', (await page.locator('#plot path.compare-curve').count()) === 0, 'still drawn');
  }
  await choose('OutQuad');
  await tab('compare');
  await page.locator('#slope').check();
  {
    const points = ((await page.locator('#plot path.slope-curve').getAttribute('d')) ?? '').match(/[ML]/g)?.length ?? 0;
    // OutQuad's slope falls from 2 at 0 to 0 at 1.
    const labels = (await page.locator('#plot .slope-label').allTextContents()).map(Number);
    check('the slope is drawn', points >= STEPS - 1 && Math.abs(Math.max(...labels) - 2) < 0.01 &&
      labels.includes(0), `${points} points, labels ${labels}`);
    await page.locator('#slope').uncheck();
  }

  // ---- The exports: the CSV of the plot's series, with the decimals gradix
  // table writes and the bits gradix eval gives; the CSS linear() easing,
  // whose stops are the module's results at their times; the JSON of them.
  await tab('export');
  for (const [curve, overshoot, name] of [['OutQuad', null, 'OutQuad.csv'], ['InOutBack', '0.5', 'InOutBack-s0.5.csv']]) {
    await choose(curve);
    if (overshoot) await typeOvershoot(overshoot);
    await tab('export');
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#export').click()]);
    const csv = fs.readFileSync(await download.path(), 'utf8').trimEnd().split('\n');
    const times = [];
    for (let i = FIRST; i <= LAST; ++i) times.push(plotTime(i));
    const decimals = table(times, overshoot ?? '1.70158');
    const bits = evalBatch(times.map((t) => `${curve} ${hex(t)}` + (overshoot ? ` ${overshoot}` : '')));
    const wrong = csv.slice(1).filter((line, k) =>
      line !== `${decimals.get('Linear')[k]},${decimals.get(curve)[k]},${hex(bits[k])}`);
    check(`the CSV of ${curve}`, download.suggestedFilename() === name && csv[0] === 'time,result,bits' &&
      csv.length === times.length + 1 && wrong.length === 0,
      `${download.suggestedFilename()}: ${csv.length} lines, ${wrong.length} wrong, first '${wrong[0]}'`);
  }
  await typeOvershoot('1.70158');
  const linearStops = (css) => css.replace(/^linear\(|\)$/g, '').split(', ').map((stop) => stop.split(' '));
  for (const [curve, how, setting] of [['OutBounce', 'count', '11'], ['OutBounce', 'bound', '0.01'], ['InOutBack', 'count', '7']]) {
    await choose(curve);
    await tab('export');
    await page.locator(`input[name="css-by"][value="${how}"]`).check();
    await page.locator(how === 'count' ? '#css-count' : '#css-bound').fill(setting);
    await page.locator('#css-form button[type="submit"]').click();
    const css = await page.locator('#css-out').inputValue();
    const note = await text('#css-note');
    const stops = linearStops(css);
    // By count the stops stand evenly at k / (n - 1), by bound at the
    // percentages written, each a thousandth.
    const times = stops.map(([, percent], k) => Math.fround(percent === undefined ? k / (stops.length - 1)
      : Math.round(parseFloat(percent) * 10) / 1000));
    const bits = evalBatch(times.map((t) => `${curve} ${hex(bitsOfSingle(t))}` + (isBack(curve) ? ' 1.70158' : '')));
    const wrong = stops.filter(([value], k) => bitsOfSingle(Number(value)) !== bits[k]);
    const supported = await page.evaluate((css) => CSS.supports('transition-timing-function', css), css);
    // The greatest deviation between stops, from the module's results at the
    // times j / 4000, as the note says it is measured.
    const checks = [];
    for (let j = 0; j <= 4000; ++j) checks.push(`${curve} ${hex(bitsOfSingle(Math.fround(j / 4000)))}` +
      (isBack(curve) ? ' 1.70158' : ''));
    const truth = evalBatch(checks).map(valueOfBits);
    let worst = 0;
    for (let j = 0; j <= 4000; ++j) {
      const t = j / 4000;
      let s = 1;
      while (s < times.length - 1 && times[s] < t) ++s;
      const [t0, t1] = [times[s - 1], times[s]];
      const [v0, v1] = [Number(stops[s - 1][0]), Number(stops[s][0])];
      worst = Math.max(worst, Math.abs(truth[j] - (v0 + ((v1 - v0) * (t - t0)) / (t1 - t0))));
    }
    const stated = Number(note.match(/greatest deviation between stops is ([\d.e-]+)/)?.[1]);
    check(`the linear() of ${curve} by ${how} ${setting}`, supported && wrong.length === 0 &&
      (how === 'count' ? stops.length === Number(setting) && note.includes('evenly spaced') :
        worst <= Number(setting) && note.includes(`a deviation of ${setting} allows`)) &&
      Math.abs(stated - worst) <= worst * 0.01 + 1e-9 && times[0] === 0 && times.at(-1) === 1,
      `${css}: supported ${supported}, ${wrong.length} stops not the module's, deviation ${worst}, the note says '${note}'`);
    await page.locator('#copy-css').click();
    check(`the copied CSS of ${curve}`, (await page.evaluate(() => navigator.clipboard.readText())) === css, 'differs');
    await page.locator('#copy-json').click();
    const json = JSON.parse(await page.evaluate(() => navigator.clipboard.readText()));
    check(`the JSON of ${curve}'s stops`, json.length === stops.length &&
      json.every(([t, v], k) => bitsOfSingle(t) === bitsOfSingle(times[k]) && bitsOfSingle(v) === bits[k]),
      `got ${JSON.stringify(json).slice(0, 200)}`);
  }
  {
    await choose('InOutBack');
    await tab('export');
    await page.locator('input[name="css-by"][value="count"]').check();
    await page.locator('#css-count').fill('21');
    await page.locator('#css-form button[type="submit"]').click();
    const values = linearStops(await page.locator('#css-out').inputValue()).map(([v]) => Number(v));
    check('an overshooting curve gives stops beyond 0..1', Math.min(...values) < 0 && Math.max(...values) > 1,
      `its stops span ${Math.min(...values)} to ${Math.max(...values)}`);
  }

  // ---- Addresses: what the page cannot take it says, and it shows the
  // curve it showed before, with the address telling what is shown.
  const ADDRESSES = [
    // hash, the curve shown, a phrase of the note (none: no note)
    ['#%', 'OutBounce', 'broken escape'], ['#100%', 'OutBounce', 'broken escape'], ['#%E2%80', 'OutBounce', 'broken escape'],
    ['#OutBack(', 'OutBack', null], ['#outback', 'OutBack', null], ['#22', 'InOutBack', null],
    ['#InOutElastic', 'OutBounce', "No curve is named 'InOutElastic'"],
    ['#InBack?t=abc', 'InBack', "The time in the address: cannot read 'abc'"],
  ];
  for (const [hash, curve, phrase] of ADDRESSES) {
    await fresh(hash);
    const note = page.locator('#address-note');
    const shown = await text('#chosen-name');
    const address = hashOf(page.url());
    check(`the address ${hash}`, shown === `${curve}(` && (phrase === null ? !(await note.isVisible()) :
      (await note.isVisible()) && (await note.textContent()).includes(phrase)) && address.startsWith(`#${curve}?`),
      `it shows ${shown}, the note '${await note.textContent()}', the address ${address}`);
  }
  // A later typed address chooses, and leaves an address that is not stale.
  await fresh('#inquad');
  await page.evaluate(() => { location.hash = 'OutCirc'; });
  await page.waitForFunction(() => document.getElementById('chosen-name').textContent === 'OutCirc(');
  await typeTime('0.3');
  check('the address follows what is typed', hashOf(page.url()).startsWith('#OutCirc?t=0.3&'),
    `it is ${new URL(page.url()).hash}`);

  // ---- A link carries the state: opened in a new page it shows the same;
  // back and forward go through the choices.
  await fresh();
  await choose('InOutBack');
  await typeOvershoot('2.5');
  await typeTime('0.3');
  await view('wide');
  await tab('compare');
  await page.locator('#compare').check();
  await page.locator('#compare-curve').selectOption('InBack');
  await page.locator('#compare-curve-2').selectOption('Linear');
  await page.locator('#slope').check();
  await tab('motion');
  await page.locator('#duration').fill('2.5');
  await page.locator('#duration').press('Enter');
  await page.locator('#duration').blur();
  const stateOf = (target) => target.evaluate(() => ({
    curve: document.getElementById('chosen-name').textContent,
    readout: ['time', 'result', 'bits'].map((k) => document.getElementById(`readout-${k}`).textContent).join(' '),
    overshoot: document.getElementById('overshoot-input').value,
    wide: document.querySelector('input[name="view"][value="wide"]').checked,
    duration: document.getElementById('duration').value,
    compare: [...document.querySelectorAll('#plot path.compare-curve')].map((p) => p.dataset.curve).join(),
    slope: document.getElementById('slope').checked,
    plot: document.querySelector('#plot path.curve').getAttribute('d'),
  }));
  const shared = await stateOf(page);
  {
    const link = page.url();
    const other = await context.newPage();
    watch(other, 'the linked page');
    await other.goto(link);
    await ready(other);
    const opened = await stateOf(other);
    check('a link opened in a new page shows the same', JSON.stringify(opened) === JSON.stringify(shared) &&
      shared.compare === 'InBack,Linear' && shared.duration === '2.5' && shared.wide && shared.slope,
      `shared ${JSON.stringify({ ...shared, plot: '' })}, opened ${JSON.stringify({ ...opened, plot: '' })}`);
    await other.close();
  }
  await choose('OutSine');
  await choose('InQuart');
  await page.goBack();
  await page.waitForFunction(() => document.getElementById('chosen-name').textContent === 'OutSine(');
  await page.goBack();
  await page.waitForFunction(() => document.getElementById('chosen-name').textContent === 'InOutBack(');
  check('back returns to the state before', JSON.stringify(await stateOf(page)) === JSON.stringify(shared),
    `${JSON.stringify({ ...(await stateOf(page)), plot: '' })}`);
  await page.goForward();
  await page.waitForFunction(() => document.getElementById('chosen-name').textContent === 'OutSine(');

  // ---- Finding a curve: the filter keeps the cells whose name or family
  // holds what is typed, and the arrow keys move among those.
  await fresh();
  const shownCells = () => page.locator('#grid .cell:not([hidden])').evaluateAll((n) => n.map((c) => c.dataset.curve).join());
  for (const [typed, expected] of [['back', 'InBack,OutBack,InOutBack'], ['InOut', GRID_ROWS.slice(0, 9).map((r) => r[2]).join()],
    ['bounce(', 'InBounce,OutBounce,InOutBounce'], ['', GRID_ROWS.flat().join()]]) {
    await page.locator('#filter').fill(typed);
    check(`the filter '${typed}'`, (await shownCells()) === expected, `it shows ${await shownCells()}`);
  }
  await page.locator('#filter').fill('elastic');
  check('a filter that finds nothing says so', (await shownCells()) === '' &&
    (await text('#filter-note')).includes("No curve's name or family holds 'elastic'"), `'${await text('#filter-note')}'`);
  await page.locator('#filter').fill('quad');
  await page.locator('#grid .cell[data-curve="InQuad"]').focus();
  await page.keyboard.press('End');
  check('the arrow keys among the cells found', (await page.evaluate(() => document.activeElement.dataset.curve)) === 'InOutQuad',
    `on ${await page.evaluate(() => document.activeElement.dataset.curve)}`);
  await page.keyboard.press('Enter');
  check('a cell found chooses', (await text('#chosen-name')) === 'InOutQuad(', `shows ${await text('#chosen-name')}`);
  await page.locator('#filter').fill('');

  // ---- Keyboard alone: the grid is one Tab stop, the arrow keys move in it,
  // Enter chooses, the next Tab is the plot, and the tabs move by arrows.
  await fresh('#linear');
  await page.locator('body').focus();
  let tabs = 0;
  while (tabs < 10 && !(await page.evaluate(() => document.activeElement?.classList.contains('cell')))) {
    await page.keyboard.press('Tab');
    ++tabs;
  }
  const focused = () => page.evaluate(() => document.activeElement?.dataset.curve ?? document.activeElement?.id);
  check('the grid within a few Tab stops', tabs <= 4 && (await focused()) === 'Linear',
    `after ${tabs} Tabs the focus is on ${await focused()}`);
  for (const [press, expected] of [['ArrowUp', 'InBounce'], ['ArrowRight', 'OutBounce'], ['ArrowRight', 'InOutBounce'],
    ['ArrowUp', 'InOutBack'], ['ArrowLeft', 'OutBack'], ['Home', 'InQuad'], ['ArrowDown', 'InCubic'],
    ['End', 'Linear'], ['ArrowUp', 'InBounce'], ['ArrowRight', 'OutBounce']]) {
    await page.keyboard.press(press);
    check(`the arrow keys in the grid: ${press}`, (await focused()) === expected, `on ${await focused()}, expected ${expected}`);
  }
  await page.keyboard.press('Enter');
  check('Enter on a cell chooses it', (await text('#chosen-name')) === 'OutBounce(', `shows ${await text('#chosen-name')}`);
  let toPlot = 0;
  while (toPlot < 6 && (await focused()) !== 'plot') {
    await page.keyboard.press('Tab');
    ++toPlot;
  }
  check('the plot a few Tab stops on', (await focused()) === 'plot', `the focus is on ${await focused()}`);
  await page.locator('#tab-time').focus();
  await page.keyboard.press('ArrowRight');
  check('the arrow keys move between the tabs', (await focused()) === 'tab-compare' &&
    (await page.locator('#panel-compare').isVisible()) && !(await page.locator('#panel-time').isVisible()),
    `the focus is on ${await focused()}`);

  // ---- At each size: choosing leaves the chosen curve's name and plot on
  // screen; nothing scrolls sideways, down to 320 px; the plot's words stay
  // inside it; on a wide screen the chosen column fits the window, compare
  // on, and never scrolls on its own; on a phone an address brings the curve
  // into view, and a button leads back to the grid.
  const onScreen = () => page.evaluate(() => {
    const inside = (id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth && box.height > 0;
    };
    return { name: inside('chosen-name'), plot: inside('plot') };
  });
  const sideways = () => page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  const SIZES = [[1920, 1080, 'light', 'none'], [1280, 800, 'dark', 'none'], [1024, 768, 'light', 'active'],
    [768, 1024, 'dark', 'active'], [390, 844, 'light', 'none'], [320, 640, 'dark', 'none']];
  for (const [width, height, colorScheme, forcedColors] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.emulateMedia({ colorScheme, forcedColors });
    await fresh();
    const size = `${width}x${height} (${colorScheme}${forcedColors === 'active' ? ', forced colours' : ''})`;
    check(`${size}: no sideways scroll`, (await sideways()) <= 0, `${await sideways()} px too wide`);
    for (const [curve, how] of [['OutBack', 'pointer'], ['InOutBounce', 'keyboard']]) {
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
      // Compare on, two curves beside it, each tab in turn, scrolled to the
      // grid's bottom row: the whole column in the window.
      await tab('compare');
      await page.locator('#compare').check();
      await page.locator('#compare-curve-2').selectOption('InBack');
      for (const name of ['time', 'compare', 'motion', 'export']) {
        await tab(name);
        await page.locator('#grid .cell[data-curve="Linear"]').scrollIntoViewIfNeeded();
        const fit = await page.evaluate(() => {
          const chosen = document.getElementById('chosen');
          const box = chosen.getBoundingClientRect();
          const plotBox = document.getElementById('plot').getBoundingClientRect();
          return { top: Math.round(box.top), bottom: Math.round(box.bottom), plotTop: plotBox.top, plotBottom: plotBox.bottom,
            scrolls: chosen.scrollHeight > chosen.clientHeight + 1 || getComputedStyle(chosen).overflowY !== 'visible' };
        });
        check(`${size}: the chosen column fits, compare on, the ${name} tab`, !fit.scrolls &&
          fit.bottom - fit.top <= height && fit.plotTop >= 0 && fit.plotBottom <= height, JSON.stringify(fit));
      }
      await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
      const plotBox = await page.locator('#plot').boundingBox();
      const gridBox = await page.locator('#grid').boundingBox();
      check(`${size}: the plot stays beside the grid at the page's end`, (await onScreen()).plot &&
        plotBox.x >= gridBox.x + gridBox.width, `plot at x ${plotBox.x}`);
      await tab('time');
    } else {
      await fresh('#InBack?t=0.25');
      check(`${size}: an address brings its curve into view`, (await onScreen()).name && (await onScreen()).plot,
        JSON.stringify(await onScreen()));
      await page.locator('#to-grid').click();
      const back = await page.evaluate(() => {
        const cell = document.querySelector('#grid .cell[data-curve="InBack"]').getBoundingClientRect();
        return { cell: cell.top >= 0 && cell.bottom <= innerHeight, focus: document.activeElement.dataset.curve };
      });
      check(`${size}: the way back to the grid`, back.cell && back.focus === 'InBack', JSON.stringify(back));
    }
    // Every word on the plot stands inside it, in both views: InOutBack has
    // a peak and a dip, and the wide view the longest labels.
    await fresh('#InOutBack');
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
    const smallest = await page.evaluate(() => Math.min(...[...document.querySelectorAll('#plot text')]
      .map((node) => parseFloat(getComputedStyle(node).fontSize) * node.ownerSVGElement.getScreenCTM().a)));
    check(`${size}: the plot's labels are at least 11 px`, smallest >= 11, `the smallest is ${smallest} px`);
    // No word breaks across two lines: the command, the readout, the names.
    await typeTime('0.31041667');
    const broken = await page.evaluate(() => {
      const split = [];
      for (const node of document.querySelectorAll('#readout-row code, #readout dd, #chosen-name, .cell .name, #formula')) {
        const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
        for (let t = walker.nextNode(); t; t = walker.nextNode())
          for (const match of t.data.matchAll(/\S+/g)) {
            const range = document.createRange();
            range.setStart(t, match.index);
            range.setEnd(t, match.index + match[0].length);
            const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
            if (lines.size > 1) split.push(match[0]);
          }
      }
      return split;
    });
    check(`${size}: no word broken across lines`, broken.length === 0, `broken: ${broken.join(', ')}`);
    if (width === 1920 || width === 1280 || width === 1024 || width === 390) {
      await page.evaluate(() => scrollTo(0, 0));
      await page.screenshot({ path: path.join(work, `explore-${width}x${height}.png`) });
    }
  }
  await page.setViewportSize({ width: 1280, height: 1000 });
  await page.emulateMedia({ colorScheme: 'light', forcedColors: 'none' });
  check('a vertical swipe on the plot scrolls the page',
    (await page.locator('#plot').evaluate((node) => getComputedStyle(node).touchAction)) === 'pan-y', 'touch-action is not pan-y');

  // ---- Colours: every text at least 4.5:1 on what it stands on, the
  // moving objects 3:1 on their lane, the axes 3:1, in the light and the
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
      const texts = [...document.querySelectorAll('h1, h2, p, dt, dd, code, label, legend, button, output, .position, ' +
        '.stage-name, summary, textarea')]
        .filter((node) => node.checkVisibility() && node.textContent.trim())
        .map((node) => ({ what: node.id || node.className || node.tagName, fg: getComputedStyle(node).color,
          bg: background(node) }));
      const page = background(document.getElementById('plot'));
      const band = getComputedStyle(document.querySelector('#plot .band')).fill;
      const svgTexts = [...document.querySelectorAll('#plot text')].map((node) => ({
        what: node.textContent, fg: getComputedStyle(node).fill, bg: page, band }));
      const cell = (pressed) => {
        const s = getComputedStyle(document.querySelector(`#grid .cell[aria-pressed="${pressed}"]`));
        return `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor} ${s.boxShadow} ${s.borderColor}`;
      };
      return {
        paper: page, texts, svgTexts,
        things: [...document.querySelectorAll('.thing-move')].map((node) => ({ what: node.parentElement.parentElement.dataset.curve,
          fg: getComputedStyle(node).backgroundColor, bg: background(node.parentElement) })),
        axis: { fg: getComputedStyle(document.querySelector('#plot .axis')).stroke, bg: page },
        curve: { fg: getComputedStyle(document.querySelector('#plot .curve')).stroke, bg: page },
        chosenCell: cell(true), otherCell: cell(false),
      };
    });
  }
  const seen = [];
  for (const [scheme, forced] of [['light', 'none'], ['dark', 'none'], ['light', 'active'], ['dark', 'active']]) {
    await page.emulateMedia({ colorScheme: scheme, forcedColors: forced });
    await fresh('#OutBack?compare=Linear,InBack');
    await tab('motion');
    const c = await colours();
    const label = `${scheme}${forced === 'active' ? ', forced colours' : ''}`;
    seen.push(c.paper);
    const weak = [...c.texts, ...c.svgTexts].filter((t) => contrast(t.fg, t.bg) < 4.5 ||
      (t.band && t.band !== 'none' && contrast(t.fg, t.band) < 4.5));
    check(`${label}: text contrast`, weak.length === 0,
      weak.slice(0, 5).map((t) => `${t.what} ${t.fg} on ${t.bg} (${contrast(t.fg, t.bg).toFixed(2)})`).join('; '));
    const faint = c.things.filter((m) => contrast(m.fg, m.bg) < 3);
    check(`${label}: the moving objects on their lanes`, c.things.length === 3 && faint.length === 0,
      faint.map((m) => `${m.what} ${m.fg} on ${m.bg} (${contrast(m.fg, m.bg).toFixed(2)})`).join('; '));
    for (const what of ['axis', 'curve'])
      check(`${label}: the ${what} on the page`, contrast(c[what].fg, c[what].bg) >= 3,
        `${c[what].fg} on ${c[what].bg} (${contrast(c[what].fg, c[what].bg).toFixed(2)})`);
    check(`${label}: the chosen cell stands out`, c.chosenCell !== c.otherCell, `both are ${c.chosenCell}`);
  }
  check('the dark scheme is dark', luminance(seen[1]) < 0.05 && luminance(seen[0]) > 0.8, `pages ${seen}`);
  await page.emulateMedia({ colorScheme: 'light', forcedColors: 'none' });

  // ---- Without script the page says why it is empty; without WebAssembly
  // it says that in one line; and with curves that differ from the
  // module's results it embedded it shows none of them.
  {
    const bare = await context.browser()?.newContext?.({ javaScriptEnabled: false });
    const noScript = bare ? await bare.newPage() : null;
    if (noScript) {
      await noScript.goto(pageUrl);
      check('a notice without script', (await noScript.locator('noscript p').isVisible()) &&
        !(await noScript.locator('#plot').isVisible()), 'no notice, or an empty frame shown');
      await bare.close();
    }
    const noWasm = await context.newPage();
    await noWasm.addInitScript(() => { delete globalThis.WebAssembly; });
    await noWasm.goto(pageUrl);
    await ready(noWasm);
    const line = await noWasm.locator('#failure').textContent();
    check('a browser without WebAssembly gets a line, not a blank page', (await noWasm.locator('#failure').isVisible()) &&
      /cannot run WebAssembly/.test(line) && !(await noWasm.locator('#explorer').isVisible()), `it shows '${line}'`);
    await noWasm.close();
    const altered = path.join(pageFolder, 'altered.html');
    fs.writeFileSync(altered, html.replace(/("checks":\[\s*\[\d+,"[0-9a-f]{8}","[0-9a-f]{8}",")([0-9a-f])/,
      (all, head, digit) => head + (digit === '0' ? '1' : '0')));
    const wrongPage = await context.newPage();
    await wrongPage.goto(pathToFileURL(altered).href);
    await ready(wrongPage);
    check('curves that differ from the module\'s are not shown', (await wrongPage.locator('#failure').isVisible()) &&
      /differ from those of/.test(await wrongPage.locator('#failure').textContent()) &&
      !(await wrongPage.locator('#explorer').isVisible()), `it shows '${await wrongPage.locator('#failure').textContent()}'`);
    await wrongPage.close();
  }

  // ---- Motion. With less motion asked for, nothing moves until Play; Play
  // runs the chosen curve and the compared ones on one clock, each object's
  // transform and opacity the curve's results; Pause stops it.
  await fresh('#OutBack?compare=Linear,InOutBounce&duration=1');
  await tab('motion');
  const motion = () => page.evaluate(() => document.getAnimations().filter((a) => a.effect.target.closest('#chosen'))
    .map((a) => ({ target: a.effect.target.id || a.effect.target.dataset.kind, state: a.playState,
      duration: a.effect.getTiming().duration, iterations: a.effect.getTiming().iterations, time: a.currentTime })));
  check('no motion by itself when less is asked for', (await motion()).length === 0 &&
    (await page.locator('#play').getAttribute('aria-pressed')) === 'false', JSON.stringify(await motion()));
  check('a row a curve in motion, side by side', (await page.locator('#stage .stage-row').evaluateAll((rows) =>
    rows.map((r) => r.dataset.curve).join())) === 'OutBack,Linear,InOutBounce', 'other rows');
  await page.locator('#play').focus();
  await page.keyboard.press('Space');
  {
    const playing = await motion();
    check('play runs the marker and four objects a curve, on one clock, for three cycles', playing.length === 13 &&
      playing.every((a) => a.state === 'running' && a.duration === 1250 && a.iterations === 3) &&
      new Set(playing.map((a) => Math.round(a.time))).size <= 2, JSON.stringify(playing.slice(0, 3)));
    // Held at times of the run, each object stands where the results put it.
    const SAMPLES = [0, 60, 120, 200, 240, 300, 360, 420, 480];
    const rows = ['OutBack', 'Linear', 'InOutBounce'];
    const lines = [];
    for (const curve of rows) for (const i of SAMPLES) lines.push(`${curve} ${hex(plotTime(i))}` + (isBack(curve) ? ' 1.70158' : ''));
    const results = evalBatch(lines).map(valueOfBits);
    const seenStyles = await page.evaluate((SAMPLES) => {
      const animations = document.getAnimations();
      for (const a of animations) a.pause();
      const out = [];
      for (const i of SAMPLES) {
        for (const a of animations) a.currentTime = (i / 480) * 0.8 * 1250;
        out.push([...document.querySelectorAll('#stage .stage-row')].map((row) => {
          const lane = row.querySelector('.lane');
          const read = (kind) => {
            const style = getComputedStyle(row.querySelector(`.thing-${kind}`));
            return { m: new DOMMatrix(style.transform), opacity: Number(style.opacity) };
          };
          return { lane: lane.clientWidth - 16, move: read('move'), grow: read('grow'), turn: read('turn'), fade: read('fade') };
        }));
      }
      return out.map((rowsAt) => rowsAt.map((r) => ({ lane: r.lane, x: r.move.m.e, scale: r.grow.m.a,
        angle: (Math.atan2(r.turn.m.b, r.turn.m.a) * 180) / Math.PI, opacity: r.fade.opacity })));
    }, SAMPLES);
    const off = [];
    rows.forEach((curve, r) => SAMPLES.forEach((i, s) => {
      const v = results[r * SAMPLES.length + s];
      const got = seenStyles[s][r];
      const angle = ((v * 180 + 540) % 360) - 180;
      if (Math.abs(got.x - v * got.lane) > 0.02 || Math.abs(got.scale - v) > 1e-4 ||
        Math.abs(((got.angle - angle + 540) % 360) - 180) > 0.01 ||
        Math.abs(got.opacity - Math.min(Math.max(v, 0), 1)) > 1e-4)
        off.push(`${curve} at ${i}/480: result ${v}, seen ${JSON.stringify(got)}`);
    }));
    check('the moving objects follow the results', off.length === 0, off.slice(0, 3).join('; '));
    const moved = new Set(seenStyles.map((rowsAt) => rowsAt[0].x)).size;
    check('the objects move', moved === SAMPLES.length, `${moved} places for ${SAMPLES.length} times`);
  }
  // A new duration takes effect where the objects stand; a wrong one is
  // refused with a word; 60 seconds is the longest.
  const progress = () => page.evaluate(() => {
    const a = document.getElementById('ghost').getAnimations()[0];
    const t = a.effect.getComputedTiming();
    return { done: t.currentIteration + t.progress, duration: a.effect.getTiming().duration };
  });
  for (const [typed, accepted] of [['100', false], ['60.001', false], ['0', false], ['0.09', false], ['', false], ['abc', false],
    ['60', true], ['0.1', true]]) {
    const before = (await progress()).duration;
    await page.locator('#duration').fill(typed);
    const note = await text('#duration-note');
    const after = (await progress()).duration;
    check(`the duration ${typed || '(empty)'} ${accepted ? 'taken' : 'refused'}`, accepted
      ? note === '' && after === (Number(typed) * 1000) / 0.8 && (await page.locator('#duration').getAttribute('aria-invalid')) === null
      : note.includes('from 0.1 to 60 seconds') && after === before &&
        (await page.locator('#duration').getAttribute('aria-invalid')) === 'true',
      `the note says '${note}', the cycle ${before} then ${after} ms`);
  }
  const [held, moved] = await page.evaluate(() => {
    const a = document.getElementById('ghost').getAnimations()[0];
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
  check('a new duration keeps the objects where they stand', moved.duration === 2500 &&
    Math.abs(moved.done - held.done) < 1e-6, `before ${JSON.stringify(held)}, after ${JSON.stringify(moved)}`);
  await page.locator('#play').click();
  check('pause stops the motion', (await motion()).length === 0 && (await text('#play')) === 'Play', JSON.stringify(await motion()));
  await page.locator('#play').click();
  await page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
  await page.waitForFunction(() => document.getElementById('play').getAttribute('aria-pressed') === 'false');
  check('the motion ends after its cycles', (await motion()).length === 0, JSON.stringify(await motion()));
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

  // Without the wish for less motion the motion starts by itself; a cell
  // pointed at or focused moves a few runs and then stands still, so that a
  // page left open does nothing.
  const moving = await context.newPage();
  watch(moving, 'second page');
  await moving.emulateMedia({ reducedMotion: 'no-preference' });
  await moving.goto(pageUrl);
  await ready(moving);
  await moving.waitForFunction(() => document.getElementById('play').getAttribute('aria-pressed') === 'true');
  const cellMotion = (curve) => moving.locator(`#grid .cell[data-curve="${curve}"] .dot`)
    .evaluate((dot) => dot.getAnimations().map((a) => `${a.playState} ${a.effect.getTiming().iterations}`).join());
  await moving.locator('#grid .cell[data-curve="InQuad"]').hover();
  check('a cell pointed at moves, a few runs', (await cellMotion('InQuad')) === 'running 2', `its motion: '${await cellMotion('InQuad')}'`);
  await moving.locator('h1').hover();
  check('and stops when left', (await cellMotion('InQuad')) === '', `its motion: '${await cellMotion('InQuad')}'`);
  await moving.locator('#grid .cell[data-curve="OutQuad"]').click();
  check('the chosen cell, focused, moves a few runs', (await cellMotion('OutQuad')) === 'running 2',
    `its motion: '${await cellMotion('OutQuad')}'`);
  await moving.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
  await moving.waitForTimeout(100);
  check('then nothing on the page moves', (await moving.evaluate(() => document.getAnimations().length)) === 0 &&
    (await moving.evaluate(() => document.activeElement.dataset.curve)) === 'OutQuad',
    `${await moving.evaluate(() => document.getAnimations().length)} animations left`);
  await moving.close();

  // The picture for the README, with nothing moving: a Back curve read off
  // at 0.3 with Linear to compare, at a size whose words stay legible at
  // 830 px.
  await page.setViewportSize({ width: 1000, height: 760 });
  await fresh('#OutBack?t=0.3&compare=Linear');
  await page.screenshot({ path: screenshot });
} catch (error) {
  failures.push(`the browser run stopped: ${error.stack ?? error}`);
} finally {
  await context.close();
}

if (failures.length) {
  console.error(`explore_check: ${failures.length} failures\n` + failures.join('\n'));
  process.exit(1);
}
console.log(`explore_check: all checks passed; screenshots in ${work}, the README's picture ${screenshot}`);
