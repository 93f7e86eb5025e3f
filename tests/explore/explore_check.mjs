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

function findChromium() {
  if (process.env.GRADIX_CHROMIUM) return process.env.GRADIX_CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(path.delimiter))
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  console.error('explore_check: no chromium on PATH: install Debian\'s chromium (make does) or set GRADIX_CHROMIUM');
  process.exit(2);
}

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

// ---- The page in the browser.
const isRoot = process.getuid?.() === 0;
const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
  executablePath: findChromium(),
  headless: true,
  // Chromium will not start as root inside its sandbox; nobody else needs it off.
  chromiumSandbox: !isRoot,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
  viewport: { width: 1280, height: 1000 },
  reducedMotion: 'reduce',
});
const pageUrl = pathToFileURL(pageFile).href;
function watch(page, label) {
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning')
      failures.push(`${label}: console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => failures.push(`${label}: page error: ${error.message}`));
  page.on('request', (request) => {
    if (request.url() !== pageUrl) failures.push(`${label}: the page asked for ${request.url()}`);
  });
}

try {
  const page = context.pages()[0] ?? await context.newPage();
  watch(page, 'page');
  await page.goto(pageUrl);
  const text = (selector) => page.locator(selector).textContent();
  const frames = (n) => page.evaluate((n) => new Promise((done) => {
    const next = (k) => (k === 0 ? done() : requestAnimationFrame(() => next(k - 1)));
    next(n);
  }), n);

  // The grid: one panel a curve, in position order, each drawn through its
  // 481 results from 0 to 1.
  const cells = await page.locator('#grid .cell').evaluateAll((nodes) => nodes.map((node) => ({
    curve: node.dataset.curve,
    points: (node.querySelector('path.curve')?.getAttribute('d') ?? '').match(/[ML]/g)?.length ?? 0,
  })));
  check('the grid has every curve', cells.map((c) => c.curve).join() === curveNames.map((c) => c.curve).join(),
    `got ${cells.map((c) => c.curve)}`);
  const undrawn = cells.filter((c) => c.points !== STEPS + 1);
  check('every curve is drawn', cells.length === curveNames.length && undrawn.length === 0,
    `${cells.length} panels; not drawn through ${STEPS + 1} points: ${undrawn.map((c) => `${c.curve} (${c.points})`)}`);

  // The readout at the time the keys lead to is what gradix eval prints for
  // that time, and the time is the one the keys lead to.
  async function readout(label, curve, index) {
    const time = await text('#readout-time');
    const result = await text('#readout-result');
    const bits = await text('#readout-bits');
    const shown = await text('#readout-output');
    const overshoot = curveNames.find((c) => c.curve === curve).back ? [await text('#overshoot-value')] : [];
    const args = ['eval', curve, time, ...overshoot];
    const r = run(args);
    check(`${label}: the readout of ${curve} at ${time}`, r.status === 0 && r.stdout === `${result} ${bits}\n` &&
      shown === `${result} ${bits}`, `the page shows ${result} ${bits} (${shown}); ${said(args, r)}`);
    if (index !== undefined)
      check(`${label}: the time of the readout`, bitsOfSingle(Number(time)) === bitsOfSingle(expectedTime(index)) &&
        time === times[index - FIRST].decimal, `got ${time}, expected ${index}/${STEPS}`);
    return { time, result, bits };
  }
  async function choose(curve) {
    await page.locator(`#grid .cell[data-curve="${curve}"]`).click();
    const shown = await text('#chosen-name');
    check(`choosing ${curve}`, shown === `${curve}(`, `the page shows ${shown}`);
    const formula = await text('#formula');
    check(`the formula of ${curve}`, formula === listedFormulas.get(curve),
      `the page shows '${formula}', the expression list '${listedFormulas.get(curve)}'`);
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
  const overshootFieldset = page.locator('#overshoot');
  check('a curve without overshoot has no slider', await overshootFieldset.isDisabled(), 'the slider is live');
  await choose('InBack');
  check('a Back curve has the slider', !(await overshootFieldset.isDisabled()), 'the slider is disabled');
  const curveD = () => page.locator('#plot path.curve').getAttribute('d');
  const cellD = () => page.locator('#grid .cell[data-curve="InBack"] path.curve').getAttribute('d');
  check('the usual overshoot first', (await text('#overshoot-value')) === '1.70158', `got ${await text('#overshoot-value')}`);
  await keys('Home', 'PageUp', 'PageUp', 'PageUp', 'PageUp', 'PageUp');
  await readout('InBack at the usual overshoot', 'InBack', 50);
  const before = { large: await curveD(), cell: await cellD() };
  const slider = page.locator('#overshoot');
  for (const [press, expected] of [['ArrowRight', '1.8'], ['ArrowLeft', '1.70158'], ['ArrowLeft', '1.7'],
    ['End', '4'], ['Home', '0'], ['ArrowRight', '0.1']]) {
    await slider.press(press);
    const value = await text('#overshoot-value');
    check(`the slider after ${press}`, value === expected, `shows ${value}, expected ${expected}`);
    await readout(`InBack at overshoot ${value}`, 'InBack', 50);
  }
  const after = { large: await curveD(), cell: await cellD() };
  check('the slider changes the Back curve shown', before.large !== after.large && before.cell !== after.cell,
    'the curve drawn stayed the same');
  await choose('InOutBack');
  await keys('Home', 'End');
  await readout('the overshoot kept for the next Back curve', 'InOutBack', STEPS);

  // Keyboard alone: a panel of the grid is chosen with Enter, play with Space.
  await page.locator('#grid .cell[data-curve="OutQuad"]').focus();
  await page.keyboard.press('Enter');
  check('Enter on a panel chooses it', (await text('#chosen-name')) === 'OutQuad(', `shows ${await text('#chosen-name')}`);

  // With less motion asked for, nothing moves until play; play moves the
  // marker, pause stops it.
  const marker = page.locator('#marker');
  const cx = () => marker.getAttribute('cx');
  const still = await cx();
  await frames(3);
  check('no motion by itself when less is asked for', (await cx()) === still &&
    (await page.locator('#play').getAttribute('aria-pressed')) === 'false', 'the marker moved');
  await page.locator('#play').focus();
  await page.keyboard.press('Space');
  await page.waitForFunction((x) => document.getElementById('marker').getAttribute('cx') !== x, still);
  await page.locator('#play').click();
  const stopped = await cx();
  await frames(3);
  check('pause stops the marker', (await cx()) === stopped, 'the marker moved on');
  // It stopped on the chosen curve: its echo on the plot is the point of the
  // curve drawn at the marker's time.
  const at = Number(await marker.getAttribute('data-index'));
  const points = (await curveD()).match(/[ML][^ML]+/g).map((p) => p.slice(1));
  const ghost = `${await page.locator('#ghost').getAttribute('cx')},${await page.locator('#ghost').getAttribute('cy')}`;
  check('the marker moves with the chosen curve', at > -FIRST && points[at + FIRST] === ghost,
    `at time ${at + FIRST}/${STEPS} the marker's echo is at ${ghost}, the curve at ${points[at + FIRST]}`);

  // Without that wish, the marker moves by itself.
  const moving = await context.newPage();
  watch(moving, 'second page');
  await moving.emulateMedia({ reducedMotion: 'no-preference' });
  await moving.goto(pageUrl);
  const start = await moving.locator('#marker').getAttribute('cx');
  await moving.waitForFunction((x) => document.getElementById('marker').getAttribute('cx') !== x, start);

  // The duration sets the pace: on a clock of the test's own (for the whole
  // context, so last), the marker stands where that share of the run from 0
  // to 1 has brought it, within the steps of one frame.
  const paced = await context.newPage();
  watch(paced, 'paced page');
  // Time stands still but for runFor.
  await paced.clock.install({ time: 0 });
  await paced.clock.pauseAt(1000);
  await paced.goto(pageUrl);
  const markerTime = async () => Number(await paced.locator('#marker').getAttribute('data-index')) + FIRST;
  // Each run goes on from where the last one stopped.
  let reached = 0;
  for (const [seconds, ms] of [['2', 500], ['4', 1000], ['0.5', 125]]) {
    await paced.locator('#duration').fill(seconds);
    await paced.locator('#play').click();
    await paced.clock.runFor(ms);
    await paced.locator('#play').click();
    const expected = reached + (ms / (Number(seconds) * 1000)) * STEPS;
    const frame = Math.ceil((17 / (Number(seconds) * 1000)) * STEPS) + 1;
    reached = await markerTime();
    check(`the marker's pace at a duration of ${seconds} s`, Math.abs(reached - expected) <= frame,
      `after ${ms} ms more it stands at ${reached}/${STEPS}, expected about ${expected}/${STEPS}`);
  }

  // The picture for the README, with nothing moving: OutBack at the usual
  // overshoot on the wide view, the marker where the paced runs left it
  // (about 0.74; the frames fall a few milliseconds apart from run to run).
  await paced.locator('#grid .cell[data-curve="OutBack"]').click();
  await paced.locator('input[name="view"][value="wide"]').check();
  const pacedPlot = paced.locator('#plot');
  await pacedPlot.focus();
  for (const key of ['Home', ...Array(9).fill('PageUp')]) await pacedPlot.press(key);
  await pacedPlot.blur();
  await paced.screenshot({ path: screenshot, fullPage: true });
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
