// ---- The results. Every value on the page comes from one function, the
// module's own curve source compiled for the browser (the WebAssembly module
// embedded as base64 in #curves-wasm): evaluate(position, time bits,
// overshoot bits) gives the result's bits. Singles are read and written here
// as gradix reads and prints them.

const scratch = new DataView(new ArrayBuffer(4));
const valueOf = (bits) => (scratch.setUint32(0, bits >>> 0), scratch.getFloat32(0));
const bitsOf = (value) => (scratch.setFloat32(0, value), scratch.getUint32(0));
const hex = (bits) => '0x' + (bits >>> 0).toString(16).padStart(8, '0');

// The module, compiled and instantiated; it imports nothing.
async function loadCurves() {
  const text = document.getElementById('curves-wasm').textContent.trim();
  const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const { instance } = await WebAssembly.instantiate(bytes, {});
  const evaluate = instance.exports.evaluate;
  if (typeof evaluate !== 'function') throw new Error('the embedded curves have no evaluate');
  return (position, time, overshoot) => evaluate(position, time | 0, overshoot | 0) >>> 0;
}

// ---- Reading a single as gradix does: a decimal, rounded once to the
// nearest single (ties to even), inf, infinity or nan in any letter case,
// each with a sign, or a bit pattern 0x followed by at most eight significant
// hex digits. The answer is { bits } or { error }, the error in the words of
// gradix eval.
const DECIMAL = /^-?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
const POSITIVE_INFINITY = 0x7f800000;
const NEGATIVE_INFINITY = 0xff800000;

function notANumber(text) {
  const hint = /^[+-]?\d*,\d/.test(text) ? ` (the decimal point is a point: ${text.replace(',', '.')})` : '';
  return { error: `cannot read '${text}' as a number${hint}: write a decimal such as 0.5, -0, 1e-30, inf or nan, ` +
    'or a bit pattern such as 0x3f000000' };
}

// The exact comparison of the decimal digits * 10^exponent with the double
// d (finite, positive): -1, 0 or 1.
function compareDecimal(digits, exponent, d) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, d);
  const high = view.getUint32(0);
  const low = view.getUint32(4);
  const biased = (high >>> 20) & 0x7ff;
  let mantissa = (BigInt(high & 0xfffff) << 32n) | BigInt(low);
  let power = biased - 1075;
  if (biased === 0) power = -1074;
  else mantissa |= 1n << 52n;
  let left = BigInt(digits);
  let right = mantissa;
  if (exponent >= 0) left *= 10n ** BigInt(exponent);
  else right *= 10n ** BigInt(-exponent);
  if (power >= 0) right <<= BigInt(power);
  else left <<= BigInt(-power);
  return left < right ? -1 : left > right ? 1 : 0;
}

function readSingle(text) {
  if (text.length > 2 && text[0] === '0' && (text[1] === 'x' || text[1] === 'X')) {
    const digits = text.slice(2);
    if (!/^[0-9a-fA-F]+$/.test(digits)) return notANumber(text);
    if (digits.replace(/^0+/, '').length > 8)
      return { error: `the bit pattern '${text}' is wider than the 32 bits of a single` };
    return { bits: parseInt(digits, 16) >>> 0 };
  }
  // A plus before anything but a second sign is allowed.
  const body = text.length > 1 && text[0] === '+' && text[1] !== '-' && text[1] !== '+' ? text.slice(1) : text;
  const negative = body.startsWith('-');
  const magnitude = negative ? body.slice(1) : body;
  const sign = negative ? 0x80000000 : 0;
  if (/^inf(inity)?$/i.test(magnitude)) return { bits: negative ? NEGATIVE_INFINITY : POSITIVE_INFINITY };
  if (/^nan$/i.test(magnitude)) return { bits: (sign | 0x7fc00000) >>> 0 };
  if (/^nan\(\w*\)$/i.test(magnitude))
    return { error: `cannot read '${text}': a NaN other than nan (0x7fc00000) is written as its bit pattern, ` +
      'such as 0x7fc0007b' };
  if (!DECIMAL.test(body)) return notANumber(text);

  // The digits and the power of ten, exactly.
  const [mantissaText, exponentText = '0'] = magnitude.toLowerCase().split('e');
  const [whole, fraction = ''] = mantissaText.split('.');
  const digits = (whole + fraction).replace(/^0+/, '');
  if (digits === '') return { bits: sign };
  const exponent = Number(exponentText) - fraction.length;

  // Rounded to the double nearest, and that to the single nearest: the same
  // single as one rounding, but where the double falls exactly on the
  // midpoint of two singles; there the exact decimal decides.
  const d = Number(magnitude);
  let single = Math.fround(d);
  if (Number.isFinite(d) && single !== d) {
    // The singles on either side of d; 2^128 stands above the largest.
    let below;
    let above;
    if (single === Infinity) [below, above] = [valueOf(0x7f7fffff), 2 ** 128];
    else if (single > d) [below, above] = [valueOf(bitsOf(single) - 1), single];
    else [below, above] = [single, valueOf(bitsOf(single) + 1)];
    if (above === Infinity) above = 2 ** 128;
    if ((below + above) / 2 === d) {
      const side = compareDecimal(digits, exponent, d);
      if (side < 0) single = below;
      else if (side > 0) single = above === 2 ** 128 ? Infinity : above;
    }
  }
  if (single === Infinity)
    return { error: `'${text}' is beyond the largest single (3.4028235e+38); write ${negative ? '-inf' : 'inf'} ` +
      'for an infinity' };
  if (single === 0)
    return { error: `'${text}' is below the smallest single (1e-45) and would round to zero; write 0 for a zero` };
  return { bits: (sign | bitsOf(single)) >>> 0 };
}

// ---- Writing a single as gradix does: the fewest significant digits that
// read back as the same single, the nearest such if there are several (ties
// to an even digit), in fixed or scientific notation, whichever is shorter
// (fixed on a tie; a whole number in fixed notation has all its digits, not
// only the significant ones); inf, -inf, nan and -nan for the others.
function shortestDecimal(bits) {
  bits >>>= 0;
  const negative = bits >= 0x80000000;
  const sign = negative ? '-' : '';
  const magnitudeBits = bits & 0x7fffffff;
  if (magnitudeBits > POSITIVE_INFINITY) return `${sign}nan`;
  if (magnitudeBits === POSITIVE_INFINITY) return `${sign}inf`;
  if (magnitudeBits === 0) return `${sign}0`;
  const value = valueOf(magnitudeBits);
  let digits = '';
  let exponent = 0;
  for (let precision = 1; precision <= 9 && digits === ''; ++precision) {
    // The nearest decimal of this many digits, units * 10^scale, and its
    // neighbours, which can read back where it does not at the edge of a
    // binade.
    const [mantissa, power] = value.toExponential(precision - 1).split('e');
    const units = BigInt(mantissa.replace('.', ''));
    const scale = Number(power) - precision + 1;
    const fits = [units - 1n, units, units + 1n].filter((n) => n > 0n && readSingle(`${n}e${scale}`).bits === magnitudeBits);
    if (fits.length === 0) continue;
    // The nearest to the single, by the exact midpoint of two; on a tie the
    // even one.
    let best = fits[0];
    for (const n of fits.slice(1)) {
      const side = compareDecimal(((best + n) * 5n).toString(), scale - 1, value);
      if (side < 0 || (side === 0 && n % 2n === 0n)) best = n;
    }
    digits = best.toString();
    exponent = scale + digits.length - 1;
  }
  digits = digits.replace(/0+$/, '') || '0';
  const scientific = `${digits[0]}${digits.length > 1 ? '.' + digits.slice(1) : ''}e${exponent < 0 ? '-' : '+'}` +
    String(Math.abs(exponent)).padStart(2, '0');
  let fixed;
  // A whole number in fixed notation is written exactly, every digit.
  if (exponent >= digits.length - 1) fixed = BigInt(value).toString();
  else if (exponent >= 0) fixed = `${digits.slice(0, exponent + 1)}.${digits.slice(exponent + 1)}`;
  else fixed = `0.${'0'.repeat(-exponent - 1)}${digits}`;
  return sign + (fixed.length <= scientific.length ? fixed : scientific);
}

// How the page writes a single where it must read back exactly (the
// address): the decimal, or the bit pattern for the NaNs a decimal does not
// name.
function exactText(bits) {
  const decimal = shortestDecimal(bits);
  return readSingle(decimal).bits === bits >>> 0 ? decimal : hex(bits);
}

// The curves, from the expression list: position, name, title, formula, and
// whether they take an overshoot.
function curvesOf(formulas) {
  return formulas.rows.map((row) => ({ position: row.position, curve: row.curve, title: row.title,
    formula: row.formula, back: row.shape === 'Overshoot' }));
}

// ---- The times the plots are drawn at: i / 480 as singles, from -0.25 to
// 1.25; the view of 0 to 1 is the part from UNIT_FIRST to UNIT_LAST.
const STEPS = 480;
const FIRST = -STEPS / 4;
const TIME_COUNT = (STEPS * 3) / 2 + 1;
const UNIT_FIRST = -FIRST;
const UNIT_LAST = UNIT_FIRST + STEPS;
const plotTimes = (() => {
  const bits = new Uint32Array(TIME_COUNT);
  const values = new Float64Array(TIME_COUNT);
  for (let i = 0; i < TIME_COUNT; ++i) {
    values[i] = Math.fround((FIRST + i) / STEPS);
    bits[i] = bitsOf(values[i]);
  }
  return { bits, values };
})();
// The index of the plot's time nearest to a value (clamped to the times).
const nearestIndex = (value) => Math.min(Math.max(Math.round(value * STEPS) - FIRST, 0), TIME_COUNT - 1);

// A curve's results at the plot's times, at the overshoot's bits.
function seriesAt(evaluate, curve, overshoot) {
  const bits = new Uint32Array(TIME_COUNT);
  const values = new Float64Array(TIME_COUNT);
  for (let i = 0; i < TIME_COUNT; ++i) {
    bits[i] = evaluate(curve.position, plotTimes.bits[i], overshoot);
    values[i] = valueOf(bits[i]);
  }
  return { bits, values };
}
