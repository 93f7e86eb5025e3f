// ---- Motion: the chosen curve and the compared ones run on one clock over
// the chosen duration, from the results at the plot's times from 0 to 1. A
// marker runs along the large curve, and each curve drives a square on the
// stage: across its lane, its size, its turn and its opacity. All of it is
// Web Animations of transform and opacity alone, which the browser plays on
// its compositor: no script runs a frame, nothing is redrawn. A run rests a
// fifth of its cycle at 1 and plays CYCLES times; off screen it waits; it
// never starts by itself when the system asks for less motion.
const CYCLES = 3;
const TURN = 180; // degrees at a result of 1
const playButton = byId('play');
const ghost = byId('ghost');
const stage = byId('stage');
let runs = [];
let stageRows = [];
const cycleMs = () => (state.seconds * 1000) / RUN_SHARE;

// The stage: a row for each curve in motion, the chosen one first.
function buildStage() {
  const curves = [state.chosen, ...state.compare];
  stage.replaceChildren();
  stageRows = curves.map((curve, k) => {
    const row = document.createElement('div');
    row.className = `stage-row stage-${k}`;
    row.dataset.curve = curve.curve;
    const name = document.createElement('span');
    name.className = 'stage-name';
    name.textContent = curve.curve;
    const lane = document.createElement('div');
    lane.className = 'lane';
    const objects = {};
    objects.move = document.createElement('div');
    lane.append(objects.move);
    row.append(name, lane);
    for (const kind of ['grow', 'turn', 'fade']) {
      const box = document.createElement('div');
      box.className = `box box-${kind}`;
      objects[kind] = document.createElement('div');
      box.append(objects[kind]);
      row.append(box);
    }
    for (const [kind, node] of Object.entries(objects)) {
      node.className = `thing thing-${kind}`;
      node.dataset.kind = kind;
    }
    stage.append(row);
    return { curve, lane, objects };
  });
}

// What each object shows at a result r: its style, as a keyframe.
function objectFrame(kind, r, laneWidth) {
  const finite = Number.isFinite(r);
  const v = finite ? r : 0;
  switch (kind) {
    case 'move': return { transform: `translateX(${round(v * laneWidth)}px)`, opacity: finite ? 1 : 0 };
    case 'grow': return { transform: `scale(${v})`, opacity: finite ? 1 : 0 };
    case 'turn': return { transform: `rotate(${round(v * TURN * 1000) / 1000}deg)`, opacity: finite ? 1 : 0 };
    default: return { transform: 'none', opacity: finite ? Math.min(Math.max(v, 0), 1) : 0 };
  }
}

// Every node that moves, with its frame at time index i.
function movers() {
  const list = [];
  const chosen = chosenSeries();
  list.push({ node: ghost, frame: (i) => {
    const value = chosen.values[i];
    return Number.isFinite(value) ? { transform: translate(plotMap.X(plotTimes.values[i]), plotMap.Y(value)), opacity: 1 }
      : { transform: translate(0, 0), opacity: 0 };
  } });
  for (const row of stageRows) {
    const series = seriesOf(row.curve);
    const laneWidth = Math.max(row.lane.clientWidth - 16, 0);
    for (const [kind, node] of Object.entries(row.objects))
      list.push({ node, frame: (i) => objectFrame(kind, series.values[i], laneWidth) });
  }
  return list;
}

// The objects at rest at time index i.
function showAt(i) {
  for (const run of runs) run.cancel();
  runs = [];
  for (const { node, frame } of movers()) Object.assign(node.style, frame(i));
  ghost.dataset.index = String(i);
}

// Drawn again (a new curve, overshoot, size or comparison): a running motion
// goes on from where it stands.
function placeMotion() {
  const at = state.playing ? runningIndex() : state.playIndex;
  state.playIndex = at;
  buildStage();
  showAt(at);
  if (state.playing) startRuns();
}

function startRuns() {
  const timing = { duration: cycleMs(), iterations: CYCLES, fill: 'forwards' };
  runs = movers().map(({ node, frame }) => node.animate(runFrames(frame), timing));
  // One clock: every run at the same time, from where the motion stands.
  const at = ((state.playIndex - UNIT_FIRST) / STEPS) * RUN_SHARE * cycleMs();
  for (const run of runs) run.currentTime = at;
  runs[0].onfinish = () => {
    state.playIndex = UNIT_LAST;
    setPlaying(false);
  };
  if (!onScreen) for (const run of runs) run.pause();
}

// The time index the running objects stand at.
function runningIndex() {
  const progress = runs[0]?.effect.getComputedTiming().progress;
  if (progress === null || progress === undefined) return state.playIndex;
  return UNIT_FIRST + Math.round(Math.min(progress / RUN_SHARE, 1) * STEPS);
}

function setPlaying(playing) {
  if (playing === state.playing) return;
  if (!playing) state.playIndex = runningIndex();
  else if (state.playIndex >= UNIT_LAST) state.playIndex = UNIT_FIRST;
  state.playing = playing;
  playButton.textContent = playing ? 'Pause' : 'Play';
  playButton.setAttribute('aria-pressed', String(playing));
  showAt(state.playIndex);
  if (playing) startRuns();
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

// A duration from 0.1 to 60 seconds, read as gradix reads a number; any
// other entry is refused with a word and the last one kept. A new one takes
// effect where the objects stand, so that they do not jump.
const duration = byId('duration');
function readDuration(text) {
  const read = readSingle(text.trim());
  const value = read.error ? NaN : valueOf(read.bits);
  return value >= 0.1 && value <= 60 ? Number(shortestDecimal(read.bits)) : null;
}
function setSeconds(value) {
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
}
duration.addEventListener('input', () => {
  const value = readDuration(duration.value);
  const note = byId('duration-note');
  if (value === null) {
    duration.setAttribute('aria-invalid', 'true');
    note.classList.add('error');
    note.textContent = `A duration is from 0.1 to 60 seconds; still ${state.seconds} s.`;
    return;
  }
  duration.removeAttribute('aria-invalid');
  note.classList.remove('error');
  note.textContent = '';
  setSeconds(value);
});
duration.addEventListener('change', () => {
  if (duration.getAttribute('aria-invalid') !== 'true') {
    duration.value = String(state.seconds);
    remember('push');
  }
});
lessMotion.addEventListener('change', () => {
  if (lessMotion.matches) setPlaying(false);
});
