// ---- The chosen curve, large, drawn at the size it is shown, so that its
// labels are as large on a phone as on a desk; its readout at the chosen
// time, exact at any time and overshoot; the compared curves and the slope.
const byId = (id) => document.getElementById(id);
const plot = byId('plot');
const plotFrame = byId('plot-frame');
let plotBox = null;
let plotMap = null;
let plotRange = null;
let cursorLine = null;
let cursorDot = null;
let hoverLine = null;

function viewRange() {
  return state.wide ? { from: 0, to: TIME_COUNT - 1 } : { from: UNIT_FIRST, to: UNIT_LAST };
}
const chosenSeries = () => seriesOf(state.chosen);

// The slope between the neighbours of each of the plot's times, from the
// results as they are: it shows where a curve is steep, not a value of it.
function slopeOf(series) {
  const slope = new Float64Array(TIME_COUNT).fill(NaN);
  for (let i = 1; i + 1 < TIME_COUNT; ++i)
    slope[i] = (series.values[i + 1] - series.values[i - 1]) / (plotTimes.values[i + 1] - plotTimes.values[i - 1]);
  return slope;
}

function label(svg, x, y, text, anchor, className = 'label') {
  const node = make('text', { class: className, x: round(x), y: round(y), 'text-anchor': anchor }, svg);
  node.textContent = text;
  return node;
}

function drawPlot() {
  const { from, to } = viewRange();
  const series = chosenSeries();
  const others = state.compare.map((curve) => seriesOf(curve));
  const width = plotFrame.clientWidth;
  const height = plotFrame.clientHeight;
  plot.setAttribute('viewBox', `0 0 ${width} ${height}`);
  plot.replaceChildren();
  // The scale: 0, 0.5 and 1, and the lowest and highest result drawn; a
  // label that would crowd one already there is left out, the extremes'
  // marks below still say them. The plot leaves room on its left for the
  // longest label shown, and above and below the results for the marks'
  // words: one line of them, or two in a narrow plot.
  const { low, high } = extremes(series, from, to);
  const scale = [{ value: 0, text: '0' }, { value: 1, text: '1' }];
  for (const i of [low, high])
    if (i >= 0) scale.push({ value: series.values[i], text: shortestDecimal(series.bits[i]), index: i });
  scale.push({ value: 0.5, text: '0.5' });
  const right = state.slope ? 64 : 18;
  const top = 12;
  const boxHeight = height - top - 30;
  const room = width - 64 - right < 300 ? 42 : 26;
  plotRange = valueRange([series, ...others], from, to, Math.max(0.1, room / Math.max(boxHeight - 2 * room, 1)));
  const levelY = (v) => top + ((plotRange.high - v) / (plotRange.high - plotRange.low)) * boxHeight;
  const shownScale = [];
  for (const mark of scale)
    if (!shownScale.some((other) => Math.abs(levelY(other.value) - levelY(mark.value)) < 14)) shownScale.push(mark);
  const left = Math.max(64, 24 + CHAR * Math.max(...shownScale.map((mark) => mark.text.length)));
  plotBox = { left, top, width: Math.max(width - left - right, 40), height: boxHeight };
  plotMap = drawFrame(plot, plotBox, from, to, plotRange);
  const bottom = plotBox.top + plotBox.height;
  const { X, Y } = plotMap;

  // Ticks at every quarter of the time.
  for (let i = from; i <= to; i += STEPS / 4) {
    const x = round(X(plotTimes.values[i]));
    make('line', { class: 'axis', x1: x, x2: x, y1: bottom, y2: bottom + 5 }, plot);
    label(plot, x, bottom + 19, shortestDecimal(plotTimes.bits[i]), 'middle').dataset.index = String(i);
  }
  for (const mark of shownScale) {
    const y = Y(mark.value);
    make('line', { class: 'axis', x1: plotBox.left - 5, x2: plotBox.left, y1: round(y), y2: round(y) }, plot);
    const node = label(plot, plotBox.left - 12, y + 4, mark.text, 'end');
    node.classList.add('scale-label');
    if (mark.index !== undefined) node.dataset.index = String(mark.index);
  }

  others.forEach((other, k) => {
    curvePath(other.values, from, to, plotMap, plot, `compare-curve compare-${k + 1}`).dataset.curve =
      state.compare[k].curve;
  });
  if (state.slope) drawSlope(series, from, to);
  curvePath(series.values, from, to, plotMap, plot, 'curve');

  // Where the curve leaves 0..1, its peak and its dip are marked with their
  // time and result.
  const marks = [];
  if (high >= 0 && series.values[high] > 1) marks.push({ i: high, kind: 'peak', above: true });
  if (low >= 0 && series.values[low] < 0) marks.push({ i: low, kind: 'dip', above: false });
  for (const { i, kind, above } of marks) {
    const x = X(plotTimes.values[i]);
    const y = Y(series.values[i]);
    const result = shortestDecimal(series.bits[i]);
    const time = shortestDecimal(plotTimes.bits[i]);
    const group = make('g', { class: 'extreme-mark', 'data-kind': kind, 'data-index': String(i) }, plot);
    make('circle', { class: 'extreme', cx: round(x), cy: round(y), r: 4 }, group);
    // One line where it fits in the plot, else two; kept inside the plot.
    const lines = [`${kind} ${result} `, `at t = ${time}`];
    const oneLine = CHAR * lines.join('').length <= plotBox.width - 8;
    const wide = CHAR * (oneLine ? lines.join('').length : Math.max(...lines.map((line) => line.length)));
    const tx = Math.max(plotBox.left + 4, Math.min(x - wide / 2, plotBox.left + plotBox.width - wide - 4));
    const extra = oneLine ? 0 : 14;
    const ty = above ? Math.max(y - 9 - extra, plotBox.top + 12) : Math.min(y + 17, bottom - 4 - extra);
    const text = make('text', { class: 'extreme-label', x: round(tx), y: round(ty) }, group);
    if (oneLine) text.textContent = lines.join('');
    else lines.forEach((line, k) => {
      make('tspan', { x: round(tx), dy: k === 0 ? 0 : 14 }, text).textContent = line;
    });
    text.dataset.result = result;
    text.dataset.time = time;
  }

  hoverLine = make('line', { class: 'hover-line', y1: plotBox.top, y2: bottom, visibility: 'hidden' }, plot);
  cursorLine = make('line', { class: 'cursor-line', y1: plotBox.top, y2: bottom }, plot);
  cursorDot = make('circle', { class: 'cursor-dot', r: 4.5 }, plot);
  showCursor();
  placeMotion();
}

function drawSlope(series, from, to) {
  const slope = slopeOf(series);
  let low = 0;
  let high = 0;
  for (let i = from; i <= to; ++i)
    if (Number.isFinite(slope[i])) {
      low = Math.min(low, slope[i]);
      high = Math.max(high, slope[i]);
    }
  if (high === low) high = low + 1;
  const map = { X: plotMap.X, Y: (v) => plotBox.top + ((high - v) / (high - low)) * plotBox.height };
  curvePath(slope, from, to, map, plot, 'slope-curve');
  const right = plotBox.left + plotBox.width + 6;
  const shown = (v) => String(Number(v.toPrecision(4)));
  label(plot, right, map.Y(high) + 12, shown(high), 'start', 'slope-label');
  if (low < 0) label(plot, right, map.Y(low) - 4, shown(low), 'start', 'slope-label');
  label(plot, right, map.Y(0) + 4, '0', 'start', 'slope-label');
  const note = byId('slope-note');
  note.hidden = false;
  note.textContent = `The slope (solid, its scale on the right: ${shown(low)} to ${shown(high)}) is the change ` +
    'of the result between the neighbours of each of the plot\'s times, over their distance.';
}

// ---- The readout at the chosen time: the result, its bits and the command
// that prints them, exact at any time.
function reading(time = state.time) {
  const bits = evaluateBits(state.chosen.position, time, state.overshoot);
  return { time: shortestDecimal(time), result: shortestDecimal(bits), bits: hex(bits) };
}
function commandLine() {
  const overshoot = state.chosen.back ? ` ${exactText(state.overshoot)}` : '';
  return `${data.program} eval ${state.chosen.curve} ${exactText(state.time)}${overshoot}`;
}

function showCursor() {
  const time = valueOf(state.time);
  const { from, to } = viewRange();
  const inView = time >= plotTimes.values[from] && time <= plotTimes.values[to];
  const read = reading();
  const x = inView ? round(plotMap.X(time)) : 0;
  const y = plotMap.Y(valueOf(evaluateBits(state.chosen.position, state.time, state.overshoot)));
  cursorLine.setAttribute('visibility', inView ? 'visible' : 'hidden');
  cursorLine.setAttribute('x1', String(x));
  cursorLine.setAttribute('x2', String(x));
  const dotShown = inView && Number.isFinite(y) && y >= 0 && y <= plotFrame.clientHeight;
  cursorDot.setAttribute('visibility', dotShown ? 'visible' : 'hidden');
  if (dotShown) {
    cursorDot.setAttribute('cx', String(x));
    cursorDot.setAttribute('cy', String(round(y)));
  }
  byId('readout-time').textContent = read.time;
  byId('readout-result').textContent = read.result;
  byId('readout-bits').textContent = read.bits;
  byId('readout-command').textContent = commandLine();
  byId('readout-output').textContent = `${read.result} ${read.bits}`;
  plot.setAttribute('aria-valuemin', shortestDecimal(plotTimes.bits[from]));
  plot.setAttribute('aria-valuemax', shortestDecimal(plotTimes.bits[to]));
  plot.setAttribute('aria-valuenow', Number.isFinite(time) ? String(time) : '0');
  plot.setAttribute('aria-valuetext', `time ${read.time}, result ${read.result}, bits ${read.bits}`);
}

// The time chosen: any single. Moving by the keys or the pointer takes the
// plot's times; a typed time is taken as it is.
function setTime(bits, { record = 'replace' } = {}) {
  state.time = bits >>> 0;
  showCursor();
  remember(record);
}

function timeAt(clientX) {
  const rect = plot.getBoundingClientRect();
  const x = ((clientX - rect.left) / rect.width) * plotFrame.clientWidth;
  const { from, to } = viewRange();
  const i = from + Math.round(((x - plotBox.left) / plotBox.width) * (to - from));
  return Math.min(Math.max(i, from), to);
}

// Pointing shows the time under the pointer and its result beside it; only
// a click, a tap or a drag chooses it, so that moving on to a button copies
// the time chosen.
const hover = byId('hover');
plot.addEventListener('pointermove', (event) => {
  const i = timeAt(event.clientX);
  if (event.buttons & 1) {
    setTime(plotTimes.bits[i]);
    return;
  }
  const read = reading(plotTimes.bits[i]);
  const x = round(plotMap.X(plotTimes.values[i]));
  hoverLine.setAttribute('x1', String(x));
  hoverLine.setAttribute('x2', String(x));
  hoverLine.setAttribute('visibility', 'visible');
  hover.hidden = false;
  hover.textContent = `t = ${read.time}: ${read.result}`;
});
plot.addEventListener('pointerleave', () => {
  hover.hidden = true;
  hoverLine?.setAttribute('visibility', 'hidden');
});
plot.addEventListener('pointerdown', (event) => {
  plot.focus();
  setTime(plotTimes.bits[timeAt(event.clientX)], { record: 'push' });
});
plot.addEventListener('keydown', (event) => {
  const { from, to } = viewRange();
  const time = valueOf(state.time);
  const here = Number.isFinite(time) ? Math.min(Math.max(nearestIndex(time), from), to) : from;
  const moves = {
    ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1,
    PageDown: -10, PageUp: 10, Home: from - here, End: to - here,
  };
  if (!(event.key in moves)) return;
  event.preventDefault();
  // A time between the plot's times goes first to the nearest of them.
  const onGrid = plotTimes.bits[here] === state.time;
  const next = Math.min(Math.max(here + (onGrid || Math.abs(moves[event.key]) > 1 ? moves[event.key] : 0), from), to);
  setTime(plotTimes.bits[next]);
});

// A typed time is read as gradix eval reads it, and taken exactly; the view
// widens for one beyond 0..1 within the wide view, and the note says where
// the plot cannot show it.
// A single typed in a field, read as gradix eval reads it: its bits, or
// undefined with the reason in the note.
function readField(input, note, example) {
  const text = input.value.trim();
  const read = text === '' ? { error: `write a number, such as ${example}` } : readSingle(text);
  if (read.error) input.setAttribute('aria-invalid', 'true');
  else input.removeAttribute('aria-invalid');
  note.classList.toggle('error', read.error !== undefined);
  if (read.error) note.textContent = read.error.charAt(0).toUpperCase() + read.error.slice(1) + '.';
  return read.bits;
}

byId('time-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const note = byId('time-note');
  const bits = readField(byId('time-input'), note, '0.3');
  if (bits === undefined) return;
  const read = { bits };
  const value = valueOf(read.bits);
  const inUnit = value >= 0 && value <= 1;
  const inWide = value >= plotTimes.values[0] && value <= plotTimes.values[TIME_COUNT - 1];
  note.textContent = inWide ? `Time ${shortestDecimal(read.bits)}.` :
    `Time ${shortestDecimal(read.bits)}: its result is exact, but it lies beyond what the plot shows.`;
  state.time = read.bits;
  if (!inUnit && inWide && !state.wide) setView(true, { record: 'none' });
  else showCursor();
  remember('push');
});

function setView(wide, { record = 'push' } = {}) {
  state.wide = wide;
  for (const radio of document.querySelectorAll('input[name="view"]')) radio.checked = (radio.value === 'wide') === wide;
  drawPlot();
  remember(record);
}
for (const radio of document.querySelectorAll('input[name="view"]'))
  radio.addEventListener('change', () => {
    if (radio.checked) setView(radio.value === 'wide');
  });

// ---- The overshoot: any single, typed as gradix eval takes it, or from 0
// to 4 by tenths on the slider.
const slider = byId('overshoot');
function setOvershoot(bits, { record = 'push' } = {}) {
  state.overshoot = bits >>> 0;
  const input = byId('overshoot-input');
  input.value = exactText(state.overshoot);
  input.removeAttribute('aria-invalid');
  const value = valueOf(state.overshoot);
  if (Number.isFinite(value)) slider.value = String(Math.min(Math.max(value, 0), 4));
  slider.setAttribute('aria-valuetext', exactText(state.overshoot));
  showDetails();
  redrawAll();
  remember(record);
}
slider.addEventListener('input', () => setOvershoot(readSingle(slider.value).bits, { record: 'replace' }));
slider.addEventListener('change', () => remember('push'));
byId('overshoot-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const bits = readField(byId('overshoot-input'), byId('overshoot-note'), '1.70158');
  if (bits !== undefined) setOvershoot(bits);
});

// ---- Compare: one or two more curves drawn faintly over the chosen one,
// on the same scale, and run beside it in motion; the lists go by family.
const compareBox = byId('compare');
const compareLists = [byId('compare-curve'), byId('compare-curve-2')];
function fillCompareLists(families, entries) {
  compareLists.forEach((list, k) => {
    if (k > 0) list.add(new Option('(none)', ''));
    for (const family of families) {
      const group = document.createElement('optgroup');
      group.label = family;
      for (const entry of entries.filter((e) => e.family === family)) group.append(new Option(entry.curve.title, entry.curve.curve));
      list.append(group);
    }
  });
  compareLists[0].value = 'Linear';
  compareLists[1].value = '';
}
function showCompare() {
  compareBox.checked = state.compare.length > 0;
  compareLists.forEach((list, k) => {
    list.disabled = !compareBox.checked;
    if (state.compare[k]) list.value = state.compare[k].curve;
    else if (k > 0) list.value = '';
  });
}
function readCompare() {
  state.compare = compareBox.checked
    ? [...new Set(compareLists.map((list) => list.value).filter(Boolean))].map(byName).filter(Boolean) : [];
  showCompare();
  drawPlot();
  remember('push');
}
compareBox.addEventListener('change', readCompare);
for (const list of compareLists) list.addEventListener('change', readCompare);
byId('slope').addEventListener('change', (event) => {
  state.slope = event.target.checked;
  byId('slope-note').hidden = !state.slope;
  drawPlot();
  remember('push');
});

function showDetails() {
  const curve = state.chosen;
  byId('chosen-name').textContent = curve.title;
  document.title = `${curve.title} \u2013 ${pageName}`;
  byId('formula').textContent = curve.formula;
  const terms = formulas.terms.filter((term) => curve.formula.includes(`${term.symbol}(`));
  // The terms a formula uses (the bounce R), told beside it and nowhere else.
  const told = byId('bounce-shape');
  told.hidden = terms.length === 0;
  told.querySelector('p').textContent = terms.map((term) => term.definition).join(' ');
  byId('overshoot-controls').disabled = !curve.back;
  byId('overshoot-note').classList.remove('error');
  byId('overshoot-note').textContent = curve.back
    ? `s = ${exactText(state.overshoot)}; any single, as gradix eval takes it (the usual is 1.70158).`
    : `${curve.curve} takes no overshoot; only ${backNames.slice(0, -1).join(', ')} and ` +
      `${backNames[backNames.length - 1]} do.`;
}
