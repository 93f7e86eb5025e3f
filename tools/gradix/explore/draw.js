// ---- Drawing: SVG nodes, the frame of a panel, a curve's path, and the
// keyframes of a marker that runs along a curve.
const SVG = 'http://www.w3.org/2000/svg';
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

// Where the first lowest and the first highest finite result over from..to
// stand.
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

// A panel's frame in the box: the bands beyond 0 and 1, the levels 0 and 1
// and the axes; returns the mapping of times and results to the box.
function drawFrame(svg, box, from, to, range) {
  const t0 = plotTimes.values[from];
  const t1 = plotTimes.values[to];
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

// The curve through its values at the times from..to, broken where a value
// is not finite.
function curvePath(values, from, to, map, svg, className) {
  let d = '';
  let drawing = false;
  for (let i = from; i <= to; ++i) {
    const value = values[i];
    if (!Number.isFinite(value)) {
      drawing = false;
      continue;
    }
    d += `${drawing ? 'L' : 'M'}${round(map.X(plotTimes.values[i]))},${round(map.Y(value))}`;
    drawing = true;
  }
  return make('path', { class: className, d }, svg);
}

// A run from time 0 to 1 as keyframes: through the plot's times in the
// first four fifths of a cycle, resting at 1 for the last fifth. frame(i)
// gives the keyframe's properties at time index i.
const RUN_SHARE = 0.8;
function runFrames(frame) {
  const frames = [];
  for (let i = UNIT_FIRST; i <= UNIT_LAST; ++i)
    frames.push({ offset: ((i - UNIT_FIRST) / STEPS) * RUN_SHARE, ...frame(i) });
  frames.push({ ...frames[frames.length - 1], offset: 1 });
  return frames;
}
// A marker's run: place(i) gives its point, or null where it has none.
function runKeyframes(place) {
  return runFrames((i) => {
    const point = place(i);
    return { transform: translate(...(point ?? [0, 0])), opacity: point ? 1 : 0 };
  });
}
