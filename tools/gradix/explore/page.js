'use strict';
// The page of gradix explore. It draws and reads off the results that the
// tool embedded; it never computes a curve. Times are (first + i) / steps as
// singles, i = 0 .. count - 1; the Back curves have a series at each of the
// embedded overshoots.
(function () {
  const SVG = 'http://www.w3.org/2000/svg';
  const data = JSON.parse(document.getElementById('gradix-data').textContent);
  const formulas = JSON.parse(document.getElementById('gradix-formulas').textContent);

  // A series as the tool writes it: tokens apart by single spaces, each the
  // shortest decimal of a single. Read as the nearest double and rounded to
  // the nearest single, which setFloat32 does, that decimal gives back the
  // single's bits; the tool checked this for every such token. A token
  // DECIMAL:BITS names its bits in hex, for the values no decimal gives back
  // (a NaN, whose sign and payload a decimal does not carry, or an infinity).
  const scratch = new DataView(new ArrayBuffer(4));
  function decode(series) {
    const tokens = series.split(' ');
    const texts = new Array(tokens.length);
    const bits = new Uint32Array(tokens.length);
    const values = new Float64Array(tokens.length);
    tokens.forEach((token, i) => {
      const colon = token.indexOf(':');
      if (colon < 0) {
        const value = Number(token);
        if (token === '' || !Number.isFinite(value)) throw new Error(`gradix explore: cannot read the value '${token}'`);
        scratch.setFloat32(0, value);
        texts[i] = token;
      } else {
        const pattern = token.slice(colon + 1);
        if (!/^[0-9a-f]{8}$/.test(pattern)) throw new Error(`gradix explore: cannot read the bits of '${token}'`);
        scratch.setUint32(0, parseInt(pattern, 16));
        texts[i] = token.slice(0, colon);
      }
      bits[i] = scratch.getUint32(0);
      values[i] = scratch.getFloat32(0);
    });
    return { texts, bits, values };
  }
  const hex = (bits) => '0x' + bits.toString(16).padStart(8, '0');

  const times = decode(data.times);
  const count = times.texts.length;
  const unitFirst = -data.first; // the index of time 0
  const unitLast = unitFirst + data.steps; // the index of time 1
  const overshoots = decode(data.overshoots);

  const formulaOf = new Map(formulas.rows.map((row) => [row.position, row]));
  const curves = data.curves.map((curve) => {
    const row = formulaOf.get(curve.position);
    if (!row || row.title !== curve.title)
      throw new Error(`gradix explore: no formula for ${curve.title} at position ${curve.position}`);
    return { ...curve, formula: row.formula, back: Array.isArray(curve.results), decoded: new Map() };
  });
  const backNames = curves.filter((curve) => curve.back).map((curve) => curve.curve);
  const pageName = `Gradix: the ${curves.length} curves`;

  // One curve's series: at overshoot o for a Back curve. Decoded on first use.
  function seriesOf(curve, o) {
    const key = curve.back ? o : 0;
    if (!curve.decoded.has(key)) {
      const series = decode(curve.back ? curve.results[o] : curve.results);
      if (series.texts.length !== count)
        throw new Error(`gradix explore: ${curve.curve} has ${series.texts.length} results for ${count} times`);
      curve.decoded.set(key, series);
    }
    return curve.decoded.get(key);
  }

  const byName = (name) => curves.find((curve) => curve.curve.toLowerCase() === name.toLowerCase());
  const state = {
    chosen: byName('OutBounce') || curves[0],
    overshoot: data.usualOvershoot,
    wide: false,
    cursor: unitFirst + data.steps / 2,
    playIndex: unitFirst,
    playing: false,
    seconds: 1,
    compare: null,
    slope: false,
  };
  const fromHash = byName(decodeURIComponent(location.hash.slice(1)));
  if (fromHash) state.chosen = fromHash;

  const byId = (id) => document.getElementById(id);
  const plot = byId('plot');
  const plotFrame = byId('plot-frame');
  const track = byId('track');
  const trackFrame = byId('track-frame');
  const slider = byId('overshoot');
  const playButton = byId('play');
  const duration = byId('duration');
  const ghost = byId('ghost');
  const timeMarker = byId('time-marker');
  const marker = byId('marker');
  const lessMotion = matchMedia('(prefers-reduced-motion: reduce)');

  function make(name, attributes, parent) {
    const node = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
    if (parent) parent.appendChild(node);
    return node;
  }
  const round = (x) => Math.round(x * 100) / 100;
  // The width of a character of the plot's 12 px monospace labels, a little
  // more than the usual 0.6em, for room to spare.
  const CHAR = 7.6;
  const translate = (x, y) => `translate(${round(x)}px, ${round(y)}px)`;

  function viewRange() {
    return state.wide ? { from: 0, to: count - 1 } : { from: unitFirst, to: unitLast };
  }

  // The results' span over the times from..to, with 0 and 1 always in it.
  function valueRange(seriesList, from, to, margin) {
    let low = 0;
    let high = 1;
    for (const series of seriesList)
      for (let i = from; i <= to; ++i) {
        const value = series.values[i];
        if (Number.isFinite(value)) {
          low = Math.min(low, value);
          high = Math.max(high, value);
        }
      }
    const extra = margin * (high - low);
    return { low: low - extra, high: high + extra };
  }

  // Where the first lowest and the first highest finite result over
  // from..to stand.
  function extremes(series, from, to) {
    let low = -1;
    let high = -1;
    for (let i = from; i <= to; ++i) {
      const value = series.values[i];
      if (!Number.isFinite(value)) continue;
      if (low < 0 || value < series.values[low]) low = i;
      if (high < 0 || value > series.values[high]) high = i;
    }
    return { low, high };
  }

  // A panel's frame in the box: the bands beyond 0 and 1, the levels 0 and
  // 1 and the axes; returns the mapping of times and results to the box.
  function drawFrame(svg, box, from, to, range) {
    const t0 = times.values[from];
    const t1 = times.values[to];
    const X = (t) => box.left + ((t - t0) / (t1 - t0)) * box.width;
    const Y = (v) => box.top + ((range.high - v) / (range.high - range.low)) * box.height;
    const clampY = (v) => Math.min(Math.max(Y(v), box.top), box.top + box.height);
    make('rect', { class: 'band', x: box.left, y: box.top, width: box.width, height: round(clampY(1) - box.top) }, svg);
    make('rect', { class: 'band', x: box.left, y: round(clampY(0)), width: box.width,
      height: round(box.top + box.height - clampY(0)) }, svg);
    for (const level of [0, 1])
      make('line', { class: 'level', x1: box.left, x2: box.left + box.width, y1: round(Y(level)), y2: round(Y(level)) }, svg);
    make('path', { class: 'axis', d: `M${box.left},${box.top}V${box.top + box.height}H${box.left + box.width}` }, svg);
    return { X, Y };
  }

  // The curve through its values at the times from..to, broken where a
  // value is not finite.
  function curvePath(values, from, to, map, svg, className) {
    let d = '';
    let drawing = false;
    for (let i = from; i <= to; ++i) {
      const value = values[i];
      if (!Number.isFinite(value)) {
        drawing = false;
        continue;
      }
      d += `${drawing ? 'L' : 'M'}${round(map.X(times.values[i]))},${round(map.Y(value))}`;
      drawing = true;
    }
    return make('path', { class: className, d }, svg);
  }

  // A marker's run from time 0 to 1, as keyframes of its transform: it goes
  // through the times in the first four fifths of a cycle and rests at 1 for
  // the last fifth. place(i) gives the marker's point at time index i, or
  // null where it has none.
  const RUN_SHARE = 0.8;
  function runKeyframes(place) {
    const frames = [];
    for (let i = unitFirst; i <= unitLast; ++i) {
      const point = place(i);
      frames.push({ offset: ((i - unitFirst) / data.steps) * RUN_SHARE, transform: translate(...(point ?? [0, 0])),
        opacity: point ? 1 : 0 });
    }
    frames.push({ ...frames[frames.length - 1], offset: 1 });
    return frames;
  }

  // ---- The grid: a family a row, In | Out | InOut, each at 0..1 and one
  // range for all, so that the levels 0 and 1 line up from panel to panel.
  // A curve's family and kind come from its name.
  const KINDS = ['In', 'Out', 'InOut'];
  const families = [];
  const cells = curves.map((curve) => {
    const parts = /^(InOut|In|Out)([A-Z]\w*)$/.exec(curve.curve);
    const family = parts ? parts[2] : curve.curve;
    let row = families.indexOf(family);
    if (row < 0) row = families.push(family) - 1;
    return { curve, row, column: parts ? KINDS.indexOf(parts[1]) : 0 };
  });
  const grid = byId('grid');
  const CELL = { width: 160, height: 100, box: { left: 6, top: 6, width: 148, height: 88 } };
  for (const entry of [...cells].sort((a, b) => a.row - b.row || a.column - b.column)) {
    const { curve } = entry;
    const cell = document.createElement('button');
    cell.type = 'button';
    cell.className = 'cell';
    cell.dataset.curve = curve.curve;
    cell.tabIndex = -1;
    cell.style.gridRow = String(entry.row + 1);
    cell.style.gridColumn = String(entry.column + 1);
    const frame = document.createElement('div');
    frame.className = 'frame';
    const svg = make('svg', { viewBox: `0 0 ${CELL.width} ${CELL.height}`, 'aria-hidden': 'true' }, frame);
    const dot = document.createElement('div');
    dot.className = 'dot';
    dot.hidden = true;
    frame.append(dot);
    const caption = document.createElement('span');
    const position = document.createElement('span');
    position.className = 'position';
    position.textContent = String(curve.position);
    caption.append(position, curve.curve);
    cell.append(frame, caption);
    cell.addEventListener('click', () => choose(curve, { reveal: true }));
    cell.addEventListener('pointerenter', () => animateCell(entry));
    cell.addEventListener('pointerleave', () => stopCell(entry));
    cell.addEventListener('focus', () => {
      for (const other of cells) other.cell.tabIndex = other === entry ? 0 : -1;
      animateCell(entry);
    });
    cell.addEventListener('blur', () => stopCell(entry));
    grid.appendChild(cell);
    Object.assign(entry, { cell, svg, dot, frame, map: null, animation: null });
  }

  // The arrow keys move between the cells, so that the grid is one stop of
  // the Tab key: left and right along the rows, up and down a column.
  const ordered = [...cells].sort((a, b) => a.row - b.row || a.column - b.column);
  grid.addEventListener('keydown', (event) => {
    const at = ordered.findIndex((entry) => entry.cell === document.activeElement);
    if (at < 0) return;
    const here = ordered[at];
    const inRow = (row) => ordered.filter((entry) => entry.row === row);
    const vertical = (row) => {
      const list = inRow(row);
      return list.length ? list.reduce((best, entry) =>
        (Math.abs(entry.column - here.column) < Math.abs(best.column - here.column) ? entry : best)) : here;
    };
    const moves = {
      ArrowLeft: () => ordered[Math.max(at - 1, 0)],
      ArrowRight: () => ordered[Math.min(at + 1, ordered.length - 1)],
      ArrowUp: () => vertical(here.row - 1),
      ArrowDown: () => vertical(here.row + 1),
      Home: () => ordered[0],
      End: () => ordered[ordered.length - 1],
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    moves[event.key]().cell.focus();
  });

  function drawGrid() {
    const seriesList = curves.map((curve) => seriesOf(curve, state.overshoot));
    const range = valueRange(seriesList, unitFirst, unitLast, 0.08);
    for (const entry of cells) {
      const { curve, cell, svg } = entry;
      svg.replaceChildren();
      entry.map = drawFrame(svg, CELL.box, unitFirst, unitLast, range);
      curvePath(seriesList[curves.indexOf(curve)].values, unitFirst, unitLast, entry.map, svg, 'curve');
      cell.setAttribute('aria-pressed', String(curve === state.chosen));
      cell.setAttribute('aria-label', `${curve.curve}, position ${curve.position}` +
        (curve.back ? `, at overshoot ${overshoots.texts[state.overshoot]}` : ''));
      if (entry.animation) animateCell(entry);
    }
  }

  // A cell pointed at or focused shows its curve in motion, as long as the
  // pointer or the focus stays.
  function animateCell(entry) {
    if (lessMotion.matches) return;
    entry.animation?.cancel();
    const series = seriesOf(entry.curve, state.overshoot);
    const scale = entry.frame.clientWidth / CELL.width;
    const place = (i) => (Number.isFinite(series.values[i])
      ? [entry.map.X(times.values[i]) * scale, entry.map.Y(series.values[i]) * scale] : null);
    entry.dot.hidden = false;
    entry.animation = entry.dot.animate(runKeyframes(place), { duration: 1250, iterations: Infinity });
  }
  function stopCell(entry) {
    if (entry.cell === document.activeElement || entry.cell.matches(':hover')) return;
    entry.animation?.cancel();
    entry.animation = null;
    entry.dot.hidden = true;
  }

  // ---- The chosen curve, large, drawn at the size it is shown, so that its
  // labels are as large on a phone as on a desk.
  let plotBox = null;
  let plotMap = null;
  let plotRange = null;
  let cursorLine = null;
  let cursorDot = null;

  function chosenSeries() {
    return seriesOf(state.chosen, state.overshoot);
  }
  function compareSeries() {
    return state.compare ? seriesOf(state.compare, state.overshoot) : null;
  }

  // The slope between the neighbours of each embedded time, from the
  // results as they are: it shows where a curve is steep, not a value of it.
  function slopeOf(series) {
    const slope = new Float64Array(count).fill(NaN);
    for (let i = 1; i + 1 < count; ++i)
      slope[i] = (series.values[i + 1] - series.values[i - 1]) / (times.values[i + 1] - times.values[i - 1]);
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
    const other = compareSeries();
    const width = plotFrame.clientWidth;
    const height = plotFrame.clientHeight;
    plot.setAttribute('viewBox', `0 0 ${width} ${height}`);
    plot.replaceChildren();
    // The scale: 0, 0.5 and 1, and the lowest and highest result drawn, as
    // the module gave them; a label that would crowd one already there is
    // left out, the extremes' marks below still say them. The plot leaves
    // room on its left for the longest label shown, and above and below the
    // results for the marks' words: one line of them, or two in a narrow
    // plot. The heights do not depend on the width, so the labels are
    // chosen first.
    const { low, high } = extremes(series, from, to);
    const scale = [{ value: 0, text: '0' }, { value: 1, text: '1' }];
    for (const i of [low, high])
      if (i >= 0) scale.push({ value: series.values[i], text: series.texts[i], index: i });
    scale.push({ value: 0.5, text: '0.5' });
    const right = state.slope ? 64 : 18;
    const top = 12;
    const boxHeight = height - top - 30;
    const room = width - 64 - right < 300 ? 42 : 26;
    plotRange = valueRange(other ? [series, other] : [series], from, to,
      Math.max(0.1, room / Math.max(boxHeight - 2 * room, 1)));
    const levelY = (v) => top + ((plotRange.high - v) / (plotRange.high - plotRange.low)) * boxHeight;
    const shownScale = [];
    for (const mark of scale)
      if (!shownScale.some((other) => Math.abs(levelY(other.value) - levelY(mark.value)) < 14)) shownScale.push(mark);
    const left = Math.max(64, 24 + CHAR * Math.max(...shownScale.map((mark) => mark.text.length)));
    plotBox = { left, top, width: Math.max(width - left - right, 40), height: boxHeight };
    plotMap = drawFrame(plot, plotBox, from, to, plotRange);
    const bottom = plotBox.top + plotBox.height;
    const { X, Y } = plotMap;

    // Ticks at every quarter of the time, labelled by the embedded times.
    for (let i = from; i <= to; i += data.steps / 4) {
      const x = round(X(times.values[i]));
      make('line', { class: 'axis', x1: x, x2: x, y1: bottom, y2: bottom + 5 }, plot);
      label(plot, x, bottom + 19, times.texts[i], 'middle').dataset.index = String(i);
    }
    for (const mark of shownScale) {
      const y = Y(mark.value);
      make('line', { class: 'axis', x1: plotBox.left - 5, x2: plotBox.left, y1: round(y), y2: round(y) }, plot);
      const node = label(plot, plotBox.left - 12, y + 4, mark.text, 'end');
      node.classList.add('scale-label');
      if (mark.index !== undefined) node.dataset.index = String(mark.index);
    }

    if (other) curvePath(other.values, from, to, plotMap, plot, 'compare-curve');
    if (state.slope) drawSlope(series, from, to);
    curvePath(series.values, from, to, plotMap, plot, 'curve');

    // Where the curve leaves 0..1, its peak and its dip are marked with
    // their time and result.
    const marks = [];
    if (high >= 0 && series.values[high] > 1) marks.push({ i: high, kind: 'peak', above: true });
    if (low >= 0 && series.values[low] < 0) marks.push({ i: low, kind: 'dip', above: false });
    for (const { i, kind, above } of marks) {
      const x = X(times.values[i]);
      const y = Y(series.values[i]);
      const group = make('g', { class: 'extreme-mark', 'data-kind': kind, 'data-index': String(i) }, plot);
      make('circle', { class: 'extreme', cx: round(x), cy: round(y), r: 4 }, group);
      // One line where it fits in the plot, else two; kept inside the plot.
      const lines = [`${kind} ${series.texts[i]} `, `at t = ${times.texts[i]}`];
      const oneLine = CHAR * lines.join('').length <= plotBox.width - 8;
      const wide = CHAR * (oneLine ? lines.join('').length : Math.max(...lines.map((line) => line.length)));
      const tx = Math.max(plotBox.left + 4, Math.min(x - wide / 2, plotBox.left + plotBox.width - wide - 4));
      // Within the plot's box too, clear of the axis and its labels.
      const extra = oneLine ? 0 : 14;
      const ty = above ? Math.max(y - 9 - extra, plotBox.top + 12) : Math.min(y + 17, bottom - 4 - extra);
      const text = make('text', { class: 'extreme-label', x: round(tx), y: round(ty) }, group);
      if (oneLine) text.textContent = lines.join('');
      else lines.forEach((line, k) => {
        make('tspan', { x: round(tx), dy: k === 0 ? 0 : 14 }, text).textContent = line;
      });
      text.dataset.result = series.texts[i];
      text.dataset.time = times.texts[i];
    }

    cursorLine = make('line', { class: 'cursor-line', y1: plotBox.top, y2: bottom }, plot);
    cursorDot = make('circle', { class: 'cursor-dot', r: 4.5 }, plot);
    plot.setAttribute('aria-valuemin', String(from));
    plot.setAttribute('aria-valuemax', String(to));
    drawTrack();
    showCursor();
    showMotion();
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
      'of the result between the neighbours of each embedded time, over their distance.';
  }

  // The track: the time and the result on one scale, so that the time's
  // marker moves as Linear would and the two meet at 0 and at 1.
  const RAILS = { time: 34, result: 70 };
  let trackX = null;
  function drawTrack() {
    const width = trackFrame.clientWidth;
    const height = trackFrame.clientHeight;
    track.setAttribute('viewBox', `0 0 ${width} ${height}`);
    track.replaceChildren();
    const left = plotBox.left;
    const span = plotBox.width;
    trackX = (v) => left + ((v - plotRange.low) / (plotRange.high - plotRange.low)) * span;
    for (const [name, y] of Object.entries(RAILS)) {
      make('line', { class: 'rail', x1: left, x2: left + span, y1: y, y2: y }, track);
      label(track, left - 14, y + 4, name, 'end');
    }
    // The levels' labels stand above the markers' reach.
    for (const level of [0, 1]) {
      const x = round(trackX(level));
      make('line', { class: 'level', x1: x, x2: x, y1: 16, y2: RAILS.result + 12 }, track);
      label(track, x, 12, String(level), 'middle');
    }
  }

  // ---- Motion: the markers run through the times 0 to 1 in the duration,
  // rest a fifth of the cycle and start again, for a few cycles. They move
  // by transforms that the browser plays by itself; nothing is redrawn.
  const CYCLES = 3;
  let runs = [];
  const cycleMs = () => (state.seconds * 1000) / RUN_SHARE;
  const markerPoints = (i) => {
    const value = chosenSeries().values[i];
    if (!Number.isFinite(value)) return null;
    return { ghost: [plotMap.X(times.values[i]), plotMap.Y(value)], time: [trackX(times.values[i]), RAILS.time],
      result: [trackX(value), RAILS.result] };
  };

  // The markers at rest at time index i.
  function showMotion() {
    if (state.playing && runs.length) state.playIndex = runningIndex();
    for (const run of runs) run.cancel();
    runs = [];
    const points = markerPoints(state.playIndex);
    for (const [node, key] of [[ghost, 'ghost'], [timeMarker, 'time'], [marker, 'result']]) {
      node.style.transform = points ? translate(...points[key]) : '';
      node.style.opacity = points ? '1' : '0';
    }
    marker.dataset.index = String(state.playIndex);
    if (state.playing) startRuns();
  }

  function startRuns() {
    const timing = { duration: cycleMs(), iterations: CYCLES, fill: 'forwards' };
    runs = [[ghost, 'ghost'], [timeMarker, 'time'], [marker, 'result']].map(([node, key]) =>
      node.animate(runKeyframes((i) => markerPoints(i)?.[key] ?? null), timing));
    // Go on from where the marker stands.
    const at = ((state.playIndex - unitFirst) / data.steps) * RUN_SHARE * cycleMs();
    for (const run of runs) run.currentTime = at;
    runs[0].onfinish = () => {
      state.playIndex = unitLast;
      setPlaying(false);
    };
    if (!onScreen) for (const run of runs) run.pause();
  }

  // The time index the running markers stand at.
  function runningIndex() {
    const progress = runs[0]?.effect.getComputedTiming().progress;
    if (progress === null || progress === undefined) return state.playIndex;
    return unitFirst + Math.round(Math.min(progress / RUN_SHARE, 1) * data.steps);
  }

  function setPlaying(playing) {
    if (playing === state.playing) return;
    if (!playing) state.playIndex = runningIndex();
    else if (state.playIndex >= unitLast) state.playIndex = unitFirst;
    state.playing = playing;
    playButton.textContent = playing ? 'Pause' : 'Play';
    playButton.setAttribute('aria-pressed', String(playing));
    showMotion();
  }
  playButton.addEventListener('click', () => setPlaying(!state.playing));

  // Off screen, the motion waits.
  let onScreen = true;
  new IntersectionObserver((entries) => {
    onScreen = entries[entries.length - 1].isIntersecting;
    for (const run of runs) {
      if (run.playState === 'finished') continue;
      if (onScreen) run.play();
      else run.pause();
    }
  }).observe(plotFrame);

  // A duration from 0.1 to 60 seconds; any other entry is refused with a
  // word and the last one kept. A new one takes effect where the markers
  // stand, so that they do not jump.
  duration.addEventListener('input', () => {
    const text = duration.value.trim();
    const value = Number(text);
    const note = byId('duration-note');
    if (text === '' || !Number.isFinite(value) || value < 0.1 || value > 60) {
      duration.setAttribute('aria-invalid', 'true');
      note.classList.add('error');
      note.textContent = `A duration is from 0.1 to 60 seconds; still ${state.seconds} s.`;
      return;
    }
    duration.removeAttribute('aria-invalid');
    note.classList.remove('error');
    note.textContent = '';
    if (value === state.seconds) return;
    if (runs.length) {
      const timing = runs[0].effect.getComputedTiming();
      const done = (timing.currentIteration ?? 0) + (timing.progress ?? 0);
      state.seconds = value;
      for (const run of runs) {
        run.effect.updateTiming({ duration: cycleMs() });
        run.currentTime = done * cycleMs();
      }
    } else {
      state.seconds = value;
    }
  });
  duration.addEventListener('change', () => {
    if (duration.getAttribute('aria-invalid') !== 'true') duration.value = String(state.seconds);
  });

  // ---- Reading off.
  function showCursor() {
    const { from, to } = viewRange();
    state.cursor = Math.min(Math.max(state.cursor, from), to);
    const i = state.cursor;
    const series = chosenSeries();
    const x = round(plotMap.X(times.values[i]));
    cursorLine.setAttribute('x1', String(x));
    cursorLine.setAttribute('x2', String(x));
    const y = plotMap.Y(series.values[i]);
    cursorDot.setAttribute('visibility', Number.isFinite(y) ? 'visible' : 'hidden');
    if (Number.isFinite(y)) {
      cursorDot.setAttribute('cx', String(x));
      cursorDot.setAttribute('cy', String(round(y)));
    }

    const result = series.texts[i];
    const bits = hex(series.bits[i]);
    byId('readout-time').textContent = times.texts[i];
    byId('readout-result').textContent = result;
    byId('readout-bits').textContent = bits;
    byId('readout-command').textContent = commandLine();
    byId('readout-output').textContent = `${result} ${bits}`;
    plot.setAttribute('aria-valuenow', String(i));
    plot.setAttribute('aria-valuetext', `time ${times.texts[i]}, result ${result}, bits ${bits}`);
  }
  function commandLine() {
    const overshoot = state.chosen.back ? ` ${overshoots.texts[state.overshoot]}` : '';
    return `${data.program} eval ${state.chosen.curve} ${times.texts[state.cursor]}${overshoot}`;
  }

  function cursorAt(clientX) {
    const rect = plot.getBoundingClientRect();
    const x = ((clientX - rect.left) / rect.width) * plotFrame.clientWidth;
    const { from, to } = viewRange();
    state.cursor = from + Math.round(((x - plotBox.left) / plotBox.width) * (to - from));
    showCursor();
  }
  plot.addEventListener('pointermove', (event) => cursorAt(event.clientX));
  plot.addEventListener('pointerdown', (event) => {
    plot.focus();
    cursorAt(event.clientX);
  });
  plot.addEventListener('keydown', (event) => {
    const { from, to } = viewRange();
    const moves = {
      ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1,
      PageDown: -10, PageUp: 10, Home: from - state.cursor, End: to - state.cursor,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    state.cursor += moves[event.key];
    showCursor();
  });

  // A time typed in goes to the nearest embedded time, in the wide view if
  // it lies beyond 0..1, and the note says which it is.
  byId('time-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const input = byId('time-input');
    const note = byId('time-note');
    const text = input.value.trim();
    const value = Number(text);
    if (text === '' || Number.isNaN(value)) {
      input.setAttribute('aria-invalid', 'true');
      note.classList.add('error');
      note.textContent = `'${text}' is not a time; write a decimal such as 0.3.`;
      return;
    }
    input.removeAttribute('aria-invalid');
    note.classList.remove('error');
    let nearest = 0;
    for (let i = 1; i < count; ++i)
      if (Math.abs(times.values[i] - value) < Math.abs(times.values[nearest] - value)) nearest = i;
    const shown = times.texts[nearest];
    if (times.values[nearest] === Math.fround(value)) note.textContent = `${shown} is an embedded time.`;
    else if (value < times.values[0] || value > times.values[count - 1])
      note.textContent = `${text} lies beyond the embedded times; shown at the nearest, ${shown}.`;
    else note.textContent = `${text} is not an embedded time; shown at the nearest, ${shown}.`;
    if (nearest < unitFirst || nearest > unitLast) setView(true);
    state.cursor = nearest;
    showCursor();
  });

  function setView(wide) {
    state.wide = wide;
    for (const radio of document.querySelectorAll('input[name="view"]')) radio.checked = (radio.value === 'wide') === wide;
    drawPlot();
  }
  for (const radio of document.querySelectorAll('input[name="view"]'))
    radio.addEventListener('change', () => {
      if (radio.checked) setView(radio.value === 'wide');
    });

  slider.max = String(overshoots.texts.length - 1);
  slider.value = String(state.overshoot);
  slider.addEventListener('input', () => {
    state.overshoot = Number(slider.value);
    showDetails();
    drawPlot();
    drawGrid();
  });

  // ---- Compare: a second curve drawn faintly, Linear unless another is
  // picked, and the slope.
  const compareBox = byId('compare');
  const compareCurve = byId('compare-curve');
  for (const curve of curves) compareCurve.add(new Option(curve.title, curve.curve));
  compareCurve.value = (byName('Linear') ?? curves[curves.length - 1]).curve;
  compareCurve.disabled = true;
  function setCompare() {
    compareCurve.disabled = !compareBox.checked;
    state.compare = compareBox.checked ? byName(compareCurve.value) : null;
    drawPlot();
  }
  compareBox.addEventListener('change', setCompare);
  compareCurve.addEventListener('change', setCompare);
  byId('slope').addEventListener('change', (event) => {
    state.slope = event.target.checked;
    byId('slope-note').hidden = !state.slope;
    drawPlot();
  });

  // ---- Copying and saving.
  const copyNote = byId('copy-note');
  async function copy(text, what) {
    try {
      await navigator.clipboard.writeText(text);
      copyNote.textContent = `Copied ${what}: ${text}`;
    } catch (error) {
      copyNote.textContent = `Could not copy ${what} (${error.message}); select it and copy it instead.`;
    }
  }
  byId('copy-title').addEventListener('click', () => copy(state.chosen.title, 'the title'));
  byId('copy-command').addEventListener('click', () => copy(commandLine(), 'the command'));

  byId('export').addEventListener('click', () => {
    const series = chosenSeries();
    const lines = ['time,result,bits'];
    for (let i = 0; i < count; ++i) lines.push(`${times.texts[i]},${series.texts[i]},${hex(series.bits[i])}`);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([lines.join('\n') + '\n'], { type: 'text/csv' }));
    link.download = state.chosen.back
      ? `${state.chosen.curve}-s${overshoots.texts[state.overshoot]}.csv` : `${state.chosen.curve}.csv`;
    // In the document while it is clicked, as some browsers want.
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  });

  function showDetails() {
    const curve = state.chosen;
    byId('chosen-name').textContent = curve.title;
    document.title = `${curve.title} \u2013 ${pageName}`;
    byId('formula').textContent = curve.formula;
    // The terms a formula uses (the bounce R), told beside it and nowhere else.
    const terms = formulas.terms.filter((term) => curve.formula.includes(`${term.symbol}(`));
    const told = byId('bounce-shape');
    told.hidden = terms.length === 0;
    told.textContent = terms.map((term) => term.definition).join(' ');
    const controls = byId('overshoot-controls');
    controls.disabled = !curve.back;
    byId('overshoot-value').textContent = `s = ${overshoots.texts[state.overshoot]}`;
    slider.setAttribute('aria-valuetext', overshoots.texts[state.overshoot]);
    byId('overshoot-note').textContent = curve.back
      ? `The ${overshoots.texts.length} overshoots embedded: 0 to 4 by tenths, and the usual ` +
        `${overshoots.texts[data.usualOvershoot]}.`
      : `${curve.curve} takes no overshoot; only ${backNames.slice(0, -1).join(', ')} and ` +
        `${backNames[backNames.length - 1]} do.`;
  }

  // Choosing from the grid brings the chosen curve into view where it does
  // not stand beside the grid already.
  function choose(curve, { reveal = false } = {}) {
    state.chosen = curve;
    for (const { cell } of cells) cell.setAttribute('aria-pressed', String(cell.dataset.curve === curve.curve));
    try {
      history.replaceState(null, '', `#${curve.curve.toLowerCase()}`);
    } catch (error) {
      // A page opened from a file may not change its address; nothing is lost.
    }
    for (const entry of cells) entry.cell.tabIndex = entry.curve === curve ? 0 : -1;
    showDetails();
    drawPlot();
    if (reveal) {
      const chosen = byId('chosen');
      const top = chosen.getBoundingClientRect().top;
      const bottom = plotFrame.getBoundingClientRect().bottom;
      if (top < 0 || bottom > innerHeight) chosen.scrollIntoView({ block: 'start' });
    }
  }

  byId('page-name').textContent = pageName;
  byId('origin').textContent =
    `Every value on this page is a result of ${data.module}, evaluated through its expression routines by ` +
    `${data.program} explore (${data.build}): the ${curves.length} curves at ${count} times from ` +
    `${times.texts[0]} to ${times.texts[count - 1]}. Nothing here computes a curve.`;
  byId('explorer').hidden = false;

  showDetails();
  drawGrid();
  choose(state.chosen);

  addEventListener('hashchange', () => {
    const named = byName(decodeURIComponent(location.hash.slice(1)));
    if (named && named !== state.chosen) choose(named);
  });

  // Drawn again at a new size; a running marker goes on where it stands.
  let lastSize = '';
  new ResizeObserver(() => {
    const size = `${plotFrame.clientWidth}x${plotFrame.clientHeight}x${trackFrame.clientWidth}`;
    if (size === lastSize) return;
    lastSize = size;
    if (state.playing) state.playIndex = runningIndex();
    drawPlot();
  }).observe(plotFrame);

  // Motion starts by itself only for those who have not asked for less.
  if (!lessMotion.matches) setPlaying(true);
  lessMotion.addEventListener('change', () => {
    if (lessMotion.matches) setPlaying(false);
  });
})();
