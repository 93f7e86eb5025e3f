#include <gtest/gtest.h>

#include <cstdint>

#include "CurveForms.h"

namespace {

using namespace CurveLibrary;
using namespace testing_bits;

template <OvershootCurve Curve>
float AtOvershootTwo(float t) {
  return AtUnitScale(Curve, t, FromBits(0x40000000));
}

// A time, an overshoot and the result bits expected there.
struct BackPoint {
  std::uint32_t time;
  std::uint32_t overshoot;
  std::uint32_t expected;
};

void ExpectBack(const char* curve, OvershootCurve back, std::initializer_list<BackPoint> points) {
  for (const BackPoint& p : points)
    EXPECT_EQ(Show(B(back(FromBits(p.time), FromBits(p.overshoot)))), Show(p.expected))
        << curve << " at " << Show(p.time) << " with overshoot " << Show(p.overshoot);
}

const NamedForm kBounce[] = {
    {"OutBounce", AtUnit<OutBounce>}, {"InBounce", AtUnit<InBounce>}, {"InOutBounce", AtUnit<InOutBounce>}};

// The end points hold only as far as s + 1 rounded to single allows: OutBack
// at 0 is (1 - (s + 1)) + s in double. From 2^24 on s + 1 rounds to s, and the
// 1 survives in double up to s = 2^53 itself (1 - 2^53 is exact); beyond it,
// and for s <= -2^53 (2^53 + 1 ties to 2^53), it is absorbed.
TEST(BackBounceCurves, BackEndPoints) {
  const std::uint32_t zero = B(0.0f), one = kOne;
  ExpectBack("OutBack", OutBack,
             {{zero, B(0.1f), 0xb2c00000},  // -2.2351742e-08
              {zero, B(0.3f), 0x33800000},  // 5.9604645e-08
              {zero, B(0x1p52f), kOne},
              {zero, B(0x1p53f), kOne},
              {zero, 0x5a000001, kPositiveZero},  // the single above 2^53
              {zero, B(-0x1p53f), kPositiveZero},
              {zero, B(1e30f), kPositiveZero},
              {zero, B(-1e30f), kPositiveZero}});
  ExpectBack("InBack", InBack, {{one, B(0.3f), 0x3f7fffff}});  // 0.99999994
  for (float s : {0.1f, 0.3f, 1.70158f, -3.0f, 1e30f, -1e30f, 3.4e38f}) {
    ExpectBack("InBack", InBack, {{zero, B(s), kPositiveZero}});
    ExpectBack("OutBack", OutBack, {{one, B(s), kOne}});
  }
  // k and m are rounded to single, so the midpoint is 0.5 only for some
  // overshoots, 1.5 among them. At the last two s * 1.525 lies so near a
  // rounding boundary of single that a 1.525 one unit off in the last place
  // of the double would move k, and the midpoint with it.
  ExpectBack("InOutBack", InOutBack,
             {{B(0.5f), B(1.0f), 0x3efffffe},
              {B(0.5f), B(2.0f), 0x3efffffc},
              {B(0.5f), B(1.5f), B(0.5f)},
              {B(0.5f), 0x3f80000c, B(0.5f)},
              {B(0.5f), 0x3f800034, B(0.5f)}});
}

// InBack ends in a difference, so at t = -0 the zero keeps its sign for s >= +0.
// InOutBack at t = 0 multiplies p = +0 by q = -k. Both need a finite
// overshoot, and InOutBack one below 1.1156799e38: from there m + m
// overflows and inf * 0 is NaN, before k itself becomes infinite at
// 2.2313598e38.
TEST(BackBounceCurves, BackNegativeZero) {
  const std::uint32_t negative_zero = kNegativeZero;
  ExpectBack("InBack", InBack,
             {{negative_zero, kPositiveZero, kNegativeZero},
              {negative_zero, B(2.0f), kNegativeZero},
              {negative_zero, B(1e30f), kNegativeZero},
              {negative_zero, kNegativeZero, kPositiveZero},
              {negative_zero, B(-2.0f), kPositiveZero},
              {negative_zero, B(-1e30f), kPositiveZero},
              {negative_zero, kInfinity, kDefaultNaN},
              {negative_zero, kNegativeInfinity, kDefaultNaN}});
  for (std::uint32_t t : {kPositiveZero, kNegativeZero}) {
    ExpectBack("InOutBack", InOutBack,
               {{t, B(1.0f), kNegativeZero},
                {t, B(2.0f), kNegativeZero},
                {t, B(1e30f), kNegativeZero},
                {t, 0x7ea7de6c, kNegativeZero},
                {t, 0x7ea7de6d, kDefaultNaN},  // 1.1156799e38
                {t, 0x7f27de6d, kDefaultNaN},  // 2.2313598e38
                {t, kInfinity, kDefaultNaN},
                {t, kNegativeZero, kPositiveZero},
                {t, B(-2.0f), kPositiveZero}});
  }
  // s = +0: q = (2 t) - 0 is a zero of t's own sign.
  ExpectBack("InOutBack", InOutBack,
             {{kPositiveZero, kPositiveZero, kPositiveZero}, {kNegativeZero, kPositiveZero, kNegativeZero}});
}

// An infinite overshoot meets a zero or an opposite infinity wherever the
// time lies in 0..1 (OutBack: up to 1); an overshoot that makes k infinite
// acts as one in InOutBack.
TEST(BackBounceCurves, InfiniteOvershoots) {
  const std::uint32_t P = kInfinity, N = kNegativeInfinity, NaN = kDefaultNaN;
  const std::uint32_t times[] = {B(-1.0f), kNegativeZero, kPositiveZero, B(0.5f), kOne, B(2.0f)};
  const struct {
    const char* curve;
    OvershootCurve back;
    std::uint32_t overshoot;
    std::uint32_t expected[6];
  } cases[] = {
      {"InBack", InBack, P, {N, NaN, NaN, NaN, NaN, NaN}},
      {"InBack", InBack, N, {P, NaN, NaN, NaN, NaN, NaN}},
      {"OutBack", OutBack, P, {NaN, NaN, NaN, NaN, NaN, P}},
      {"OutBack", OutBack, N, {NaN, NaN, NaN, NaN, NaN, N}},
      {"InOutBack", InOutBack, P, {N, NaN, NaN, NaN, NaN, P}},
      {"InOutBack", InOutBack, N, {P, NaN, NaN, NaN, NaN, N}},
      {"InOutBack", InOutBack, 0x7f27de6d, {N, NaN, NaN, NaN, NaN, P}},
  };
  for (const auto& c : cases)
    for (std::size_t i = 0; i < std::size(times); ++i)
      ExpectBack(c.curve, c.back, {{times[i], c.overshoot, c.expected[i]}});
}

// With s = 2: inf - inf in InBack at +inf; pow(y, 3) (s + 1) = -inf meets
// pow(y, 2) s = +inf in OutBack at -inf. With s = 0 a zero meets the infinity.
TEST(BackBounceCurves, InfiniteTimes) {
  const std::uint32_t P = kInfinity, N = kNegativeInfinity, two = B(2.0f), zero = kPositiveZero;
  ExpectBack("InBack", InBack, {{P, two, kDefaultNaN}, {N, two, N}, {P, zero, kDefaultNaN}, {N, zero, kDefaultNaN}});
  ExpectBack("OutBack", OutBack, {{P, two, P}, {N, two, kDefaultNaN}, {P, zero, kDefaultNaN}, {N, zero, kDefaultNaN}});
  ExpectBack("InOutBack", InOutBack, {{P, two, P}, {N, two, N}});
  ExpectAt("OutBounce", AtUnit<OutBounce>, {{P, P}, {N, P}});
  ExpectAt("InBounce", AtUnit<InBounce>, {{P, N}, {N, N}});
  ExpectAt("InOutBounce", AtUnit<InOutBounce>, {{P, P}, {N, N}});
}

// A NaN time or overshoot comes back with its payload, quieted.
TEST(BackBounceCurves, NaNArguments) {
  for (std::uint32_t nan : {0x7fc00000u, 0x7fc12345u, 0xffc00000u}) {
    for (OvershootCurve back : {InBack, OutBack, InOutBack}) {
      ExpectBack("Back", back, {{nan, B(2.0f), nan}, {B(0.5f), nan, nan}});
      ExpectBack("Back", back, {{0x7f800001, B(2.0f), 0x7fc00001}, {B(0.5f), 0x7f800001, 0x7fc00001}});
    }
    for (const NamedForm& f : kBounce) ExpectAt(f.name, f.form, {{nan, nan}, {0x7f800001, 0x7fc00001}});
  }
}

// When both are NaN the time's NaN wins, quieted, whatever either payload or
// sign, signalling NaNs included on either side.
TEST(BackBounceCurves, TimeNaNWinsOverOvershootNaN) {
  const std::uint32_t times[] = {0x7fc12345, 0xffc00000, 0x7f800001, 0xff9abcde, 0x7fffffff};
  const std::uint32_t overshoots[] = {0x7fc54321, 0xffc00001, 0x7f800002, 0xffa00000, 0x7fc00000};
  const struct {
    const char* curve;
    OvershootCurve back;
  } curves[] = {{"InBack", InBack}, {"OutBack", OutBack}, {"InOutBack", InOutBack}};
  for (const auto& c : curves)
    for (std::uint32_t t : times)
      for (std::uint32_t s : overshoots) ExpectBack(c.curve, c.back, {{t, s, t | 0x00400000}});
}

// With s = 0, InBack is InCubic bit for bit at every finite time, but where
// the cube is a negative zero: InBack's difference keeps it, InCubic's + 0
// does not. At the infinities InBack is NaN (0 * inf), InCubic infinite.
TEST(BackBounceCurves, InBackWithoutOvershootIsInCubic) {
  const float zero = FromBits(kPositiveZero), one = FromBits(kOne);
  for (std::uint32_t sign : {0x00000000u, 0x80000000u}) {
    for (std::uint32_t magnitude = 0; magnitude < kInfinity; magnitude += 0x1003) {
      const float t = FromBits(sign | magnitude);
      const std::uint32_t cubic = B(InCubic(t, one, one, zero));
      const std::uint32_t back = B(InBack(t, zero));
      const std::uint32_t expected = B(t * t * t) == kNegativeZero ? kNegativeZero : cubic;
      if (back != expected)
        ADD_FAILURE() << "at " << Show(sign | magnitude) << ": " << Show(back) << ", not " << Show(expected);
    }
  }
  ExpectBack("InBack", InBack,
             {{B(-1e-20f), kPositiveZero, kNegativeZero}, {kNegativeZero, kPositiveZero, kNegativeZero}});
  ExpectBack("InBack", InBack,
             {{kInfinity, kPositiveZero, kDefaultNaN}, {kNegativeInfinity, kPositiveZero, kDefaultNaN}});
}

// From t = 0.25 to 2 OutBack without overshoot stays within one unit in the
// last place of OutCubic; it works in double where OutCubic works in single.
TEST(BackBounceCurves, OutBackWithoutOvershootNearOutCubic) {
  const float zero = FromBits(kPositiveZero), one = FromBits(kOne);
  for (std::uint32_t bits = B(0.25f); bits <= B(2.0f); bits += 0x101) {
    const float t = FromBits(bits);
    const std::int64_t back = B(OutBack(t, zero)), cubic = B(OutCubic(t, one, one, zero));
    if ((back > cubic ? back - cubic : cubic - back) > 1)
      ADD_FAILURE() << "at " << Show(bits) << ": " << Show(back) << " and " << Show(cubic);
  }
}

// A segment end belongs to the next segment; the single below it stays in
// its own and comes within two units in the last place of 1.
TEST(BackBounceCurves, BounceSegmentEnds) {
  ExpectAt("OutBounce", AtUnit<OutBounce>,
           {{0x3eba2e8b, 0x3f7ffffe},
            {0x3eba2e8c, kOne},
            {0x3f3a2e8b, 0x3f7ffffe},
            {0x3f3a2e8c, 0x3f7fffff},
            {0x3f68ba2e, 0x3f7fffff},
            {0x3f68ba2f, kOne},
            {kOne, kOne}});
}

// The first and last parabolas continue outside 0..1. InBounce is +0, not
// negative, from -2^-24 to 0, where 1 - t rounds to 1.
TEST(BackBounceCurves, BounceOutsideTheUnitRange) {
  ExpectAt("OutBounce", AtUnit<OutBounce>, {{B(1.2f), 0x3fb851ee}});  // 1.4400003
  ExpectAt("InBounce", AtUnit<InBounce>,
           {{B(-0.2f), 0xbee147b8},  // -0.4400003
            {0x80000001, kPositiveZero},
            {0xb3800000, kPositiveZero},
            {0xb3800001, 0xb4000000}});
  for (const NamedForm& f : kBounce) ExpectAt(f.name, f.form, {{kNegativeZero, kPositiveZero}});
}

// At duration 1, end 1 and start 0 the general forms are the unit forms
// 1 - R(1 - t), (1 - R(1 - t 2)) 0.5 and R(t 2 - 1) 0.5 + 0.5, with R read off
// OutBounce (R + 0 is R: R is never -0).
TEST(BackBounceCurves, BounceUnitForms) {
  const float zero = FromBits(kPositiveZero), one = FromBits(kOne);
  const auto R = [&](float x) { return OutBounce(x, one, one, zero); };
  for (std::uint32_t sign : {0x00000000u, 0x80000000u}) {
    for (std::uint32_t magnitude = 0; magnitude <= B(1.5f); magnitude += 0x1001) {
      const float t = FromBits(sign | magnitude);
      const float in_out = t < 0.5f ? (1.0f - R(1.0f - t * 2.0f)) * 0.5f : R(t * 2.0f - 1.0f) * 0.5f + 0.5f;
      if (B(InBounce(t, one, one, zero)) != B(1.0f - R(1.0f - t)))
        ADD_FAILURE() << "InBounce at " << Show(sign | magnitude);
      if (B(InOutBounce(t, one, one, zero)) != B(in_out)) ADD_FAILURE() << "InOutBounce at " << Show(sign | magnitude);
    }
  }
}

// Start 10, end 20: the start at time 0 and the end at the duration; at
// duration 2 and time 1 the forms meet R(0.5) = 0.765625.
TEST(BackBounceCurves, BounceScaledForms) {
  const float one = FromBits(kOne), two = FromBits(B(2.0f)), ten = FromBits(B(10.0f)), twenty = FromBits(B(20.0f));
  for (ScaledCurve curve : {OutBounce, InBounce, InOutBounce}) {
    EXPECT_EQ(Show(B(curve(FromBits(kPositiveZero), one, twenty, ten))), Show(B(10.0f)));
    EXPECT_EQ(Show(B(curve(one, one, twenty, ten))), Show(B(20.0f)));
    EXPECT_EQ(Show(B(curve(two, two, twenty, ten))), Show(B(20.0f)));
  }
  EXPECT_EQ(Show(B(OutBounce(one, two, twenty, ten))), Show(B(17.65625f)));
  EXPECT_EQ(Show(B(InBounce(one, two, twenty, ten))), Show(B(12.34375f)));
  EXPECT_EQ(Show(B(InOutBounce(one, two, twenty, ten))), Show(B(15.0f)));
  // InBounce mirrors the time as (d - t) / d; 1 - t / d differs here.
  EXPECT_EQ(Show(B(InBounce(FromBits(0x3f659e2b), FromBits(B(3.0f)), one, FromBits(kPositiveZero)))), Show(0x3d893050));
}

}  // namespace

// The Back curves' quarter values at overshoot 2; their steps at the usual
// overshoot 1.70158 (s), at 2, or at one where s + 1 or s 1.525 rounds.
// Fused or extended steps show in each bounce segment's (y 7.5625) y + floor,
// in InBack's final difference and in InOutBack's q.
std::span<const CurveRows> testing_bits::BackBounceCurveRows() {
  const std::uint32_t s = 0x3fd9cc44;  // 1.70158
  static const CurveRows rows[] = {
      // (s + 1)(t t t), ((s + 1) t)(t t), s (t t), in double; a fused or
      // extended step.
      {"InBack", At<InBack>, {0.0f, -0.078125f, -0.125f, 0.140625f, 1.0f},
       {
        {0x3f2a8075, 0x3d319840, s}, {0x3f72caa7, 0x3f462b3a, s},
        {0x3eb4abb6, 0xbdbed048, s}, {0x3f33c490, 0x3dc57650, s},
        {0x3ec9b02a, 0xbdca8c2c, s}, {0x3ef7d204, 0xbdbd02b4, s},
        {0x377b2fd5, 0xafd1ae1b, s}, {0x3e5ff664, 0xbd83a776, kOvershootTwo},
        {0x3f2057ef, 0xbd426440, kOvershootTwo}, {0x3f501ffa, 0x3e948c4c, kOvershootTwo},
        {0x3ec7a253, 0xbe014159, kOvershootTwo}, {0x3f76c1db, 0x3f541608, kOvershootTwo},
       }},
      // s + 1 in double; t - 1 in double; the sum grouped y^3 (s + 1) +
      // (y^2 s + 1); in single; the cube rounded to single.
      {"OutBack", At<OutBack>, {0.0f, 0.859375f, 1.125f, 1.078125f, 1.0f},
       {
        {0x3ac5c4ef, 0x3be4c4c1, 0x3fd17c2f}, {0x3f298d93, 0x3f989d91, 0x4043985f},
        {0x3e7362a4, 0x3f8147a0, 0x4051e6b5}, {0x2ceaee21, kPositiveZero, s},
        {0x36e88c75, 0x37ec2bab, 0x3f8b6a5b}, {0x3e5decbc, 0x3f3ee565, s},
        {0x3d834f30, 0x3e8d3a13, s}, {0x3eb4abb6, 0x3f7afe5f, s},
       }},
      // k as s times the single 1.525; either q in double; either branch in
      // single; m in double; a fused or extended q.
      {"InOutBack", At<InOutBack>, {-0.0f, -0.128124982f, 0.499999881f, 1.12812495f, 1.0f},
       {
        {0x3ea3a056, 0x3d8e0a97, 0x3f0b64c6}, {0x3da84f08, 0xbbdcdf54, 0x3f054368},
        {0x3eaa8075, 0xbd363d3a, s}, {0x3eb3c490, 0xbc8e5c8b, s},
        {0x3f0834f3, 0x3f29ba60, s}, {0x3f1bf41b, 0x3f6f3168, s},
        {0x3ed4076a, 0x3e065b31, s}, {0x3ef54155, 0x3ec7827d, s},
        {0x3f05a9af, 0x3f1dabb9, s}, {0x3f4ed4e0, 0x3f8b76d1, s},
        {0x3f3c69cf, 0x3f8c6e7c, s}, {0x3ec9b02a, 0x3d96d89c, s},
        {0x3db92e12, 0xbd1b391b, kOvershootTwo}, {0x3e94d78e, 0xbdf0ac21, kOvershootTwo},
        {0x3f225798, 0x3f82f7b3, kOvershootTwo}, {0x3f378c74, 0x3f8f88c2, kOvershootTwo},
        {B(0.25f), 0x3b2cde40, 0x3f20c8ba}, {B(0.25f), 0xbdf11f5c, 0x3ff20c2b},
       }},
      // Each segment (first to fourth, two a segment) written 7.5625 (y y)
      // instead of (y 7.5625) y, or in double; y in double; then fused or
      // extended steps.
      {"OutBounce", At<OutBounce>, {0.0f, 0.47265625f, 0.765625f, 0.97265625f, 1.0f},
       {
        {0x3e77fa50, 0x3ee31216}, {0x3e343708, 0x3e6fdaa7}, {0x3ec625ab, 0x3f709ae4},
        {0x3f360902, 0x3f751ace}, {0x3f66efa6, 0x3f7da1c7}, {0x3f406de5, 0x3f789011},
        {0x3f7cfecb, 0x3f7e3372}, {0x3f69a536, 0x3f7f64ca}, {0x3f4084e5, 0x3f7878fe},
        {0x3ecf1a39, 0x3f66776c}, {0x3ee35558, 0x3f53ec56}, {0x3f38daaa, 0x3f7c66a8},
        {0x3f657a08, 0x3f7bd7b4}, {0x3f68f1af, 0x3f7fda32},
       }},
      // 1 - t, the bounce and 1 - R in double.
      {"InBounce", At<InBounce>, {0.0f, 0.02734375f, 0.234375f, 0.52734375f, 1.0f},
       {{0x3c000000, 0x3ba0e000}, {0x3c0026f5, 0x3ba10c80}, {0x3f018697, 0x3e6b8774}, {0x3f0493c5, 0x3e60efdc}}},
      // Either branch in double.
      {"InOutBounce", At<InOutBounce>, {0.0f, 0.1171875f, 0.5f, 0.8828125f, 1.0f},
       {{0x3c000000, 0x3b91c000}, {0x3c0026f5, 0x3b91e340}, {0x3f07a0f3, 0x3f03703c}, {0x3f124f14, 0x3f13ce24}}},
  };
  return rows;
}
