// The curves as the expression layer calls them (CurveLibrary::AtUnitScale):
// scaled curves at duration 1, end 1 and start 0, unit curves alone.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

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

// A curve of any shape as a function of the time and an overshoot, which
// the one-argument shapes ignore.
using AnyForm = float (*)(float t, float s);

template <auto Curve>
float At(float t, float s) {
  return CurveLibrary::AtUnitScale(Curve, t, s);
}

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

// A time, the result bits expected there, and the overshoot (for the Back
// curves; the other shapes ignore it).
struct StepPoint {
  std::uint32_t time;
  std::uint32_t expected;
  std::uint32_t overshoot = 0;
};

constexpr std::uint32_t kOvershootTwo = 0x40000000;

// The rows that every curve has, keyed by its name: its values at 0, 0.25,
// 0.5, 0.75 and 1 (at overshoot 2 for the Back curves), and the inputs where
// a step done in another precision or order, or a slipped compiler flag (a
// fused multiply-add, x87 excess precision), gives another last bit. A curve
// whose steps cannot show says why instead. Each family's test file holds its
// curves' rows; CurveRowsTest.cpp checks them and fails for an expression of
// the list that has none.
struct CurveRows {
  const char* curve;
  AnyForm form;
  std::array<float, 5> quarter_values;
  std::vector<StepPoint> steps;
  const char* why_no_step_shows = nullptr;
};

std::span<const CurveRows> PowerCurveRows();
std::span<const CurveRows> SineExpCircCurveRows();
std::span<const CurveRows> BackBounceCurveRows();

}  // namespace testing_bits
