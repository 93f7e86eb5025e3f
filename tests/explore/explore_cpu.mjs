// Measures what the explore page's motion costs: the renderer's CPU time a
// second while the marker plays, by the DevTools protocol's own metric
// (Performance.getMetrics: ProcessTime, the renderer process's CPU time, and
// TaskDuration, its main thread's busy time). A measurement run by hand, not
// a test:
//
//   node build/native/tests/explore/explore_cpu.mjs PAGE.html [ROUNDS]
//
// The page shows OutBack with Linear and InOutBounce to compare and the
// Motion tab open: the marker on the plot and three rows of four objects in
// motion, the most the page moves at once. Each round presses Play, waits a
// quarter of a second and measures the next three seconds, then pauses; the
// median of the rounds is printed at a desk's size and a phone's, with the
// plot in view and, where the page lets it leave the screen, with the plot
// scrolled out of view, and at rest (a cell of the grid focused, as after a
// choice).
// Chromium is the one named by $GRADIX_CHROMIUM, else the first on PATH.
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchOptions, playwright } from './browser.mjs';

const { chromium } = await playwright('explore_cpu');

if (process.argv.length < 3 || process.argv.length > 4) {
  console.error('usage: node explore_cpu.mjs PAGE.html [ROUNDS]');
  process.exit(2);
}
const pageUrl = `${pathToFileURL(path.resolve(process.argv[2])).href}#OutBack?compare=Linear,InOutBounce`;
const rounds = Number(process.argv[3] ?? 5);
const WINDOW_MS = 3000;

const browser = await chromium.launch(launchOptions('explore_cpu'));
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
try {
  for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }])
    await measureAt(viewport);
} finally {
  await browser.close();
}

async function measureAt(viewport) {
  const page = await browser.newPage({ viewport, reducedMotion: 'no-preference' });
  await page.goto(pageUrl);
  await page.waitForSelector('#explorer:not([hidden])');
  await page.locator('#tab-motion').click();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics
    .map((m) => [m.name, m.value]));
  const playing = async () => (await page.locator('#play').getAttribute('aria-pressed')) === 'true';
  const setPlaying = async (want) => {
    if ((await playing()) !== want) await page.locator('#play').evaluate((button) => button.click());
  };

  // A round's cost in milliseconds a second.
  async function measure(play) {
    await setPlaying(play);
    await page.waitForTimeout(250);
    const before = await metrics();
    await page.waitForTimeout(WINDOW_MS);
    const after = await metrics();
    await setPlaying(false);
    const perSecond = (name) => ((after[name] - before[name]) / (after.Timestamp - before.Timestamp)) * 1000;
    return { process: perSecond('ProcessTime'), task: perSecond('TaskDuration') };
  }
  // Scrolls so that the plot is in view, or out of it; false if it cannot.
  const scrollPlot = (inView) => page.evaluate((inView) => {
    const plot = document.getElementById('plot');
    const visible = () => {
      const box = plot.getBoundingClientRect();
      return box.bottom > 0 && box.top < innerHeight;
    };
    if (inView) plot.scrollIntoView({ block: 'center' });
    else for (const y of [0, document.documentElement.scrollHeight]) {
      window.scrollTo(0, y);
      if (!visible()) break;
    }
    return visible() === inView;
  }, inView);
  async function scenario(label, play, inView) {
    const size = `${viewport.width}x${viewport.height}`;
    if (!(await scrollPlot(inView))) {
      console.log(`${size}, ${label}: the plot stays in view wherever the page is scrolled`);
      return;
    }
    const results = [];
    for (let k = 0; k < rounds; ++k) results.push(await measure(play));
    console.log(`${size}, ${label}: renderer CPU ${median(results.map((r) => r.process)).toFixed(1)} ms/s, ` +
      `main thread busy ${median(results.map((r) => r.task)).toFixed(1)} ms/s (median of ${rounds} rounds of ` +
      `${WINDOW_MS / 1000} s)`);
  }
  await setPlaying(false);
  await scenario('playing, plot in view', true, true);
  await scenario('playing, plot out of view', true, false);
  await page.locator('#grid .cell[data-curve="OutBack"]').focus();
  await page.waitForFunction(() => document.getAnimations().length === 0);
  await scenario('at rest', false, true);
  await page.close();
}
