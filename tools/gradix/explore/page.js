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

  const state = {
    chosen: curves.find((curve) => curve.curve === 'OutBounce') || curves[0],
    overshoot: data.usualOvershoot,
    wide: false,
    cursor: unitFirst + data.steps / 2,
    playIndex: unitFirst,
    playing: false,
  };
  const fromHash = curves.find((curve) => curve.curve.toLowerCase() === location.hash.slice(1).toLowerCase());
  if (fromHash) state.chosen = fromHash;

  const byId = (id) => document.getElementById(id);
  const plot = byId('plot');
  const track = byId('track');
  const slider = byId('overshoot');
  const playButton = byId('play');
  const duration = byId('duration');

  function make(name, attributes, parent) {
    const node = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
    if (parent) parent.appendChild(node);
    return node;
  }
  const round = (x) => Math.round(x * 100) / 100;

  function viewRange() {
    return state.wide ? { from: 0, to: count - 1 } : { from: unitFirst, to: unitLast };
  }

  // The results' span over the times from..to, with 0 and 1 always in it.
  function valueRange(seriesList, from, to) {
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
    const margin = 0.08 * (high - low);
    return { low: low - margin, high: high + margin };
  }

  // A panel's frame in the box: the bands beyond 0 and 1, the levels 0 and
  // 1 and the axes; returns the mapping of times and results to the box.
  function drawFrame(svg, box, from, to, range, labels) {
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
    const bottom = box.top + box.height;
    make('path', { class: 'axis', d: `M${box.left},${box.top}V${bottom}H${box.left + box.width}` }, svg);
    if (labels) {
      // Ticks at every quarter of the time, labelled by the embedded times.
      for (let i = from; i <= to; i += data.steps / 4) {
        const x = round(X(times.values[i]));
        make('line', { class: 'axis', x1: x, x2: x, y1: bottom, y2: bottom + 5 }, svg);
        make('text', { class: 'label', x, y: bottom + 18, 'text-anchor': 'middle' }, svg).textContent = times.texts[i];
      }
      for (const level of [0, 1])
        make('text', { class: 'label', x: box.left - 6, y: round(Y(level) + 4), 'text-anchor': 'end' }, svg).textContent =
          String(level);
    }
    return { X, Y };
  }

  // The curve through its results at the times from..to, broken where a
  // result is not finite.
  function curvePath(series, from, to, map, svg) {
    let d = '';
    let drawing = false;
    for (let i = from; i <= to; ++i) {
      const value = series.values[i];
      if (!Number.isFinite(value)) {
        drawing = false;
        continue;
      }
      d += `${drawing ? 'L' : 'M'}${round(map.X(times.values[i]))},${round(map.Y(value))}`;
      drawing = true;
    }
    return make('path', { class: 'curve', d }, svg);
  }

  // ---- The grid of all curves, at 0..1 and one range for all, so that the
  // levels 0 and 1 line up from panel to panel.
  const grid = byId('grid');
  const cells = curves.map((curve) => {
    const cell = document.createElement('button');
    cell.type = 'button';
    cell.className = 'cell';
    cell.dataset.curve = curve.curve;
    const svg = make('svg', { viewBox: '0 0 160 100', 'aria-hidden': 'true' }, cell);
    const caption = document.createElement('span');
    const position = document.createElement('span');
    position.className = 'position';
    position.textContent = String(curve.position);
    caption.append(position, curve.curve);
    cell.append(caption);
    cell.addEventListener('click', () => choose(curve));
    grid.appendChild(cell);
    return { cell, svg };
  });

  function drawGrid() {
    const seriesList = curves.map((curve) => seriesOf(curve, state.overshoot));
    const range = valueRange(seriesList, unitFirst, unitLast);
    curves.forEach((curve, k) => {
      const { cell, svg } = cells[k];
      svg.replaceChildren();
      const map = drawFrame(svg, { left: 6, top: 6, width: 148, height: 88 }, unitFirst, unitLast, range, false);
      curvePath(seriesList[k], unitFirst, unitLast, map, svg);
      cell.setAttribute('aria-pressed', String(curve === state.chosen));
      cell.setAttribute('aria-label', `${curve.curve}, position ${curve.position}` +
        (curve.back ? `, at overshoot ${overshoots.texts[state.overshoot]}` : ''));
    });
  }

  // ---- The chosen curve, large, with its cursor and the marker on a track.
  const plotBox = { left: 52, top: 14, width: 572, height: 346 };
  let plotMap = null;
  let plotRange = null;
  let cursorLine = null;
  let cursorDot = null;
  let ghostDot = null;

  function chosenSeries() {
    return seriesOf(state.chosen, state.overshoot);
  }

  function drawPlot() {
    const { from, to } = viewRange();
    const series = chosenSeries();
    plot.replaceChildren();
    plotRange = valueRange([series], from, to);
    plotMap = drawFrame(plot, plotBox, from, to, plotRange, true);
    curvePath(series, from, to, plotMap, plot);
    cursorLine = make('line', { class: 'cursor-line', y1: plotBox.top, y2: plotBox.top + plotBox.height }, plot);
    cursorDot = make('circle', { class: 'cursor-dot', r: 4.5 }, plot);
    ghostDot = make('circle', { class: 'ghost', r: 6, id: 'ghost' }, plot);
    plot.setAttribute('aria-valuemin', String(from));
    plot.setAttribute('aria-valuemax', String(to));
    drawTrack();
    showCursor();
    showMarker();
  }

  const trackBox = { left: plotBox.left, width: plotBox.width };
  let timeMarker = null;
  let marker = null;
  const trackX = (v) => trackBox.left + ((v - plotRange.low) / (plotRange.high - plotRange.low)) * trackBox.width;

  function drawTrack() {
    track.replaceChildren();
    const rails = [
      { y: 30, label: 'time' },
      { y: 72, label: 'result' },
    ];
    for (const rail of rails) {
      make('line', { class: 'rail', x1: trackBox.left, x2: trackBox.left + trackBox.width, y1: rail.y, y2: rail.y }, track);
      make('text', { class: 'label', x: trackBox.left - 6, y: rail.y + 4, 'text-anchor': 'end' }, track).textContent =
        rail.label;
    }
    for (const level of [0, 1]) {
      const x = round(trackX(level));
      make('line', { class: 'level', x1: x, x2: x, y1: 12, y2: 92 }, track);
      make('text', { class: 'label', x, y: 10, 'text-anchor': 'middle' }, track).textContent = String(level);
    }
    timeMarker = make('circle', { class: 'time-marker', r: 7, cy: 30, id: 'time-marker' }, track);
    marker = make('circle', { r: 9, cy: 72, id: 'marker' }, track);
  }

  function place(node, x, y) {
    const visible = Number.isFinite(x) && Number.isFinite(y);
    node.setAttribute('visibility', visible ? 'visible' : 'hidden');
    if (visible) {
      node.setAttribute('cx', String(round(x)));
      node.setAttribute('cy', String(round(y)));
    }
  }

  function showMarker() {
    const series = chosenSeries();
    const value = series.values[state.playIndex];
    // Both rails share one scale, so the time's marker moves as Linear would
    // and the two meet at 0 and at 1.
    const time = times.values[state.playIndex];
    place(timeMarker, trackX(time), 30);
    place(marker, trackX(value), 72);
    marker.dataset.index = String(state.playIndex);
    place(ghostDot, plotMap.X(time), plotMap.Y(value));
  }

  function showCursor() {
    const { from, to } = viewRange();
    state.cursor = Math.min(Math.max(state.cursor, from), to);
    const i = state.cursor;
    const series = chosenSeries();
    const x = round(plotMap.X(times.values[i]));
    cursorLine.setAttribute('x1', String(x));
    cursorLine.setAttribute('x2', String(x));
    place(cursorDot, plotMap.X(times.values[i]), plotMap.Y(series.values[i]));

    const result = series.texts[i];
    const bits = hex(series.bits[i]);
    byId('readout-time').textContent = times.texts[i];
    byId('readout-result').textContent = result;
    byId('readout-bits').textContent = bits;
    const overshoot = state.chosen.back ? ` ${overshoots.texts[state.overshoot]}` : '';
    byId('readout-command').textContent = `${data.program} eval ${state.chosen.curve} ${times.texts[i]}${overshoot}`;
    byId('readout-output').textContent = `${result} ${bits}`;
    plot.setAttribute('aria-valuenow', String(i));
    plot.setAttribute('aria-valuetext', `time ${times.texts[i]}, result ${result}, bits ${bits}`);
  }

  function showDetails() {
    const curve = state.chosen;
    byId('chosen-name').textContent = curve.title;
    byId('formula').textContent = curve.formula;
    // The terms a formula uses (the bounce R), told beside it and nowhere else.
    const terms = formulas.terms.filter((term) => curve.formula.includes(`${term.symbol}(`));
    const told = byId('bounce-shape');
    told.hidden = terms.length === 0;
    told.textContent = terms.map((term) => term.definition).join(' ');
    const controls = byId('overshoot-controls');
    controls.disabled = !curve.back;
    byId('overshoot-value').textContent = overshoots.texts[state.overshoot];
    slider.setAttribute('aria-valuetext', `s = ${overshoots.texts[state.overshoot]}`);
    byId('overshoot-note').textContent = curve.back
      ? `The ${overshoots.texts.length} overshoots embedded: 0 to 4 by tenths, and the usual ` +
        `${overshoots.texts[data.usualOvershoot]}.`
      : `${curve.curve} takes no overshoot; only ${backNames.slice(0, -1).join(', ')} and ` +
        `${backNames[backNames.length - 1]} do.`;
  }

  function choose(curve) {
    state.chosen = curve;
    for (const { cell } of cells) cell.setAttribute('aria-pressed', String(cell.dataset.curve === curve.curve));
    try {
      history.replaceState(null, '', `#${curve.curve}`);
    } catch (error) {
      // A page opened from a file may not change its address; nothing is lost.
    }
    showDetails();
    drawPlot();
  }

  // ---- Reading off: the pointer picks the nearest embedded time, the keys
  // step through them.
  function cursorAt(clientX) {
    const rect = plot.getBoundingClientRect();
    const x = ((clientX - rect.left) / rect.width) * 640;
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

  for (const radio of document.querySelectorAll('input[name="view"]'))
    radio.addEventListener('change', () => {
      state.wide = radio.checked ? radio.value === 'wide' : state.wide;
      drawPlot();
    });

  slider.max = String(overshoots.texts.length - 1);
  slider.value = String(state.overshoot);
  slider.addEventListener('input', () => {
    state.overshoot = Number(slider.value);
    showDetails();
    drawPlot();
    drawGrid();
  });

  // ---- Motion: the marker runs through the times 0 to 1 in the duration,
  // rests a quarter of it and starts again.
  let frame = 0;
  let startedAt = 0;
  function seconds() {
    const value = Number(duration.value);
    return Number.isFinite(value) && value >= 0.1 ? value : 1;
  }
  function step(now) {
    const run = seconds() * 1000;
    const elapsed = (now - startedAt) % (run * 1.25);
    state.playIndex = unitFirst + Math.round(Math.min(elapsed / run, 1) * data.steps);
    showMarker();
    frame = requestAnimationFrame(step);
  }
  function setPlaying(playing) {
    if (playing === state.playing) return;
    state.playing = playing;
    playButton.textContent = playing ? 'Pause' : 'Play';
    playButton.setAttribute('aria-pressed', String(playing));
    if (playing) {
      // Go on from where the marker stands.
      startedAt = performance.now() - ((state.playIndex - unitFirst) / data.steps) * seconds() * 1000;
      frame = requestAnimationFrame(step);
    } else {
      cancelAnimationFrame(frame);
    }
  }
  playButton.addEventListener('click', () => setPlaying(!state.playing));

  byId('origin').textContent =
    `Every value on this page is a result of ${data.module}, evaluated through its expression routines by ` +
    `${data.program} explore (${data.build}): the ${curves.length} curves at ${count} times from ` +
    `${times.texts[0]} to ${times.texts[count - 1]}. Nothing here computes a curve.`;

  showDetails();
  drawGrid();
  choose(state.chosen);

  // Motion starts by itself only for those who have not asked for less.
  const lessMotion = matchMedia('(prefers-reduced-motion: reduce)');
  if (!lessMotion.matches) setPlaying(true);
  lessMotion.addEventListener('change', () => {
    if (lessMotion.matches) setPlaying(false);
  });
})();
