// Integer powers x^n, n = 2, 3, 4, 5, of a widened single x: the powers the
// curves raise. Private to curves/.
//
// Each result is the correctly rounded double of x^n (to nearest, ties to
// even) for every single x, with the sign of an odd power of a negative x.
// Zeros, infinities and NaN come back as (x*x)*x and its kin give them: a NaN
// as that NaN, quieted, sign kept. The forms use only double multiplications
// and additions in the order written, and none of them reaches the C library,
// so both targets give the same bits by construction.
//
// Why they are exact: a finite nonzero single is x = m*2^k with an integer
// 24-bit m, so x*x holds 48 significant bits and is exact in double, and
// x^3 = (x*x)*x and x^4 = (x*x)*(x*x) are each one rounding of an exact value.
// x^5 needs 120 bits; Fifth keeps it exactly as a sum of doubles and rounds
// that sum once. Over the single range every value stays far from overflow
// (|x^5| < 2^640) and from the subnormal doubles (every nonzero term is a
// multiple of 2^(5k) >= 2^-860), so no step overflows or underflows.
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

// a + b as the rounded sum and its exact error (Knuth's two-sum: exact for
// any finite a, b without overflow).
struct TwoTerm {
  double rounded;
  double error;
};
inline TwoTerm TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a*b as the rounded product and its exact error, by Dekker's product:
// Veltkamp's split (factor 2^27 + 1) cuts each operand into halves of at
// most 26 bits, whose four partial products are exact. It needs |a|, |b| <
// 2^996 and partial products clear of the subnormals, both true here. No
// fused multiply-add: the i686 target has none, and one code path keeps the
// two builds equal.
inline TwoTerm TwoProduct(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1, 0x41a0000002000000
  const double ca = kSplitter * a;
  const double ah = ca - (ca - a);
  const double al = a - ah;
  const double cb = kSplitter * b;
  const double bh = cb - (cb - b);
  const double bl = b - bh;
  const double p = a * b;
  return {p, (((ah * bh - p) + ah * bl) + al * bh) + al * bl};
}

// x^5 = q*x with q = x^4 held exactly as q.rounded + q.error, so
//   x^5 = p.rounded + (p.error + t.rounded + t.error)
// with p = q.rounded*x and t = q.error*x, both split exactly. In units of
// 2^(5k) (m normalised to [2^23, 2^24)) every term is an integer:
// |p.error|, |t.rounded| <= 2^66, so u = p.error + t.rounded has
// |u.error| <= 2^14, and |t.error| <= 2^13: r2 = u.error + t.error is an
// integer below 2^15, exact.
// The remainder r = u.rounded + r2 is then exact but needs up to 67 bits.
// Rounding it to nearest first could land it on a halfway point between two
// doubles near p.rounded and turn a near tie into a false tie; rounding it to
// odd cannot: a rounded-to-odd value only equals a double with an even last
// bit (every halfway offset, ulp/2, ulp/4, 3ulp/4...) when it is exact. So
// p.rounded + odd(r) falls on the same side of every halfway point as x^5,
// and its one rounding is the correctly rounded x^5. (No single's x^5 comes
// nearer a tie than 6e-8 of half an ulp without being one, so on singles the
// odd step never changes a result; it keeps the argument free of that search.)
inline double Fifth(double x) {
  const double s = x * x;  // exact
  const TwoTerm q = TwoProduct(s, s);
  const TwoTerm p = TwoProduct(q.rounded, x);
  // p.rounded is (x*x)*(x*x)*x, the right zero, infinity or NaN where the
  // splits would make inf - inf or drop the sign of a zero.
  if (p.rounded == 0.0 || !std::isfinite(p.rounded)) return p.rounded;
  const TwoTerm t = TwoProduct(q.error, x);
  const TwoTerm u = TwoSum(p.error, t.rounded);
  const double r2 = u.error + t.error;  // exact
  // Round u.rounded + r2 to odd: if the sum is inexact and its rounding has
  // an even last bit, the odd neighbour on the side of the error is taken.
  const TwoTerm r = TwoSum(u.rounded, r2);
  std::uint64_t odd = std::bit_cast<std::uint64_t>(r.rounded);
  if (r.error != 0.0 && (odd & 1) == 0) {
    const bool away_from_zero = (r.error > 0.0) == (r.rounded > 0.0);
    odd = away_from_zero ? odd + 1 : odd - 1;
  }
  return p.rounded + std::bit_cast<double>(odd);
}

}  // namespace CurveLibrary::Powers
