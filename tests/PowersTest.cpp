// Square, Cube, Fourth and Fifth of widened singles against the correctly
// rounded power. The check in checks/ covers all 2^32 patterns natively; here
// a sample of them, the special values and the hardest cases it found run on
// both builds. Then the quick fifth power of InOutQuint: the test that hands
// a result near a single's rounding midpoint to the exact form, and the
// curve at the times where it does.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Bits.h"
#include "CurveForms.h"
#include "Powers.h"

namespace {

using namespace CurveLibrary::Powers;
using testing_bits::FromBits;

const struct {
  int n;
  double (*power)(double);
} kPowers[] = {{2, Square}, {3, Cube}, {4, Fourth}, {5, Fifth}};

std::uint64_t Raise(int n, std::uint32_t input) {
  const double x = FromBits(input);
  return std::bit_cast<std::uint64_t>(kPowers[n - 2].power(x));
}

std::string Show(std::uint64_t bits) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%016llx (%.17g)", static_cast<unsigned long long>(bits),
                std::bit_cast<double>(bits));
  return text;
}

// The correctly rounded x^n as double bits, in integers that both targets
// have: x = m*2^k with a 24-bit m, and m^n < 2^120 in four 32-bit limbs,
// rounded to 53 bits, to nearest, ties to even.
std::uint64_t CorrectlyRounded(std::uint32_t f, int n) {
  const std::uint64_t sign_bit = std::uint64_t{1} << 63;
  const std::uint64_t sign = (n % 2 == 1 && f >> 31) ? sign_bit : 0;
  const std::uint32_t biased = (f >> 23) & 0xff;
  const std::uint32_t fraction = f & 0x7fffff;
  if (biased == 0xff && fraction != 0)  // the NaN, quieted and widened, sign kept
    return (f >> 31 ? sign_bit : 0) | std::uint64_t{0x7ff8} << 48 | std::uint64_t{fraction} << 29;
  if (biased == 0xff) return sign | std::uint64_t{0x7ff} << 52;
  if (biased == 0 && fraction == 0) return sign;

  const std::uint64_t m = biased != 0 ? (fraction | 0x800000) : fraction;
  const int k = biased != 0 ? static_cast<int>(biased) - 150 : -149;
  std::uint64_t limb[4] = {1, 0, 0, 0};  // little end first, 32 bits each
  for (int i = 0; i < n; ++i) {
    std::uint64_t carry = 0;
    for (std::uint64_t& l : limb) {
      const std::uint64_t t = l * m + carry;
      l = t & 0xffffffff;
      carry = t >> 32;
    }
  }
  const auto bit = [&](int i) { return i < 0 ? 0 : (limb[i / 32] >> (i % 32)) & 1; };
  int length = 128;
  while (bit(length - 1) == 0) --length;

  std::uint64_t q = 0;  // the top 53 bits
  for (int i = length - 1; i >= length - 53; --i) q = q << 1 | bit(i);
  bool sticky = false;
  for (int i = length - 55; i >= 0; --i) sticky = sticky || bit(i);
  const bool half = bit(length - 54);
  int exponent = length - 1 + n * k;
  if (half && (sticky || (q & 1))) ++q;
  if (q == std::uint64_t{1} << 53) {
    q >>= 1;
    ++exponent;
  }
  return sign | static_cast<std::uint64_t>(exponent + 1023) << 52 | (q & ((std::uint64_t{1} << 52) - 1));
}

// Every 65537th pattern: 65,536 inputs spread over every exponent and sign,
// NaNs and infinities included.
TEST(Powers, SampledPatterns) {
  for (const auto& p : kPowers) {
    int wrong = 0;
    std::string first;
    for (std::uint64_t i = 0; i < (std::uint64_t{1} << 32); i += 65537) {
      const std::uint32_t input = static_cast<std::uint32_t>(i);
      const std::uint64_t want = CorrectlyRounded(input, p.n);
      const std::uint64_t got = Raise(p.n, input);
      if (got != want && wrong++ < 4)
        first += "\n  x = " + testing_bits::Show(input) + ": " + Show(got) + ", want " + Show(want);
    }
    EXPECT_EQ(wrong, 0) << "x^" << p.n << first;
  }
}

// Zeros keep their sign in odd powers, infinities give infinities, a NaN comes
// back widened and quiet with its sign and payload; the extremes of the single
// range neither overflow nor underflow.
TEST(Powers, SpecialValues) {
  const struct {
    std::uint32_t input;
    std::uint64_t expected[4];  // x^2, x^3, x^4, x^5
  } cases[] = {
      {0x00000000, {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}},
      {0x80000000, {0x0000000000000000, 0x8000000000000000, 0x0000000000000000, 0x8000000000000000}},
      {0x7f800000, {0x7ff0000000000000, 0x7ff0000000000000, 0x7ff0000000000000, 0x7ff0000000000000}},
      {0xff800000, {0x7ff0000000000000, 0xfff0000000000000, 0x7ff0000000000000, 0xfff0000000000000}},
      // smallest subnormal 2^-149: 2^-298, 2^-447, 2^-596, 2^-745
      {0x00000001, {0x2d50000000000000, 0x2400000000000000, 0x1ab0000000000000, 0x1160000000000000}},
      {0x80000001, {0x2d50000000000000, 0xa400000000000000, 0x1ab0000000000000, 0x9160000000000000}},
      // largest subnormal, smallest normal, largest single
      {0x007fffff, {0x302fffff80000080, 0x284fffff40000180, 0x206fffff00000300, 0x188ffffec0000500}},
      {0x00800000, {0x3030000000000000, 0x2850000000000000, 0x2070000000000000, 0x1890000000000000}},
      {0x7f7fffff, {0x4fefffffc0000020, 0x57efffffa0000060, 0x5fefffff800000c0, 0x67efffff60000140}},
      {0x7fc00000, {0x7ff8000000000000, 0x7ff8000000000000, 0x7ff8000000000000, 0x7ff8000000000000}},
      {0xffc00001, {0xfff8000020000000, 0xfff8000020000000, 0xfff8000020000000, 0xfff8000020000000}},
      {0x7f800001, {0x7ff8000020000000, 0x7ff8000020000000, 0x7ff8000020000000, 0x7ff8000020000000}},
      {0xffffffff, {0xffffffffe0000000, 0xffffffffe0000000, 0xffffffffe0000000, 0xffffffffe0000000}},
  };
  for (const auto& c : cases)
    for (const auto& p : kPowers)
      EXPECT_EQ(Show(Raise(p.n, c.input)), Show(c.expected[p.n - 2])) << "x^" << p.n << " of " << testing_bits::Show(c.input);
}

// Inputs where glibc's pow is not correctly rounded, and for x^5 exact ties
// (m^5 halfway between two doubles) and the inputs whose x^5 comes nearest to
// a tie without being one; found by the exhaustive check.
TEST(Powers, HardCases) {
  const struct {
    int n;
    std::uint32_t input;
    std::uint64_t expected;
  } cases[] = {
      // glibc's pow is one ulp off here
      {3, 0x3f000a59, 0x3fc003e1b0505ebb},
      {3, 0x3f001595, 0x3fc008193d6a2d09},
      {4, 0x3f00082b, 0x3fb00415e417176f},
      {4, 0x3f001ad0, 0x3fb00d6c36f41f71},
      {5, 0x3f000020, 0x3fa00014000a0003},
      {5, 0x3f00132d, 0x3fa00bffb7d08881},
      // x^5 exactly halfway: to the even neighbour below, then above
      {5, 0x3fc22000, 0x40200bf8c99ca428},
      {5, 0x3fc26000, 0x4020267deca2e322},
      // x^5 nearest a tie of all singles: 6.2e-8 and 1.2e-7 of half an ulp off
      {5, 0x3f81c219, 0x3ff121256279410b},
      {5, 0x3fcd9ce7, 0x4025641b51b8bac1},
      // the same, negative: odd powers keep the sign
      {5, 0xbfc26000, 0xc020267deca2e322},
      {3, 0xbf000a59, 0xbfc003e1b0505ebb},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Show(Raise(c.n, c.input)), Show(c.expected)) << "x^" << c.n << " of " << testing_bits::Show(c.input);
}

// Only the 29 bits that a rounding to single drops count, within 16 of 2^28,
// whatever the sign and the bits above them.
TEST(QuickFifth, NearSingleMidpoint) {
  const struct {
    std::uint64_t bits;
    bool near;
  } cases[] = {
      {0x3ff0000010000000, true},   // 1 + 2^-24, halfway from 1 to the next single
      {0x3ff0000010000010, true},   // 16 units above
      {0x3ff0000010000011, false},  // 17 above
      {0x3ff000000ffffff0, true},   // 16 below
      {0x3ff000000fffffef, false},  // 17 below
      {0xbff0000010000000, true},   // negative
      {0x3ff0000030000000, true},   // a bit above the 29 set
      {0x3ff0000000000000, false},  // 1, a single
      {0x3ff000001fffffff, false},  // just below the next single
      {0x0000000000000000, false},
      {0x7ff0000000000000, false},  // infinity
      {0x7ff8000000000000, false},  // NaN widened from a single
  };
  for (const auto& c : cases) {
    volatile std::uint64_t opaque = c.bits;
    EXPECT_EQ(NearSingleMidpoint(std::bit_cast<double>(static_cast<std::uint64_t>(opaque))), c.near)
        << Show(c.bits);
  }
}

// The times whose quick result lies within 16 units of a midpoint, where the
// exact form decides: above t = 1 exact ties of the second branch (255 of all
// 2^32 times, none from 0.5 to 1), and times of the first branch, whose
// quick second branch only happens to lie there (300). The results are those
// the curve gave before it had a quick form.
TEST(QuickFifth, InOutQuintWhereTheExactFormDecides) {
  testing_bits::ExpectAt("InOutQuint", CurveLibrary::InOutQuint,
                         {{0x3ff40000, 0x412c7cd6},    // 1.90625
                          {0x41880000, 0x4b800000},    // 17: 2^24
                          {0x41900000, 0x4bad5288},    // 18
                          {0x3cfffff0, 0x34ffffb0},    // first branch
                          {0x3ec80000, 0x3e1502f9},    // 0.390625
                          {0x3ef80000, 0x3eda6c50},    // 0.484375
                          {0xc1580000, 0xcadaf26b},    // -13.5
                          {0xcd680000, 0xff800000}});  // -2.4e8: the power overflows single
}

}  // namespace
