// gradix verify for the browser build: every input of every expression
// through Curves.wasm's export, under Node.js, digested into the digest file
// that gradix verify --out writes, so that gradix verify --ranges and
// --compare read it as any build's.
//
//   node browser/verify-wasm.mjs [--sample] [--threads N] [--reference FILE]
//        --out FILE EXPRESSIONS CURVES_WASM
//
// EXPRESSIONS is the expression list as a build tree holds it
// (expressions.json): the positions and which of them take an overshoot.
// --reference FILE, a digest file of another build (the native module's),
// records the results of the blocks whose digests differ from it, the first
// 16 of each expression, for gradix verify --compare FILE OUT to list.
// Exit status: 0 done; 2 nothing written, for the reason given.
//
// The inputs are gradix verify's (tools/gradix/VerifyInputs.cpp), written
// again here since this program cannot link that code. The file names their
// fingerprint as this program computes it, from the same inputs, and gradix
// refuses a digest file whose fingerprint is not its own: inputs that went
// astray here show there, not as a quiet pass. The digests are
// DigestFile.cpp's: FNV-1a over a block's result words, in input order.
import { closeSync, fsyncSync, openSync, readFileSync, renameSync, unlinkSync, writeSync } from "node:fs";
import { availableParallelism } from "node:os";
import { basename, dirname, join } from "node:path";
import { Worker, isMainThread, parentPort, workerData } from "node:worker_threads";

const BLOCKS = 65536;
const TIMES_PER_BLOCK = 65536;
const SAMPLE_STRIDE = 4096;
const FULL_PAIRS_PER_BLOCK = 4096;
const SAMPLED_PAIRS_PER_BLOCK = 16;
const SAMPLED_PAIRS_FIRST = 2 ** 40;
const MOST_RECORDED_BLOCKS = 16;
const FULL = 0;
const SAMPLED = 1;

const SPECIAL_TIMES = [
  0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007fffff, 0x00800000, 0x33800000, 0xb3800000,
  0xb3800001, 0x33ffffff, 0x34000000, 0x34000001, 0xb4000000, 0xb4000001, 0x3effffff, 0x3f000000,
  0x3f000001, 0x3f7ffffe, 0x3f7fffff, 0x3f800000, 0x3f800001, 0xbf000000, 0xbf000001, 0xbf800000,
  0x3eba2e8b, 0x3eba2e8c, 0x3f3a2e8b, 0x3f3a2e8c, 0x3f68ba2e, 0x3f68ba2f, 0x3fc00000, 0x3fc00001,
  0x40000000, 0x40000001, 0x415ccccd, 0xc1600000, 0xc14ccccd, 0x7f7fffff, 0xff7fffff, 0x7f800000,
  0xff800000, 0x7fc00000, 0xffc00000, 0x7f800001, 0x7fc12345, 0xffbfffff,
];
const SPECIAL_OVERSHOOTS = [
  0x00000000, 0x80000000, 0x3dcccccd, 0x3e99999a, 0x3f800000, 0x3fc00000, 0x3fd9cc44, 0x40000000,
  0xbf800000, 0x7f27c2bd, 0x7f7fffff, 0x7f800000, 0xff800000, 0x7fc00000,
];
// The special times off a sampled run's grid, sorted, each once.
const OFF_GRID_TIMES = [...new Set(SPECIAL_TIMES.filter((t) => t % SAMPLE_STRIDE))].sort((a, b) => a - b);

// 64-bit words as [high, low] pairs of unsigned 32-bit numbers. A product of
// two 32-bit words is formed in 16-bit halves, each exact in a double.
function multiply(a, b) {
  const [ah, al] = a, [bh, bl] = b;
  const lowHalf = (al & 0xffff) * bl;
  const carry = Math.floor(((al >>> 16) * bl + Math.floor(lowHalf / 65536)) / 65536);
  return [(carry + Math.imul(ah, bl) + Math.imul(al, bh)) >>> 0, Math.imul(al, bl) >>> 0];
}
function add(a, b) {
  const low = a[1] + b[1];
  return [(a[0] + b[0] + (low > 0xffffffff ? 1 : 0)) >>> 0, low >>> 0];
}
function xorShift(x, k) {  // x ^ (x >> k), 0 < k < 32
  return [(x[0] ^ (x[0] >>> k)) >>> 0, (x[1] ^ ((x[1] >>> k) | (x[0] << (32 - k)))) >>> 0];
}
const word = (n) => [Math.floor(n / 2 ** 32), n >>> 0];  // n < 2^53

// splitmix64's finaliser.
function mix(x) {
  x = multiply(xorShift(x, 30), [0xbf58476d, 0x1ce4e5b9]);
  x = multiply(xorShift(x, 27), [0x94d049bb, 0x133111eb]);
  return xorShift(x, 31);
}

const f32 = new Float32Array(1), u32 = new Uint32Array(f32.buffer);
function singleBits(x) {
  f32[0] = x;
  return u32[0];
}

// The n-th seeded pair: half the times any pattern, half in -0.5 to 1.5; a
// quarter of the overshoots any pattern, the rest in 0 to 4. (a >> 8) 2^-23
// is exact, and -0.5 plus it is exact in a double before it is rounded once.
const PAIR_SEED = [0x9e3779b9, 0x7f4a7c15];
function seededPair(n) {
  const [b, a] = mix(add(PAIR_SEED, multiply(word(n), PAIR_SEED)));
  return [a & 1 ? a : singleBits(-0.5 + (a >>> 8) * 2 ** -23), b & 3 ? singleBits((b >>> 8) * 2 ** -22) : b];
}

// The inputs of one block, in the order they are digested, as times and
// overshoots.
function blockInputs(mode, overshoot, block) {
  const times = [], overshoots = [];
  if (overshoot) {
    const count = mode === FULL ? FULL_PAIRS_PER_BLOCK : SAMPLED_PAIRS_PER_BLOCK;
    const first = block * count + (mode === FULL ? 0 : SAMPLED_PAIRS_FIRST);
    for (let i = 0; i < count; ++i) {
      const [t, s] = seededPair(first + i);
      times.push(t);
      overshoots.push(s);
    }
    if (block === 0)
      for (const t of SPECIAL_TIMES)
        for (const s of SPECIAL_OVERSHOOTS) {
          times.push(t);
          overshoots.push(s);
        }
  } else {
    const base = block * TIMES_PER_BLOCK;
    const stride = mode === FULL ? 1 : SAMPLE_STRIDE;
    for (let low = 0; low < TIMES_PER_BLOCK; low += stride) times.push(base + low);
    if (mode === SAMPLED) {
      for (const t of OFF_GRID_TIMES) if (Math.floor(t / TIMES_PER_BLOCK) === block) times.push(t);
      times.sort((a, b) => a - b);
    }
    for (let i = 0; i < times.length; ++i) overshoots.push(0);
  }
  return { times, overshoots };
}

// VerifyInputs.cpp's InputsFingerprint: the block layout, every input of a
// sampled run, and the first and last pair of a full run.
function inputsFingerprint() {
  let h = [0xcbf29ce4, 0x84222325];
  const put = (v) => { h = mix([(h[0] ^ v[0]) >>> 0, (h[1] ^ v[1]) >>> 0]); };
  for (const v of [BLOCKS, TIMES_PER_BLOCK, SAMPLE_STRIDE, FULL_PAIRS_PER_BLOCK, SAMPLED_PAIRS_PER_BLOCK]) put([0, v]);
  for (const overshoot of [false, true])
    for (let block = 0; block < BLOCKS; ++block) {
      const { times, overshoots } = blockInputs(SAMPLED, overshoot, block);
      put([0, times.length]);
      for (let i = 0; i < times.length; ++i) put([times[i], overshoots[i]]);
    }
  // An input as one 64-bit word: the time in the low half.
  for (const n of [0, BLOCKS * FULL_PAIRS_PER_BLOCK - 1]) put(seededPair(n).reverse());
  return h;
}

// A block's results through the export, and their digest as [high, low]:
// FNV-1a over the 32-bit words, h = (h ^ v) (2^40 + 0x1b3).
function evaluateBlock(evaluate, position, mode, overshoot, block, values) {
  let high = 0xcbf29ce4 | 0, low = 0x84222325 | 0;
  const step = (v) => {
    const l = (low ^ v) >>> 0;
    const p = l * 0x1b3;
    low = p | 0;
    high = (Math.imul(high, 0x1b3) + Math.floor(p / 2 ** 32) + (l << 8)) | 0;
  };
  if (!overshoot && mode === FULL) {
    const base = (block << 16) | 0;
    for (let t = 0; t < TIMES_PER_BLOCK; ++t) {
      const v = evaluate(position, base | t, 0);
      if (values) values[t] = v;
      step(v);
    }
    return { high: high >>> 0, low: low >>> 0, count: TIMES_PER_BLOCK };
  }
  const { times, overshoots } = blockInputs(mode, overshoot, block);
  for (let i = 0; i < times.length; ++i) {
    const v = evaluate(position, times[i] | 0, overshoots[i] | 0);
    if (values) values[i] = v;
    step(v);
  }
  return { high: high >>> 0, low: low >>> 0, count: times.length };
}

// The worker: blocks taken in turn, their digests into the shared table, the
// results of a block that differs from the reference sent to the main thread.
function work() {
  const { module, mode, expressions, digests, next, done, reference } = workerData;
  const evaluate = new WebAssembly.Instance(module, {}).exports.evaluate;
  const items = expressions.length * BLOCKS;
  const values = new Int32Array(FULL_PAIRS_PER_BLOCK + TIMES_PER_BLOCK);
  for (let item; (item = Atomics.add(next, 0, 1)) < items;) {
    const index = Math.floor(item / BLOCKS), block = item % BLOCKS;
    const { position, overshoot } = expressions[index];
    const h = evaluateBlock(evaluate, position, mode, overshoot, block, reference ? values : null);
    digests[2 * item] = h.low;
    digests[2 * item + 1] = h.high;
    if (reference && (reference[2 * item] !== h.low || reference[2 * item + 1] !== h.high))
      parentPort.postMessage({ index, block, values: Uint32Array.from(values.subarray(0, h.count)) });
    Atomics.add(done, 0, 1);
  }
}

class UsageError extends Error {}

function options(argv) {
  const usage = "usage: node browser/verify-wasm.mjs [--sample] [--threads N] [--reference FILE] --out FILE EXPRESSIONS CURVES_WASM";
  const o = { mode: FULL, threads: availableParallelism(), reference: null, out: null, files: [] };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => {
      if (a.includes("=")) return a.slice(a.indexOf("=") + 1);
      if (i + 1 >= argv.length) throw new UsageError(`${a.split("=")[0]} needs a value; ${usage}`);
      return argv[++i];
    };
    const name = a.startsWith("--") ? a.split("=")[0] : a;
    if (name === "-h" || name === "--help") {
      process.stdout.write(usage + "\n");
      process.exit(0);
    } else if (a === "--sample") o.mode = SAMPLED;
    else if (name === "--threads") {
      const text = value();
      if (!/^[1-9][0-9]{0,3}$/.test(text) || Number(text) > 1024) throw new UsageError(`--threads takes 1 to 1024, not '${text}'`);
      o.threads = Number(text);
    } else if (name === "--reference") o.reference = value();
    else if (name === "--out") o.out = value();
    else if (a === "--") o.files.push(...argv.slice(i + 1)), (i = argv.length);
    else if (a.startsWith("-") && a !== "-") throw new UsageError(`unknown option '${a}'; ${usage}`);
    else o.files.push(a);
  }
  if (o.files.length !== 2 || !o.out) throw new UsageError(usage);
  if (!o.out || (o.reference !== null && !o.reference)) throw new UsageError(`an empty path; ${usage}`);
  return o;
}

// The block digests of a digest file, as DigestFile.h lays it out, for the
// expressions it covers; with its mode and inputs.
function readDigests(path) {
  const bytes = readFileSync(path);
  const fail = (why) => { throw new Error(`${path} is not a digest file of gradix verify: ${why}`); };
  if (bytes.length < 56 || bytes.toString("latin1", 0, 8) !== "GRADXVF2") fail("no header");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  const mode = view.getUint32(8, true), inputs = [view.getUint32(16, true), view.getUint32(12, true)];
  const count = view.getUint32(52, true);
  const blocks = new Map();
  let at = 56;
  for (let i = 0; i < count; ++i) {
    if (at + 4 + 8 * BLOCKS > bytes.length) fail("it ends too soon");
    blocks.set(view.getUint32(at, true), new Uint32Array(bytes.buffer.slice(bytes.byteOffset + at + 4, bytes.byteOffset + at + 4 + 8 * BLOCKS)));
    at += 4 + 8 * BLOCKS;
  }
  return { mode, inputs, blocks };
}

function u32le(n) {
  const b = Buffer.alloc(4);
  b.writeUInt32LE(n >>> 0);
  return b;
}

async function main() {
  const o = options(process.argv.slice(2));
  const [expressionsFile, wasmFile] = o.files;
  const expressions = JSON.parse(readFileSync(expressionsFile, "utf8")).expressions.map((e) => ({
    position: e.position,
    overshoot: e.shape === "Overshoot",
  }));
  const module = new WebAssembly.Module(readFileSync(wasmFile));
  const fingerprint = inputsFingerprint();

  const digests = new Uint32Array(new SharedArrayBuffer(expressions.length * BLOCKS * 8));
  let reference = null;
  if (o.reference) {
    const r = readDigests(o.reference);
    if (r.mode !== o.mode)
      throw new Error(`${o.reference} holds a ${r.mode === FULL ? "full" : "sampled"} run and this run a ${o.mode === FULL ? "full" : "sampled"} run`);
    if (r.inputs[0] !== fingerprint[0] || r.inputs[1] !== fingerprint[1])
      throw new Error(`${o.reference} was made of other inputs than this program uses`);
    const missing = expressions.filter((e) => !r.blocks.has(e.position)).map((e) => e.position);
    if (missing.length || r.blocks.size !== expressions.length)
      throw new Error(`${o.reference} and this run do not cover the same expressions`);
    reference = new Uint32Array(new SharedArrayBuffer(digests.byteLength));
    expressions.forEach((e, i) => reference.set(r.blocks.get(e.position), 2 * BLOCKS * i));
  }

  // Written beside the target and renamed into place once whole; removed on
  // failure and on a signal.
  const temporary = join(dirname(o.out), `.${basename(o.out)}.${process.pid}.tmp`);
  let fd;
  try {
    fd = openSync(temporary, "wx");
  } catch (error) {
    throw new Error(`cannot write ${o.out}: ${error.code === "ENOENT" ? "no such folder" : error.message}`);
  }
  let finished = false;
  const removeTemporary = () => {
    if (!finished) try { unlinkSync(temporary); } catch {}
  };
  process.on("exit", removeTemporary);
  for (const [signal, number] of [["SIGINT", 2], ["SIGTERM", 15], ["SIGHUP", 1], ["SIGQUIT", 3]])
    process.on(signal, () => process.exit(128 + number));

  const inputCount = (e) => e.overshoot
    ? BLOCKS * (o.mode === FULL ? FULL_PAIRS_PER_BLOCK : SAMPLED_PAIRS_PER_BLOCK) + SPECIAL_TIMES.length * SPECIAL_OVERSHOOTS.length
    : o.mode === FULL ? BLOCKS * TIMES_PER_BLOCK : BLOCKS * (TIMES_PER_BLOCK / SAMPLE_STRIDE) + OFF_GRID_TIMES.length;
  const total = expressions.reduce((sum, e) => sum + inputCount(e), 0);
  process.stderr.write(`verifying ${expressions.length} expressions, ${total} evaluations ` +
                       `(${o.mode === FULL ? "full" : "sampled"} run) on ${o.threads} threads\n`);
  const next = new Int32Array(new SharedArrayBuffer(4)), done = new Int32Array(new SharedArrayBuffer(4));
  const recorded = new Map();  // "index block" -> values, the first blocks of each expression
  let differing = 0;
  const started = Date.now();
  // Progress: in place on a terminal, a line every 30 s elsewhere.
  const progress = setInterval(() => {
    const share = `${(100 * Atomics.load(done, 0) / (expressions.length * BLOCKS)).toFixed(1)}% of the blocks, ` +
                  `${((Date.now() - started) / 1000).toFixed(0)} s`;
    process.stderr.write(process.stderr.isTTY ? `\r${share}` : `${share}\n`);
  }, process.stderr.isTTY ? 1000 : 30000);
  await Promise.all(Array.from({ length: o.threads }, () => new Promise((resolve, reject) => {
    const worker = new Worker(new URL(import.meta.url), { workerData: { module, mode: o.mode, expressions, digests, next, done, reference } });
    worker.on("message", ({ index, block, values }) => {
      ++differing;
      const mine = [...recorded.keys()].filter((k) => k[0] === index).sort((x, y) => x[1] - y[1]);
      if (mine.length === MOST_RECORDED_BLOCKS) {
        if (mine.at(-1)[1] < block) return;
        recorded.delete(mine.at(-1));
      }
      recorded.set([index, block], values);
    });
    worker.on("error", reject);
    worker.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`a worker stopped with status ${code}`))));
  })));
  clearInterval(progress);
  if (process.stderr.isTTY) process.stderr.write("\r");
  process.stderr.write(`${total} evaluations in ${((Date.now() - started) / 1000).toFixed(1)} s\n`);
  if (reference)
    process.stderr.write(`${differing} blocks differ from ${o.reference}; the results of ${recorded.size} were recorded ` +
                         `(the first ${MOST_RECORDED_BLOCKS} of each expression)\n`);

  // The file, as DigestFile.h lays it out (little-endian).
  const platform = Buffer.alloc(32);
  platform.write(`wasm32 Node.js ${process.versions.node}`.slice(0, 31), "latin1");
  const parts = [Buffer.from("GRADXVF2", "latin1"), u32le(o.mode), u32le(fingerprint[1]), u32le(fingerprint[0]), platform,
                 u32le(expressions.length)];
  expressions.forEach((e, i) => {
    parts.push(u32le(e.position), Buffer.from(digests.buffer, 8 * BLOCKS * i, 8 * BLOCKS));
  });
  const keys = [...recorded.keys()].sort((x, y) => x[0] - y[0] || x[1] - y[1]);
  parts.push(u32le(keys.length));
  for (const key of keys) {
    const values = recorded.get(key);
    parts.push(u32le(expressions[key[0]].position), u32le(key[1]), u32le(values.length),
               Buffer.from(values.buffer, values.byteOffset, values.byteLength));
  }
  for (const part of parts) writeSync(fd, part);
  fsyncSync(fd);
  closeSync(fd);
  renameSync(temporary, o.out);
  finished = true;
}

if (isMainThread) {
  main().catch((error) => {
    process.stderr.write(`verify-wasm: ${error.message}\n`);
    process.exit(2);
  });
} else {
  work();
}
