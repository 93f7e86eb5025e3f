// ---- The grid: a family a row, In | Out | InOut, each at 0..1 and one
// range for all, so that the levels 0 and 1 line up from panel to panel. A
// curve's family and kind come from its name. A filter hides the cells whose
// name does not hold what is typed.
const KINDS = ['In', 'Out', 'InOut'];
const CELL = { width: 160, height: 100, box: { left: 6, top: 6, width: 148, height: 88 } };
// A cell pointed at or focused shows its curve moving for this many runs,
// then stands still: a page left open does no work.
const CELL_RUNS = 2;

// The curves in the grid's order, each with its family and row.
function familyOrder(curves) {
  const families = [];
  const entries = curves.map((curve) => {
    const parts = /^(InOut|In|Out)([A-Z]\w*)$/.exec(curve.curve);
    const family = parts ? parts[2] : curve.curve;
    let row = families.indexOf(family);
    if (row < 0) row = families.push(family) - 1;
    return { curve, family, row, column: parts ? KINDS.indexOf(parts[1]) : 0 };
  });
  entries.sort((a, b) => a.row - b.row || a.column - b.column);
  return { families, entries };
}

function makeGrid(grid, entries, { choose, curveMotion }) {
  for (const entry of entries) {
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
    caption.className = 'caption';
    const position = document.createElement('span');
    position.className = 'position';
    position.textContent = String(curve.position);
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = curve.curve;
    caption.append(position, name);
    cell.append(frame, caption);
    cell.addEventListener('click', () => choose(curve, { reveal: true }));
    cell.addEventListener('pointerenter', () => animateCell(entry));
    cell.addEventListener('focus', () => {
      for (const other of entries) other.cell.tabIndex = other === entry ? 0 : -1;
      animateCell(entry);
    });
    cell.addEventListener('pointerleave', () => stopCell(entry));
    cell.addEventListener('blur', () => stopCell(entry));
    grid.appendChild(cell);
    Object.assign(entry, { cell, svg, dot, frame, map: null, animation: null });
  }

  // The arrow keys move between the cells shown, so that the grid is one
  // stop of the Tab key: left and right along the rows, up and down a column.
  grid.addEventListener('keydown', (event) => {
    const shown = entries.filter((entry) => !entry.cell.hidden);
    const at = shown.findIndex((entry) => entry.cell === document.activeElement);
    if (at < 0) return;
    const here = shown[at];
    const rows = [...new Set(shown.map((entry) => entry.row))];
    const vertical = (step) => {
      const row = rows[rows.indexOf(here.row) + step];
      const list = shown.filter((entry) => entry.row === row);
      return list.length ? list.reduce((best, entry) =>
        (Math.abs(entry.column - here.column) < Math.abs(best.column - here.column) ? entry : best)) : here;
    };
    const moves = {
      ArrowLeft: () => shown[Math.max(at - 1, 0)],
      ArrowRight: () => shown[Math.min(at + 1, shown.length - 1)],
      ArrowUp: () => vertical(-1),
      ArrowDown: () => vertical(1),
      Home: () => shown[0],
      End: () => shown[shown.length - 1],
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    moves[event.key]().cell.focus();
  });

  // A cell moves for CELL_RUNS runs while pointed at or focused, never when
  // the system asks for less motion.
  function animateCell(entry) {
    if (lessMotion.matches) return;
    entry.animation?.cancel();
    const scale = entry.frame.clientWidth / CELL.width;
    const { values } = curveMotion(entry.curve);
    const place = (i) => (Number.isFinite(values[i])
      ? [entry.map.X(plotTimes.values[i]) * scale, entry.map.Y(values[i]) * scale] : null);
    entry.dot.hidden = false;
    entry.animation = entry.dot.animate(runKeyframes(place), { duration: 1250, iterations: CELL_RUNS });
    entry.animation.onfinish = () => {
      entry.animation = null;
      entry.dot.hidden = true;
    };
  }
  function stopCell(entry) {
    if (entry.cell === document.activeElement || entry.cell.matches(':hover')) return;
    entry.animation?.cancel();
    entry.animation = null;
    entry.dot.hidden = true;
  }
}

function drawGrid(entries, seriesOf, chosen, overshootText) {
  const seriesList = entries.map((entry) => seriesOf(entry.curve));
  const range = valueRange(seriesList, UNIT_FIRST, UNIT_LAST, 0.08);
  entries.forEach((entry, k) => {
    const { curve, cell, svg } = entry;
    svg.replaceChildren();
    entry.map = drawFrame(svg, CELL.box, UNIT_FIRST, UNIT_LAST, range);
    curvePath(seriesList[k].values, UNIT_FIRST, UNIT_LAST, entry.map, svg, 'curve');
    cell.setAttribute('aria-pressed', String(curve === chosen));
    cell.setAttribute('aria-label', `${curve.curve}, position ${curve.position}` +
      (curve.back ? `, at overshoot ${overshootText}` : ''));
  });
}

// The filter: a cell stays where its name, or its family, holds the text
// typed, in any letter case; spaces and parentheses are left out, so that
// "in back" and "InBack(" find InBack.
function filterGrid(entries, text) {
  const wanted = text.toLowerCase().replace(/[\s()]/g, '');
  let shown = 0;
  for (const entry of entries) {
    const keep = wanted === '' || entry.curve.curve.toLowerCase().includes(wanted) ||
      entry.family.toLowerCase().includes(wanted) || String(entry.curve.position) === wanted;
    entry.cell.hidden = !keep;
    shown += keep ? 1 : 0;
  }
  // The Tab key's stop stays on a cell that is shown.
  const stop = entries.find((entry) => entry.cell.tabIndex === 0 && !entry.cell.hidden) ??
    entries.find((entry) => !entry.cell.hidden);
  for (const entry of entries) entry.cell.tabIndex = entry === stop ? 0 : -1;
  return shown;
}
