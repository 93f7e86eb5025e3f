// ---- The page: its state, its address, the tabs, and the start. The
// address carries the whole state (#OutBack?t=0.3&s=1.70158&view=unit&
// duration=1&compare=Linear), so that a link opens what was shown, and each
// choice is a step of the browser's history.
const data = JSON.parse(document.getElementById('gradix-data').textContent);
const formulas = JSON.parse(document.getElementById('gradix-formulas').textContent);
const curves = curvesOf(formulas);
const backNames = curves.filter((curve) => curve.back).map((curve) => curve.curve);
const pageName = `Gradix: the ${curves.length} curves`;
const USUAL_OVERSHOOT = 0x3fd9cd60; // 1.70158
const HALF = 0x3f000000; // 0.5
const WIDE_SCREEN = matchMedia('(min-width: 62rem)');
let evaluateBits = null;

// A curve by its name, its title or its position, in any letter case, as
// gradix eval takes it.
function byName(text) {
  const wanted = String(text).trim().toLowerCase();
  return curves.find((curve) => curve.curve.toLowerCase() === wanted || curve.title.toLowerCase() === wanted ||
    (/^\d+$/.test(wanted) && curve.position === Number(wanted)));
}

const state = {
  chosen: byName('OutBounce') ?? curves[0],
  time: HALF,
  overshoot: USUAL_OVERSHOOT,
  wide: false,
  seconds: 1,
  compare: [],
  slope: false,
  playing: false,
  playIndex: UNIT_LAST, // at rest, the objects stand where a run ends
};

// A curve's results at the plot's times, at the chosen overshoot; kept for
// the overshoots seen last.
const seriesCache = new Map();
function seriesOf(curve) {
  const key = `${curve.position}:${curve.back ? state.overshoot : 0}`;
  if (!seriesCache.has(key)) {
    if (seriesCache.size > 200) seriesCache.clear();
    seriesCache.set(key, seriesAt(evaluateBits, curve, state.overshoot));
  }
  return seriesCache.get(key);
}

// ---- The address.
function addressOf() {
  const parts = [`t=${exactText(state.time)}`, `s=${exactText(state.overshoot)}`, `view=${state.wide ? 'wide' : 'unit'}`,
    `duration=${state.seconds}`];
  if (state.compare.length) parts.push(`compare=${state.compare.map((curve) => curve.curve).join(',')}`);
  if (state.slope) parts.push('slope=on');
  return `#${state.chosen.curve}?${parts.join('&')}`;
}
let lastAddress = '';
function remember(how) {
  if (how === 'none' || !evaluateBits) return;
  const address = addressOf();
  if (address === location.hash && address === lastAddress) return;
  lastAddress = address;
  try {
    if (how === 'push' && address !== location.hash) history.pushState(null, '', address);
    else history.replaceState(null, '', address);
  } catch (error) {
    // A page opened from a file may not change its address; nothing is lost.
  }
}

// Reads the address into the state; what it cannot take is said in the
// note, and the state keeps what was shown before.
function readAddress() {
  const notes = [];
  const raw = location.hash.slice(1);
  const decode = (text) => {
    try {
      return decodeURIComponent(text);
    } catch (error) {
      return null;
    }
  };
  const question = raw.indexOf('?');
  const namePart = question < 0 ? raw : raw.slice(0, question);
  const query = question < 0 ? '' : raw.slice(question + 1);
  if (namePart !== '') {
    const name = decode(namePart);
    const curve = name === null ? undefined : byName(name);
    if (name === null) notes.push(`The address #${raw} holds a broken escape (a % is followed by two hex digits of ` +
      'whole UTF-8), so it names no curve');
    else if (!curve) notes.push(`No curve is named '${name}'; the names are those of the grid, such as InOutBack`);
    else state.chosen = curve;
  }
  for (const part of query.split('&').filter(Boolean)) {
    const equals = part.indexOf('=');
    const key = decode(equals < 0 ? part : part.slice(0, equals));
    const value = decode(equals < 0 ? '' : part.slice(equals + 1));
    if (key === null || value === null) {
      notes.push(`The address part '${part}' holds a broken escape`);
      continue;
    }
    const single = (what) => {
      const read = readSingle(value);
      if (read.error) notes.push(`The ${what} in the address: ${read.error}`);
      return read.bits;
    };
    if (key === 't') {
      const bits = single('time');
      if (bits !== undefined) state.time = bits;
    } else if (key === 's') {
      const bits = single('overshoot');
      if (bits !== undefined) state.overshoot = bits;
    } else if (key === 'view' && (value === 'unit' || value === 'wide')) {
      state.wide = value === 'wide';
    } else if (key === 'duration' && readDuration(value) !== null) {
      state.seconds = readDuration(value);
    } else if (key === 'compare') {
      const named = value.split(',').filter(Boolean).map((name) => [name, byName(name)]);
      for (const [name, curve] of named) if (!curve) notes.push(`No curve to compare is named '${name}'`);
      state.compare = [...new Set(named.map(([, curve]) => curve).filter(Boolean))].slice(0, 2);
    } else if (key === 'slope') {
      state.slope = value === 'on';
    } else {
      notes.push(`The address part '${part}' means nothing here; a link holds t, s, view, duration, compare and slope`);
    }
  }
  const note = byId('address-note');
  note.hidden = notes.length === 0;
  note.textContent = notes.length ? `${notes.join('. ')}. Shown: ${state.chosen.curve}.` : '';
}

// Shows the state as it stands in every control.
function showState() {
  for (const radio of document.querySelectorAll('input[name="view"]')) radio.checked = (radio.value === 'wide') === state.wide;
  byId('slope').checked = state.slope;
  byId('slope-note').hidden = !state.slope;
  duration.value = String(state.seconds);
  byId('overshoot-input').value = exactText(state.overshoot);
  const value = valueOf(state.overshoot);
  if (Number.isFinite(value)) slider.value = String(Math.min(Math.max(value, 0), 4));
  showCompare();
  for (const entry of gridEntries) {
    entry.cell.setAttribute('aria-pressed', String(entry.curve === state.chosen));
    if (!entry.cell.hidden) entry.cell.tabIndex = entry.curve === state.chosen ? 0 : -1;
  }
  showDetails();
  redrawAll();
}

function redrawAll() {
  drawGrid(gridEntries, seriesOf, state.chosen, exactText(state.overshoot));
  drawPlot();
  lastCss = null;
  byId('css-out').value = '';
  byId('css-note').textContent = '';
}

// Choosing from the grid brings the chosen curve into view where it does
// not stand beside the grid already.
function choose(curve, { reveal = false, record = 'push' } = {}) {
  state.chosen = curve;
  showState();
  remember(record);
  if (reveal) revealChosen();
}
function revealChosen() {
  const chosen = byId('chosen');
  const top = chosen.getBoundingClientRect().top;
  const bottom = plotFrame.getBoundingClientRect().bottom;
  if (top < 0 || bottom > innerHeight) chosen.scrollIntoView({ block: 'start' });
}
byId('to-grid').addEventListener('click', () => {
  // To the chosen curve's cell, where the arrow keys go on from.
  const cell = gridEntries.find((entry) => entry.curve === state.chosen && !entry.cell.hidden)?.cell;
  (cell ?? byId('all')).scrollIntoView({ block: 'center' });
  cell?.focus({ preventScroll: true });
});

// ---- The tabs under the plot: one panel shown at a time, so that the
// chosen curve's column fits the window; the arrow keys move between them.
const tabs = [...document.querySelectorAll('#tabs [role="tab"]')];
function selectTab(tab) {
  for (const other of tabs) {
    const selected = other === tab;
    other.setAttribute('aria-selected', String(selected));
    other.tabIndex = selected ? 0 : -1;
    byId(other.getAttribute('aria-controls')).hidden = !selected;
  }
  if (tab.id === 'tab-motion') placeMotion();
}
for (const tab of tabs) {
  tab.addEventListener('click', () => selectTab(tab));
  tab.addEventListener('keydown', (event) => {
    const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
    if (step === undefined) return;
    event.preventDefault();
    const next = tabs[(tabs.indexOf(tab) + step + tabs.length) % tabs.length];
    selectTab(next);
    next.focus();
  });
}

// ---- The filter of the grid.
const filterInput = byId('filter');
filterInput.addEventListener('input', () => {
  const shown = filterGrid(gridEntries, filterInput.value);
  byId('filter-note').textContent = filterInput.value.trim() === '' ? '' : shown === 0
    ? `No curve's name or family holds '${filterInput.value.trim()}'.` : `${shown} of ${curves.length} curves.`;
});

const { families, entries: gridEntries } = familyOrder(curves);

// ---- The start: the curves compiled, checked against the module's own
// results that gradix embedded, then the page.
function fail(message) {
  const failure = byId('failure');
  failure.hidden = false;
  failure.textContent = message;
  byId('explorer').hidden = true;
}

async function start() {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly, with which this page computes every curve; open it in a browser ' +
      'that can (any current one), or use gradix eval, table and plot instead.');
    return;
  }
  try {
    evaluateBits = await loadCurves();
  } catch (error) {
    fail(`This page could not compile its curves (${error.message}); open it in a current browser, or use ` +
      'gradix eval instead.');
    return;
  }
  const wrong = data.checks.filter(([position, time, overshoot, result]) =>
    evaluateBits(position, parseInt(time, 16), parseInt(overshoot, 16)) !== parseInt(result, 16));
  if (wrong.length) {
    const [position, time, overshoot, result] = wrong[0];
    fail(`The curves of this page differ from those of ${data.module}: at position ${position}, time 0x${time}, ` +
      `overshoot 0x${overshoot}, the module gave 0x${result}. The page shows nothing it cannot vouch for.`);
    return;
  }

  byId('page-name').textContent = pageName;
  byId('origin').textContent = `Every value on this page is computed, at any time and overshoot, by the module's own ` +
    `curve source compiled for the browser, and is the result ${data.module} gives: ${data.program} explore ` +
    `(${data.build}) checked ${data.checks.length} of its results when it wrote the page, and the page checks them again ` +
    'as it opens.';
  byId('where-from').textContent = 'The browser build of the curves is proven equal to both modules, the Windows ' +
    'and the native one, on every input. A machine can still differ in one place: the sine and exponential curves ' +
    'call the C library of the machine that runs them, so on a Windows whose msvcrt.dll rounds otherwise, those ' +
    'may differ in the last bit; gradix.exe verify tells.';
  makeGrid(byId('grid'), gridEntries, { choose, curveMotion: seriesOf });
  fillCompareLists(families, gridEntries);
  byId('explorer').hidden = false;

  readAddress();
  showState();
  lastAddress = '';
  remember('replace');
  if (location.hash !== '' && !WIDE_SCREEN.matches) revealChosen();

  // The address typed, or back and forward: the state it names.
  const follow = () => {
    if (location.hash === lastAddress) return;
    readAddress();
    showState();
    lastAddress = '';
    remember('replace');
  };
  addEventListener('popstate', follow);
  addEventListener('hashchange', follow);

  // Drawn again at a new size; a running motion goes on where it stands.
  let lastSize = '';
  new ResizeObserver(() => {
    const size = `${plotFrame.clientWidth}x${plotFrame.clientHeight}x${stage.clientWidth}`;
    if (size === lastSize) return;
    lastSize = size;
    drawPlot();
  }).observe(plotFrame);

  // Motion starts by itself only for those who have not asked for less.
  if (!lessMotion.matches) setPlaying(true);
}
start().catch((error) => fail(`This page stopped: ${error.message}`));
