// Integer powers x^n, n = 2, 3, 4, 5, of a widened single x: the powers the
// curves raise. Private to curves/.
//
// Each result is the correctly rounded double of x^n (to nearest, ties to
// even) for every single x, with the sign of an odd power of a negative x.
// Zeros, infinities and NaN come back as (x*x)*x and its kin give them: a NaN
// as that NaN, quieted, sign kept. The forms use only double multiplications
// in the order written and integer arithmetic, and none of them reaches the C
// library, so both targets give the same bits by construction.
//
// Why they are exact: a finite nonzero single is x = m*2^k with an integer
// 24-bit m, so x*x holds 48 significant bits and is exact in double, and
// x^3 = (x*x)*x and x^4 = (x*x)*(x*x) are each one rounding of an exact value.
// x^5 needs 120 bits; Fifth computes m^5 exactly in 128-bit integer
// arithmetic and rounds it once. Over the single range x^5 lies between
// 2^-745 and 2^640, so no result overflows or falls among the subnormals.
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

// A 128-bit unsigned integer, for the exact fifth power.
struct Wide {
  std::uint64_t high;
  std::uint64_t low;
};

// a * b exactly, from four 32-bit products (the i686 target has no wider
// multiplication, and one code path keeps the two builds equal).
inline Wide Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xffffffffu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffffu)};
}

// x^5 for a widened single x, correctly rounded, by integers: x = m 2^k with
// m a 24-bit integer (its top bit set), so m^5 < 2^120 is computed exactly in
// 128 bits and rounded once to 53 bits, to nearest with ties to even. x^5
// lies between 2^-745 and 2^640, always a normal double: nothing overflows or
// underflows. Zeros, infinities and NaN take (x*x)*(x*x)*x, which gives them
// their sign, and a NaN its payload.
inline double Fifth(double x) {
  const double s = x * x;  // exact
  const double product = (s * s) * x;
  if (product == 0.0 || !std::isfinite(product)) return product;

  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t sign = bits & 0x8000000000000000u;
  const int exponent = static_cast<int>(bits >> 52 & 0x7ff) - 1075 + 29;  // x = m 2^exponent
  const std::uint64_t m = ((bits & 0x000fffffffffffffu) | 0x0010000000000000u) >> 29;  // 2^23 <= m < 2^24

  const std::uint64_t m2 = m * m;  // < 2^48
  const Wide m4 = Multiply(m2, m2);  // < 2^96
  const Wide low = Multiply(m4.low, m);
  const Wide m5 = {low.high + m4.high * m, low.low};  // 2^115 <= m^5 < 2^120

  // The top bit of m^5 stands at 64 + top, top from 51 to 55; keep 53 bits.
  // Which of those it is depends on the data, so the rounding is written
  // without branches.
  const int top = 63 - __builtin_clz(static_cast<std::uint32_t>(m5.high >> 32));
  const int half = top + 11;  // the rounding bit, 62 to 66
  // Move the rounding bit to bit 0 of q2 and everything below it into rest:
  // first by 62, a constant, then by the 0 to 4 places left.
  const std::uint64_t high62 = m5.high << 2 | m5.low >> 62;  // m^5 >> 62, < 2^58
  const int more = half - 62;
  const std::uint64_t q2 = high62 >> more;
  const std::uint64_t rest = (m5.low & 0x3fffffffffffffffu) | (high62 & ((std::uint64_t{1} << more) - 1));
  const std::uint64_t sticky = rest != 0;
  std::uint64_t q = q2 >> 1;  // 2^52 <= q < 2^53
  q += q2 & (sticky | q) & 1;  // to nearest, ties to even
  const std::uint64_t carry = q >> 53;  // rounded up to 2^53
  q >>= carry;
  const int shift = half + 1 + static_cast<int>(carry);  // x^5 = q 2^(shift + 5 exponent)
  const std::uint64_t biased = static_cast<std::uint64_t>(shift + 5 * exponent + 52 + 1023);
  return std::bit_cast<double>(sign | biased << 52 | (q & 0x000fffffffffffffu));
}

}  // namespace CurveLibrary::Powers
