#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "CurveForms.h"

namespace {

using namespace CurveLibrary;
using namespace testing_bits;

using Family = NamedForm[3];
const Family kSine = {{"InSine", AtUnit<InSine>}, {"OutSine", AtUnit<OutSine>}, {"InOutSine", AtUnit<InOutSine>}};
const Family kExponential = {{"InExp", AtUnit<InExp>}, {"OutExp", AtUnit<OutExp>}, {"InOutExp", InOutExp}};
const Family kCircular = {{"InCirc", InCirc}, {"OutCirc", OutCirc}, {"InOutCirc", InOutCirc}};
const Family* const kFamilies[] = {&kSine, &kExponential, &kCircular};

// pi/2 and pi are the singles 3fc90fdb and 40490fdb. At t = 2 the angle is
// 2 * 3fc90fdb = 40490fdb, a little above pi, and sin gives the difference,
// -8.742278e-08. In InOutSine(0.5) cos of 3fc90fdb is a tiny negative number
// that k - 1 absorbs; a pi rounded down would leave a trace there.
TEST(SineExpCircCurves, SinglePiConstants) {
  ExpectAt("OutSine", AtUnit<OutSine>, {{B(2.0f), 0xb3bbbd2e}});
  ExpectAt("InOutSine", AtUnit<InOutSine>, {{B(0.5f), B(0.5f)}});
}

TEST(SineExpCircCurves, NearlyEqual) {
  const struct {
    std::uint32_t a, b;
    bool nearly_equal;
  } cases[] = {
      {B(0.0f), 0x34000000, true},  // a difference of exactly epsilon
      {B(0.0f), 0xb4000000, true},  // in both directions
      {0x34000000, kNegativeZero, true},
      {B(0.0f), 0x34000001, false},  // just outside
      {0xb4000001, B(0.0f), false},
      {kOne, 0x3f7ffffe, true},  // 1 - 2^-23
      {kOne, 0x3f7ffffd, false},
      {0x3f800001, kOne, true},  // 1 + 2^-23
      {0x3f800002, kOne, false},
      {kNegativeZero, kPositiveZero, true},
      {kInfinity, kInfinity, false},  // inf - inf is NaN
      {kNegativeInfinity, kPositiveZero, false},
      {0x7fc00000, 0x7fc00000, false},  // NaN is never nearly equal
      {0x7fc00000, kPositiveZero, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NearlyEqual(FromBits(c.a), FromBits(c.b)), c.nearly_equal) << Show(c.a) << " and " << Show(c.b);
}

// InExp and OutExp snap to their end points within epsilon; InOutExp tests
// exactly, so the same times give it a power of two.
TEST(SineExpCircCurves, EndPointWindows) {
  ExpectAt(
      "InExp", AtUnit<InExp>,
      {{0x34000000, kPositiveZero}, {0xb4000000, kPositiveZero}, {0x34000001, 0x3a800006}, {0xb4000001, 0x3a7ffff5}});
  ExpectAt(
      "OutExp", AtUnit<OutExp>,
      {{0x3f7ffffe, kOne}, {0x3f7fffff, kOne}, {0x3f800001, kOne}, {0x3f7ffffd, 0x3f7fc000}, {0x3f800002, 0x3f7fc000}});
  // 2^-11 at the smallest time of either sign; 0.5 in the second branch.
  ExpectAt("InOutExp", InOutExp,
           {{kPositiveZero, kPositiveZero},
            {0x00000001, B(0x1p-11f)},
            {0x80000001, B(0x1p-11f)},
            {0x34000000, 0x3a00000b},
            {B(0.5f), B(0.5f)},
            {0x3effffff, 0x3efffff5}});
}

// The end-point tests of InExp and OutExp look at the time and the duration
// themselves, not at t / d.
TEST(SineExpCircCurves, EndPointTestsUseTheTime) {
  const float one = FromBits(kOne), quarter = FromBits(B(0.25f));
  EXPECT_EQ(Show(B(InExp(FromBits(0x34000000), FromBits(B(0x1p-30f)), one, quarter))), Show(B(0.25f)));
  const float four = FromBits(B(4.0f));
  EXPECT_EQ(Show(B(OutExp(four, four, one, quarter))), Show(kOne));
  // 4 - 2^-22 is one step below 4 but more than epsilon away from it.
  EXPECT_EQ(Show(B(OutExp(FromBits(0x407fffff), four, one, quarter))), Show(0x3f7fd000));
}

// The power is rounded to single before it is used: +inf from g >= 128, 0
// once it underflows below 2^-150. InOutExp's exponent is never positive.
TEST(SineExpCircCurves, ExponentialRange) {
  ExpectAt("InExp", AtUnit<InExp>,
           {{0x415ccccd, kInfinity},      // 13.8
            {0x415ccccc, 0x7f7fffa7},     // the single below
            {0xc1600000, kPositiveZero},  // -14
            {0xc15fffff, 0x00000001},     // the single above rounds up to 2^-149
            {kInfinity, kInfinity},
            {kNegativeInfinity, kPositiveZero}});
  ExpectAt("OutExp", AtUnit<OutExp>,
           {{0xc14ccccd, kNegativeInfinity},  // -12.8
            {0xc14ccccc, 0xff7fffa7},
            {B(1e30f), kOne},
            {kInfinity, kOne},
            {kNegativeInfinity, kNegativeInfinity}});
  ExpectAt("InOutExp", InOutExp,
           {{B(1e30f), kOne}, {B(-1e30f), kPositiveZero}, {kInfinity, kOne}, {kNegativeInfinity, kPositiveZero}});
  // Halved in double and rounded once: rounding 2^(u - 10) to single first
  // and halving that would round twice where the result is subnormal.
  ExpectAt("InOutExp", InOutExp, {{0xc0d93b0c, 0x00000005}, {0xc0bebf3e, 0x0006e21f}});
}

// A radicand below zero is NaN; y = t - 1 in OutCirc rounds to -1 for every
// time from -2^-24 up to 0.
TEST(SineExpCircCurves, CircularDomain) {
  ExpectAt("InCirc", InCirc, {{B(1.0f), kOne}, {B(-1.0f), kOne}, {0x3f800001, kDefaultNaN}, {B(1.5f), kDefaultNaN}});
  ExpectAt("OutCirc", OutCirc,
           {{B(-1e-30f), kPositiveZero},
            {0xb3800000, kPositiveZero},  // -2^-24: t - 1 ties to -1
            {0xb3800001, kDefaultNaN},
            {B(2.0f), kPositiveZero},
            {0x40000001, kDefaultNaN}});
  ExpectAt("InOutCirc", InOutCirc,
           {{B(-0.5f), B(0.5f)}, {0xbf000001, kDefaultNaN}, {B(1.5f), B(0.5f)}, {0x3fc00001, kDefaultNaN}});
}

TEST(SineExpCircCurves, NegativeZero) {
  for (const Family* family : kFamilies)
    for (const NamedForm& f : *family) ExpectAt(f.name, f.form, {{kNegativeZero, kPositiveZero}});
}

// An infinite time is NaN in the circular curves (a negative radicand) and in
// the sine curves, whose angle is infinite; so is a finite time whose angle
// overflows single (t * pi/2 from 2.1663047e38, t * pi from 1.0831524e38).
// The values just below depend on the library's reduction of huge arguments;
// glibc and Wine's msvcrt agree on these.
TEST(SineExpCircCurves, InfiniteTimes) {
  for (const Family* family : {&kSine, &kCircular})
    for (const NamedForm& f : *family)
      ExpectAt(f.name, f.form, {{kInfinity, kDefaultNaN}, {kNegativeInfinity, kDefaultNaN}});
  ExpectAt("InSine", AtUnit<InSine>, {{0x7f22f983, kDefaultNaN}, {0xff22f983, kDefaultNaN}, {0x7f22f982, 0x3fe21de8}});
  ExpectAt("OutSine", AtUnit<OutSine>, {{0x7f22f983, kDefaultNaN}, {0x7f22f982, 0xbf24672c}});
  ExpectAt("InOutSine", AtUnit<InOutSine>, {{0x7ea2f983, kDefaultNaN}, {0x7ea2f982, 0x3f621de8}});
}

// A NaN time comes back with its payload, quieted; it is never nearly equal
// to an end point and takes the second branch of every t < 0.5 test.
TEST(SineExpCircCurves, NaNTimes) {
  for (const Family* family : kFamilies)
    for (const NamedForm& f : *family)
      ExpectAt(
          f.name, f.form,
          {{0x7fc00000, 0x7fc00000}, {0x7fc12345, 0x7fc12345}, {0xffc00000, 0xffc00000}, {0x7f800001, 0x7fc00001}});
}

// t * pi/2 rounds to 2^-148 and sin returns its argument.
TEST(SineExpCircCurves, SmallestSubnormal) { ExpectAt("OutSine", AtUnit<OutSine>, {{0x00000001, 0x00000002}}); }

// Start 10, end 20: the start at time 0 and the end at the duration. At
// duration 3 the time is scaled by pi/2 (or -10) before the division; the
// other order gives another last bit at these times.
TEST(SineExpCircCurves, ScaledForms) {
  const ScaledCurve scaled[] = {InSine, OutSine, InOutSine, InExp, OutExp};
  const float one = FromBits(kOne), ten = FromBits(B(10.0f)), twenty = FromBits(B(20.0f));
  for (ScaledCurve curve : scaled) {
    EXPECT_EQ(Show(B(curve(FromBits(kPositiveZero), one, twenty, ten))), Show(B(10.0f)));
    EXPECT_EQ(Show(B(curve(one, one, twenty, ten))), Show(B(20.0f)));
  }
  const float three = FromBits(B(3.0f)), zero = FromBits(kPositiveZero), t = FromBits(0x3f815e9d);
  EXPECT_EQ(Show(B(InSine(t, three, one, zero))), Show(0x3e0c1284));
  EXPECT_EQ(Show(B(OutSine(t, three, one, zero))), Show(0x3f013d74));
  EXPECT_EQ(Show(B(InOutSine(t, three, one, zero))), Show(0x3e827dfc));
  EXPECT_EQ(Show(B(OutExp(one, three, one, zero))), Show(0x3f669a01));
  // InSine subtracts c * k from c, not c times (1 - k); InOutSine halves c
  // before the product, so a change above half the single range is finite.
  EXPECT_EQ(Show(B(InSine(FromBits(0x3d80f7f7), one, FromBits(B(3.0f)), zero))), Show(0x3c704600));
  EXPECT_EQ(Show(B(InOutSine(one, one, FromBits(B(3e38f)), zero))), Show(B(3e38f)));
}

// The C library keeps its own error state: a negative radicand and an
// infinite angle reach sqrt, cos and sin, which record EDOM, and no curve
// clears what is there.
TEST(SineExpCircCurves, LibraryRecordsDomainErrors) {
  const struct {
    const char* curve;
    UnitForm form;
    std::uint32_t time;
  } domain_errors[] = {
      {"InCirc", InCirc, B(1.5f)},
      {"OutCirc", OutCirc, B(3.0f)},
      {"InOutCirc", InOutCirc, B(2.0f)},
      {"InSine", AtUnit<InSine>, kInfinity},
      {"OutSine", AtUnit<OutSine>, 0x7f22f983},
      {"InOutSine", AtUnit<InOutSine>, kNegativeInfinity},
  };
  for (const auto& c : domain_errors) {
    errno = 0;
    c.form(FromBits(c.time));
    EXPECT_EQ(errno, EDOM) << c.curve << " at " << Show(c.time);
  }
  for (const Family* family : kFamilies)
    for (const NamedForm& f : *family) {
      errno = ERANGE;
      f.form(FromBits(B(0.75f)));
      EXPECT_EQ(errno, ERANGE) << f.name;
    }
  // A NaN radicand is no domain error: the library is not asked.
  for (const NamedForm& f : kCircular) {
    errno = 0;
    f.form(FromBits(0x7fc00000));
    EXPECT_EQ(errno, 0) << f.name;
  }
}

}  // namespace

// At 0.25, 0.5 and 0.75 InExp gives 2^-7.5, 2^-5, 2^-2.5: its exponent
// (t - 1) * 10 is exact there. The steps: a library result kept in double
// instead of rounded to single at once, the library's single cosf or sinf in
// place of cos or sin, a double step done in single.
std::span<const CurveRows> testing_bits::SineExpCircCurveRows() {
  static const CurveRows rows[] = {
      // The angle in double; the cosine kept in double; cosf or sinf.
      {"InSine", At<InSine>, {0.0f, 0.0761204958f, 0.292893231f, 0.617316604f, 1.0f},
       {{0x3f3c69cf, 0x3f18da24}, {0x3f766e10, 0x3f70f9dd}, {0x3e5decbc, 0x3d6b0ff0}, {0x3f0a23fa, 0x3ead2c8c},
        {0x3f26eb27, 0x3ef5df02}}},
      {"OutSine", At<OutSine>, {0.0f, 0.382683456f, 0.707106769f, 0.923879504f, 1.0f},
       {{0x3f72caa7, 0x3f7f28e3}, {0x3f1e5c77, 0x3f536a53}, {0x3ec5caa8, 0x3f11fc48}, {0x3ec03164, 0x3f0e5a1a}}},
      {"InOutSine", At<InOutSine>, {0.0f, 0.146446615f, 0.5f, 0.853553414f, 1.0f},
       {{0x3f3c69cf, 0x3f567083}, {0x3ef7d204, 0x3ef32828}, {0x3e5decbc, 0x3de45140}, {0x3d834f30, 0x3c259fa0},
        {0x3f380adf, 0x3f5140ff}, {0x3e86b384, 0x3e25264a}}},
      // The exponent in double; OutExp's power kept in double.
      {"InExp", At<InExp>, {0.0f, 0.00552427163f, 0.03125f, 0.176776692f, 1.0f},
       {{0x3e5eba11, 0x3b90839c}, {0x3ec9ff9a, 0x3c7678ec}}},
      {"OutExp", At<OutExp>, {0.0f, 0.823223293f, 0.96875f, 0.994475722f, 1.0f},
       {{0x3de16d24, 0x3f08a183}, {0x3e9fc435, 0x3f62901c}, {0x3e84e943, 0x3f55a7fe}, {0x3f11f3b7, 0x3f7b1466}}},
      // The second branch in single, or its exponent in double; the first
      // branch's exponent in double.
      {"InOutExp", At<InOutExp>, {0.0f, 0.015625f, 0.5f, 0.984375f, 1.0f},
       {{0x3f0834f3, 0x3f2ded3d}, {0x3f0329f4, 0x3f14278f}, {0x3f34480e, 0x3f78747f}, {0x3eaa8075, 0x3d4a4841},
        {0x3ebc69cf, 0x3da4443f}}},
      // The radicand 1 - t^2 in single; the root rounded to single before
      // 1 - it.
      {"InCirc", At<InCirc>, {0.0f, 0.0317541622f, 0.133974597f, 0.338562161f, 1.0f},
       {{0x3f3c69cf, 0x3ea5612e}, {0x3e5decbc, 0x3cc2b2e6}, {0x3ec9b02a, 0x3da597ee}}},
      // The radicand in single; t - 1 in double (it rounds only for tiny t).
      {"OutCirc", At<OutCirc>, {0.0f, 0.661437809f, 0.866025388f, 0.968245864f, 1.0f},
       {{0x3d834f30, 0x3eb461b6}, {0x3f20c1ac, 0x3f6d9f7c}, {0x2ceaee21, kPositiveZero}}},
      // Either branch's radicand in single.
      {"InOutCirc", At<InOutCirc>, {0.0f, 0.0669872984f, 0.5f, 0.933012724f, 1.0f},
       {{0x3ebc69cf, 0x3e25612e}, {0x3dddecbc, 0x3c42b2e6}, {0x3f0834f3, 0x3f2d186e}, {0x3f09c60a, 0x3f310e67}}},
  };
  return rows;
}
