// Integer powers x^n, n = 2, 3, 4, 5, of a widened single x: the powers the
// curves raise. Private to curves/.
//
// Each result is the correctly rounded double of x^n (to nearest, ties to
// even) for every single x, with the sign of an odd power of a negative x.
// Zeros, infinities and NaN come back as (x*x)*x and its kin give them: a NaN
// as that NaN, quieted, sign kept. The forms use only double multiplications
// and additions in the order written, and none of them reaches the C
// library, so both targets give the same bits by construction.
//
// Why they are exact: a finite nonzero single is x = m*2^k with an integer
// 24-bit m, so x*x holds 48 significant bits and is exact in double, and
// x^3 = (x*x)*x and x^4 = (x*x)*(x*x) are each one rounding of an exact value.
// x^5 needs 120 bits; Fifth finds the two rounding errors of (x*x)*(x*x)*x
// exactly and rounds their sum with the product once. Over the single range
// x^5 lies between 2^-745 and 2^640, so no result overflows or falls among the
// subnormals.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace CurveLibrary::Powers {

// Exact for a widened single; for any other double (InOutQuad squares a
// difference of doubles) it is one rounding, so still correctly rounded.
inline double Square(double x) { return x * x; }

// x*x is exact: one rounding.
inline double Cube(double x) { return (x * x) * x; }

// x*x is exact: one rounding.
inline double Fourth(double x) {
  const double s = x * x;
  return s * s;
}

// a = hi + lo exactly, each part with at most 26 significant bits
// (Veltkamp's split by 2^27 + 1). Needs |a| < 2^995, so that 2^27 a is
// finite: here a <= 2^512.
inline void Split(double a, double& hi, double& lo) {
  const double c = a * 134217729.0;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

// x^5 for a widened single x, correctly rounded. With s = x*x (exact),
// q = s*s and p = q*x, the two rounding errors are found exactly by
// error-free products (Dekker's, from Veltkamp splits; there is no fused
// multiply-add on the i686 target):
//   x^4 = q + e4,  q*x = p + e5,  so  x^5 = p + e5 + e4*x,
// and the sum is rounded once. Only e4*x and the sum of the two corrections
// round, by less than 2^-51 of an ulp of p. That cannot move the final
// rounding: where x^5 is a tie, x has at most 11 significant bits, so e4 = 0
// and the correction is e5, exact; elsewhere x^5 lies at least 2^-26 of an
// ulp from every tie (docs/exact-powers.md). Nothing overflows or falls
// among the subnormals: x^5 lies between 2^-745 and 2^640, and every partial
// product is zero or above 2^-800. Zeros, infinities and NaN return p = (x*x)*(x*x)*x, which
// gives them their sign, and a NaN its payload.
inline double Fifth(double x) {
  const double s = x * x;  // exact
  const double q = s * s;
  const double p = q * x;
  if (p == 0.0 || !std::isfinite(p)) return p;
  double sh, sl;
  Split(s, sh, sl);
  const double e4 = ((sh * sh - q) + (sh * sl) * 2.0) + sl * sl;
  // x has 24 significant bits: it is its own high part.
  double qh, ql;
  Split(q, qh, ql);
  const double e5 = (qh * x - p) + ql * x;
  return p + (e5 + e4 * x);
}

// Whether a double lies within 16 units of its last place of a midpoint
// between two neighbouring singles: its low 29 bits, the ones a rounding to
// single drops, within 16 of 2^28. A double farther away than that rounds to
// the same single as every double within 16 units of it. Infinities, NaNs
// widened from singles and zeros have those bits 0.
inline bool NearSingleMidpoint(double r) {
  constexpr std::uint32_t kDropped = (std::uint32_t{1} << 29) - 1;
  constexpr std::uint32_t kMidpoint = std::uint32_t{1} << 28;
  const auto low = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(r));
  return (low & kDropped) - (kMidpoint - 16) <= 32;
}

}  // namespace CurveLibrary::Powers
