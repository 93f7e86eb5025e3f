// The curves as the expression layer calls them (CurveLibrary::AtUnitScale):
// scaled curves at duration 1, end 1 and start 0, unit curves alone.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>

#include "Bits.h"
#include "CurveLibrary.h"

namespace testing_bits {

// A curve as a function of the time alone.
using UnitForm = CurveLibrary::UnitCurve;

template <CurveLibrary::ScaledCurve Curve>
float AtUnit(float t) {
  return CurveLibrary::AtUnitScale(Curve, t);
}

struct NamedForm {
  const char* name;
  UnitForm form;
};

// A time and the result bits expected there.
struct Point {
  std::uint32_t time;
  std::uint32_t expected;
};

constexpr std::uint32_t kPositiveZero = 0x00000000;
constexpr std::uint32_t kNegativeZero = 0x80000000;
constexpr std::uint32_t kOne = 0x3f800000;
constexpr std::uint32_t kInfinity = 0x7f800000;
constexpr std::uint32_t kNegativeInfinity = 0xff800000;
// The NaN that x86 arithmetic creates (0 * inf, inf - inf, sqrt of a negative).
constexpr std::uint32_t kDefaultNaN = 0xffc00000;

// The bits of a value the test writes as a literal.
inline std::uint32_t B(float f) { return Bits(f); }

inline void ExpectAt(const char* curve, UnitForm form, std::initializer_list<Point> points) {
  for (const Point& p : points)
    EXPECT_EQ(Show(Bits(form(FromBits(p.time)))), Show(p.expected)) << curve << " at " << Show(p.time);
}

// A curve's values at 0, 0.25, 0.5, 0.75 and 1.
struct QuarterValues {
  const char* curve;
  UnitForm form;
  std::array<float, 5> values;
};

inline void ExpectQuarterValues(const QuarterValues& q) {
  const std::array<float, 5> times = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  for (std::size_t i = 0; i < times.size(); ++i)
    ExpectAt(q.curve, q.form, {{Bits(times[i]), Bits(q.values[i])}});
}

}  // namespace testing_bits
