#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "CurveForms.h"

namespace {

using namespace CurveLibrary;
using namespace testing_bits;

constexpr std::uint32_t kSmallestSubnormal = 0x00000001;

}  // namespace

// t = 0.5 takes the second branch of every unit curve and gives exactly 0.5
// there.
std::span<const CurveRows> testing_bits::PowerCurveRows() {
  static const CurveRows rows[] = {
      {"Linear", At<Linear>, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, {},
       "at duration 1, end 1 and start 0 it is (t * 1) / 1 + 0, which rounds nowhere"},
      {"InQuad", At<InQuad>, {0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f}, {},
       "(1 * x) * x + 0 rounds once, the exact square, in single, double or fused alike"},
      // x - 2 kept in double.
      {"OutQuad", At<OutQuad>, {0.0f, 0.4375f, 0.75f, 0.9375f, 1.0f},
       {{0x3c0074df, 0x3c7fe7e9}, {0x3c0110b3, 0x3c808e90}, {0x3e818697, 0x3ee248b8}, {0x3e89278a, 0x3eed9169}}},
      // The cube in double.
      {"InCubic", At<InCubic>, {0.0f, 0.015625f, 0.125f, 0.421875f, 1.0f},
       {{0x3c01fa71, 0x350606ee}, {0x3c026f50, 0x350771bb}, {0x3e830d2e, 0x3c895fdb}, {0x3e8c34b8, 0x3ca8387a}}},
      // The power in double; then a fused or extended step.
      {"OutCubic", At<OutCubic>, {0.0f, 0.578125f, 0.875f, 0.984375f, 1.0f},
       {{0x3d834f30, 0x3e389af8}, {0x3eb4abb6, 0x3f3a9fbc},
        {0x3d9c4785, 0x3e58fc6c}, {0x3e68cb93, 0x3f09e966}, {0x3ea35054, 0x3f2f23ce}}},
      // A fused or extended step.
      {"InQuart", At<InQuart>, {0.0f, 0.00390625f, 0.0625f, 0.31640625f, 1.0f},
       {{0x3ed6b7f4, 0x3cfd63b1}, {0x3f2de204, 0x3e59f48c}, {0x3f2c1cfc, 0x3e51378e}}},
      // The power in double; then a fused or extended step.
      {"OutQuart", At<OutQuart>, {0.0f, 0.68359375f, 0.9375f, 0.99609375f, 1.0f},
       {{0x3e5decbc, 0x3f1fa3a0}, {0x3eb4abb6, 0x3f531ad8},
        {0x3c825671, 0x3d7e8540}, {0x3e5a81b1, 0x3f1dfc6a}, {0x3eafc5b0, 0x3f5063f2}}},
      // The power in double; then a fused or extended step.
      {"InQuint", At<InQuint>, {0.0f, 0.0009765625f, 0.03125f, 0.2373046875f, 1.0f},
       {{0x3f3c69cf, 0x3e5d22a4}, {0x3f766e10, 0x3f539893},
        {0x3e68cb93, 0x3a1f3022}, {0x3f2de204, 0x3e140ab0}, {0x3f2c1cfc, 0x3e0ca903}}},
      // A fused or extended step.
      {"OutQuint", At<OutQuint>, {0.0f, 0.7626953125f, 0.96875f, 0.9990234375f, 1.0f},
       {{0x3c825671, 0x3d9dd1e8}, {0x3ccbf977, 0x3df29560}, {0x3d599d79, 0x3e749c3c}}},
      // The second branch in single.
      {"InOutQuad", At<InOutQuad>, {0.0f, 0.125f, 0.5f, 0.875f, 1.0f},
       {{0x3f08c014, 0x3f10e705}, {0x3f2b8806, 0x3f484217}, {0x3f53fee8, 0x3f70df3f}}},
      // The power kept in double instead of rounded to single before the
      // halving, or formed in single; the first branch in double.
      {"InOutCubic", At<InOutCubic>, {0.0f, 0.0625f, 0.5f, 0.9375f, 1.0f},
       {{0x3f0fde3f, 0x3f29f262}, {0x3f2de2d4, 0x3f5e34e8}, {0x3f16dae0, 0x3f390d10}, {0x3f25e6f6, 0x3f535c33},
        {0x3d034f30, 0x390a2fd6}, {0x3ed4076a, 0x3e917282}}},
      // The power rounded to single and halved there; the first branch in
      // double.
      {"InOutQuart", At<InOutQuart>, {0.0f, 0.03125f, 0.5f, 0.96875f, 1.0f},
       {{0x3f0834f3, 0x3f1dcd91}, {0x3f53fee8, 0x3f7e364b}, {0x3eaa8075, 0x3dc97db8}, {0x3ef66e10, 0x3edbd034}}},
      // The same; then a fused or extended step.
      {"InOutQuint", At<InOutQuint>, {0.0f, 0.015625f, 0.5f, 0.984375f, 1.0f},
       {{0x3f05a9af, 0x3f19ead1}, {0x3f0dcd5f, 0x3f37a5fd}, {0x3ebc69cf, 0x3ddd22a4}, {0x3ef66e10, 0x3ed39893},
        {0x3de8cb93, 0x399f3022}, {0x3efa6cd1, 0x3ee5502f}, {0x3eb93504, 0x3dcaf31a}}},
  };
  return rows;
}

namespace {

// Only a trailing addition turns -0 into +0: InOutCubic and InOutQuint end
// their first branch with a product, so the odd power keeps the sign, also
// where it underflows (-1e-20).
TEST(PowerCurves, NegativeZero) {
  const std::uint32_t tiny_negative = B(-1e-20f);
  for (const CurveRows& f : PowerCurveRows()) {
    const bool keeps_sign = std::string_view(f.curve) == "InOutCubic" || std::string_view(f.curve) == "InOutQuint";
    const std::uint32_t expected = keeps_sign ? kNegativeZero : kPositiveZero;
    EXPECT_EQ(Show(Bits(f.form(FromBits(kNegativeZero), 0.0f))), Show(expected)) << f.curve;
    if (keeps_sign) EXPECT_EQ(Show(Bits(f.form(FromBits(tiny_negative), 0.0f))), Show(expected)) << f.curve;
  }
}

// An infinite time gives an infinity, never NaN; so does a finite time whose
// power leaves the single range.
TEST(PowerCurves, Infinities) {
  const std::uint32_t P = kInfinity, N = kNegativeInfinity;
  const std::uint32_t huge = B(1e30f), huge_negative = B(-1e30f);
  ExpectAt("InQuad", AtUnit<InQuad>, {{P, P}, {N, P}, {huge, P}});
  ExpectAt("InQuart", AtUnit<InQuart>, {{P, P}, {N, P}, {huge_negative, P}});
  ExpectAt("OutQuad", AtUnit<OutQuad>, {{P, N}, {N, N}, {huge, N}});
  ExpectAt("OutQuart", AtUnit<OutQuart>, {{P, N}, {N, N}, {huge, N}});
  ExpectAt("InOutQuad", InOutQuad, {{P, N}, {N, P}, {huge, N}});
  ExpectAt("InOutQuart", InOutQuart, {{P, N}, {N, P}, {huge, N}});
  const NamedForm odd[] = {{"Linear", AtUnit<Linear>},     {"InCubic", AtUnit<InCubic>},   {"OutCubic", AtUnit<OutCubic>},
                           {"InOutCubic", InOutCubic},     {"InQuint", AtUnit<InQuint>},   {"OutQuint", AtUnit<OutQuint>},
                           {"InOutQuint", InOutQuint}};
  for (const NamedForm& f : odd) ExpectAt(f.name, f.form, {{P, P}, {N, N}});
  ExpectAt("InCubic", AtUnit<InCubic>, {{huge, P}, {huge_negative, N}});
  ExpectAt("InOutQuint", InOutQuint, {{huge, P}, {huge_negative, N}});
}

// The smallest subnormal time survives only Linear, and OutQuad doubles it
// (t - 2 rounds to -2); every power underflows to +0.
TEST(PowerCurves, SmallestSubnormal) {
  for (const CurveRows& f : PowerCurveRows()) {
    const std::string_view name = f.curve;
    const std::uint32_t expected = name == "Linear" ? kSmallestSubnormal : name == "OutQuad" ? 0x00000002 : kPositiveZero;
    EXPECT_EQ(Show(Bits(f.form(FromBits(kSmallestSubnormal), 0.0f))), Show(expected)) << f.curve;
  }
}

// A quiet NaN time comes back with its payload; a signalling one comes back
// quieted. NaN takes the second branch of the unit curves.
TEST(PowerCurves, NaNTimes) {
  for (const CurveRows& f : PowerCurveRows()) {
    for (std::uint32_t nan : {0x7fc00000u, 0x7fc12345u, 0x7fffffffu, 0xffc00001u}) {
      EXPECT_EQ(Show(Bits(f.form(FromBits(nan), 0.0f))), Show(nan)) << f.curve;
    }
    EXPECT_EQ(Show(Bits(f.form(FromBits(0x7f800001), 0.0f))), Show(0x7fc00001)) << f.curve;
  }
}

// Out-of-range times follow the formula without clamping.
TEST(PowerCurves, OutOfRangeTimes) {
  ExpectAt("InQuad", AtUnit<InQuad>, {{B(2.0f), B(4.0f)}, {B(-0.5f), B(0.25f)}});
  ExpectAt("OutQuad", AtUnit<OutQuad>, {{B(2.0f), kPositiveZero}, {B(3.0f), B(-3.0f)}});
  ExpectAt("InOutQuad", InOutQuad, {{B(1.5f), B(0.5f)}, {B(-1.0f), B(2.0f)}});
  ExpectAt("OutCubic", AtUnit<OutCubic>, {{B(2.0f), B(2.0f)}, {B(-1.0f), B(-7.0f)}});
  ExpectAt("InOutCubic", InOutCubic, {{B(1.5f), B(1.5f)}, {B(2.0f), B(5.0f)}});
}

// The general scaled forms: start 10 at time 0, end 20 at time 1, and the
// product (c*x)*x + b of InQuad where an FMA would round once.
TEST(PowerCurves, ScaledForms) {
  const ScaledCurve scaled[] = {Linear, InQuad, OutQuad, InCubic, OutCubic, InQuart, OutQuart, InQuint, OutQuint};
  const float one = FromBits(B(1.0f)), ten = FromBits(B(10.0f)), twenty = FromBits(B(20.0f));
  for (ScaledCurve curve : scaled) {
    EXPECT_EQ(Show(Bits(curve(FromBits(0), one, twenty, ten))), Show(B(10.0f)));
    EXPECT_EQ(Show(Bits(curve(one, one, twenty, ten))), Show(B(20.0f)));
  }
  for (const Point& p : {Point{0x3f393504, 0x4173be8a}, Point{0x3f2de204, 0x4169d108}, Point{0x3f2ca0eb, 0x4168c164}})
    EXPECT_EQ(Show(Bits(InQuad(FromBits(p.time), one, twenty, ten))), Show(p.expected));
  // Linear divides t*c by d: at duration 4, 3*10/4 = 7.5.
  EXPECT_EQ(Show(Bits(Linear(FromBits(B(3.0f)), FromBits(B(4.0f)), twenty, ten))), Show(B(17.5f)));
  // A zero duration is not guarded: an infinity, or NaN at time 0.
  EXPECT_EQ(Show(Bits(InQuad(one, FromBits(0), twenty, ten))), Show(kInfinity));
  EXPECT_TRUE(IsNaN(Bits(InQuad(FromBits(0), FromBits(0), twenty, ten))));
}

}  // namespace
