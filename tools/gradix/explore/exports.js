// ---- Exports: the chosen curve as a CSS linear() easing of its results,
// its stops as JSON, the plot's series as CSV, and copying.
const CHECKS = 4000; // the deviation is measured at the times j / CHECKS
const FINE = 1000; // a stop found by the error bound stands at a time k / FINE

// The stops of a linear() easing of the chosen curve: by count, evenly
// spaced at the singles k / (count - 1); by bound, at the singles k / FINE,
// each as far from the one before as the bound allows. The greatest
// deviation is that of the straight lines between the stops from the
// results at the CHECKS + 1 times j / CHECKS.
function cssStops({ count, bound }) {
  const curve = state.chosen;
  const at = (time) => evaluateBits(curve.position, bitsOf(time), state.overshoot);
  const checks = new Float64Array(CHECKS + 1);
  for (let j = 0; j <= CHECKS; ++j) checks[j] = valueOf(at(Math.fround(j / CHECKS)));
  // The deviation of the chord from stop a to stop b over the checks
  // between them, and where it is greatest.
  const chord = (a, b) => {
    let worst = { off: 0, j: Math.ceil(a.t * CHECKS) };
    for (let j = Math.ceil(a.t * CHECKS); j <= Math.floor(b.t * CHECKS); ++j) {
      const t = j / CHECKS;
      const line = a.value + ((b.value - a.value) * (t - a.t)) / (b.t - a.t);
      const off = Math.abs(checks[j] - line);
      if (!(off <= worst.off)) worst = { off, j };
    }
    return worst;
  };
  const stop = (k, of) => {
    const bits = at(Math.fround(k / of));
    return { k, of, t: k / of, bits, value: valueOf(bits) };
  };
  const stops = [];
  if (count !== undefined) {
    for (let k = 0; k < count; ++k) stops.push(stop(k, count - 1));
  } else {
    stops.push(stop(0, FINE));
    while (stops.at(-1).k < FINE) {
      const from = stops.at(-1);
      let next = stop(from.k + 1, FINE);
      for (let k = from.k + 2; k <= FINE; ++k) {
        const further = stop(k, FINE);
        if (!(chord(from, further).off <= bound)) break;
        next = further;
      }
      stops.push(next);
    }
  }
  let worst = { off: 0, j: 0 };
  for (let s = 1; s < stops.length; ++s) {
    const segment = chord(stops[s - 1], stops[s]);
    if (!(segment.off <= worst.off)) worst = segment;
  }
  return { stops, worst, even: count !== undefined };
}

const decimalOr = (bits, other) => (Number.isFinite(valueOf(bits)) ? shortestDecimal(bits) : other);
function cssText({ stops, even }) {
  const parts = stops.map((s) => decimalOr(s.bits, '0') + (even ? '' : ` ${(s.k * 100) / s.of}%`));
  return `linear(${parts.join(', ')})`;
}
function jsonText({ stops }) {
  return `[${stops.map((s) => `[${shortestDecimal(bitsOf(Math.fround(s.k / s.of)))}, ${decimalOr(s.bits, 'null')}]`).join(', ')}]`;
}

let lastCss = null;
function makeCss() {
  const by = document.querySelector('input[name="css-by"]:checked').value;
  const note = byId('css-note');
  const out = byId('css-out');
  let request;
  if (by === 'count') {
    const count = Number(byId('css-count').value);
    if (!Number.isInteger(count) || count < 2 || count > FINE + 1) {
      note.textContent = `The number of stops is a whole number from 2 to ${FINE + 1}.`;
      note.classList.add('error');
      return;
    }
    request = { count };
  } else {
    const read = readSingle(byId('css-bound').value.trim());
    const bound = read.error ? NaN : valueOf(read.bits);
    if (!(bound > 0 && bound <= 1)) {
      note.textContent = 'The greatest deviation is a number above 0 and at most 1, such as 0.005.';
      note.classList.add('error');
      return;
    }
    request = { bound, boundText: shortestDecimal(read.bits) };
  }
  note.classList.remove('error');
  lastCss = cssStops(request);
  out.value = cssText(lastCss);
  const { worst, stops } = lastCss;
  const where = shortestDecimal(bitsOf(Math.fround(worst.j / CHECKS)));
  note.textContent = `${stops.length} stops of ${state.chosen.curve}` +
    (state.chosen.back ? ` at s = ${exactText(state.overshoot)}` : '') +
    (lastCss.even ? ', evenly spaced' : `, each as far apart as a deviation of ${request.boundText} allows`) +
    `. The greatest deviation between stops is ${Number(worst.off.toPrecision(3))}, at t = ${where} ` +
    `(measured at the ${CHECKS + 1} times j/${CHECKS}). Each stop is the module's result at its time.`;
}
byId('css-form').addEventListener('submit', (event) => {
  event.preventDefault();
  makeCss();
});

// ---- Copying: the title, the command, the CSS and the JSON.
const copyNote = byId('copy-note');
async function copy(text, what, note = copyNote) {
  try {
    await navigator.clipboard.writeText(text);
    note.textContent = `Copied ${what}.`;
  } catch (error) {
    note.textContent = `Could not copy ${what} (${error.message}); select it and copy it instead.`;
  }
}
byId('copy-title').addEventListener('click', () => copy(state.chosen.title, `the title ${state.chosen.title}`));
byId('copy-command').addEventListener('click', () => copy(commandLine(), `the command ${commandLine()}`));
byId('copy-css').addEventListener('click', () => {
  if (!lastCss) makeCss();
  if (lastCss) copy(byId('css-out').value, 'the CSS', byId('export-note'));
});
byId('copy-json').addEventListener('click', () => {
  if (!lastCss) makeCss();
  if (lastCss) copy(jsonText(lastCss), 'the stops as JSON, [time, result] each', byId('export-note'));
});

// ---- The series of the plot as CSV: time, result and bits at each of its
// times, at the chosen overshoot (which the file's name carries).
byId('export').addEventListener('click', () => {
  const series = chosenSeries();
  const lines = ['time,result,bits'];
  for (let i = 0; i < TIME_COUNT; ++i)
    lines.push(`${shortestDecimal(plotTimes.bits[i])},${shortestDecimal(series.bits[i])},${hex(series.bits[i])}`);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([lines.join('\n') + '\n'], { type: 'text/csv' }));
  link.download = state.chosen.back ? `${state.chosen.curve}-s${exactText(state.overshoot)}.csv` : `${state.chosen.curve}.csv`;
  // In the document while it is clicked, as some browsers want.
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
});
