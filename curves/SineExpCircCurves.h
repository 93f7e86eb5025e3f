// Sine, exponential and circular curves, and the near-equality test.
//
// The angle, the exponent and the argument of a circular power are formed in
// single and widened for the library call; cos, sin and pow(2, g) are rounded
// to single at once, the circular curves stay in double until the end.
//
// Domain errors belong to the C library: a negative radicand, or an angle that
// overflowed to an infinity, still goes to sqrt, cos or sin, which record EDOM
// as usual. Nothing here reads or clears errno.
//
// Defined inline, so that the expression routines evaluate them in place;
// included by CurveLibrary.h.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <numbers>

#include "CRuntime.h"
#include "Powers.h"

namespace CurveLibrary {

namespace SineExpCirc {

// Single roundings of the exact values.
inline constexpr float kHalfPi = std::bit_cast<float>(0x3fc90fdbu);   // 1.5707964
inline constexpr float kPi = std::bit_cast<float>(0x40490fdbu);       // 3.1415927
inline constexpr float kEpsilon = std::bit_cast<float>(0x34000000u);  // 2^-23
static_assert(kHalfPi == static_cast<float>(std::numbers::pi / 2));
static_assert(kPi == static_cast<float>(std::numbers::pi));
static_assert(kEpsilon == std::numeric_limits<float>::epsilon());

// InOutCirc's halves, the second's then the first's: the argument
// base + t 2 sign, and the half of the root each adds to 0.5.
inline constexpr float kCircBases[2] = {2.0f, 0.0f};
inline constexpr float kCircSigns[2] = {-1.0f, 1.0f};
inline constexpr double kCircHalves[2] = {0.5, -0.5};

}  // namespace SineExpCirc

// |a - b| <= epsilon, on the difference's bits: without its sign bit, a
// single that is not NaN orders as an unsigned integer as its magnitude
// does, and a NaN's lies above infinity's, so a NaN difference is never
// near. The same answer as the magnitude's comparison for every difference,
// zeros and NaN included, with no negation and no constant mask.
inline bool NearlyEqual(float a, float b) {
  const float d = a - b;
  return (std::bit_cast<std::uint32_t>(d) & 0x7fffffffu) <= std::bit_cast<std::uint32_t>(SineExpCirc::kEpsilon);
}

// The time is multiplied by pi/2 before it is divided by the duration.
inline float InSine(float t, float d, float e, float b) {
  const float c = e - b;
  const float a = (t * SineExpCirc::kHalfPi) / d;
  const float k = static_cast<float>(CRuntime::Cos(a));
  return c - c * k + b;
}

inline float OutSine(float t, float d, float e, float b) {
  const float c = e - b;
  const float a = (t * SineExpCirc::kHalfPi) / d;
  const float k = static_cast<float>(CRuntime::Sin(a));
  return k * c + b;
}

// c * 0.5 is exact unless c is subnormal.
inline float InOutSine(float t, float d, float e, float b) {
  const float c = e - b;
  const float a = (t * SineExpCirc::kPi) / d;
  const float k = static_cast<float>(CRuntime::Cos(a));
  return b - (k - 1.0f) * (c * 0.5f);
}

// The end point is the time itself within epsilon of 0, whatever the
// duration; the power is rounded to single before it is scaled, so it is +inf
// from g >= 128 and 0 from g <= -150.
inline float InExp(float t, float d, float e, float b) {
  const float c = e - b;
  if (NearlyEqual(t, 0.0f)) return b;
  const float g = (t / d - 1.0f) * 10.0f;
  const float k = static_cast<float>(CRuntime::Pow(2.0, g));
  return k * c + b;
}

inline float OutExp(float t, float d, float e, float b) {
  const float c = e - b;
  if (NearlyEqual(t, d)) return c + b;
  const float g = (t * -10.0f) / d;
  const float k = static_cast<float>(CRuntime::Pow(2.0, g));
  return (1.0f - k) * c + b;
}

// Exact end-point tests, unlike InExp and OutExp: the smallest positive time
// already gives 2^-11. Neither exponent is ever positive (t * 20 rounds to at
// most 10 below t = 0.5), so the result stays in 0..1.
inline float InOutExp(float t) {
  if (t == 0.0f) return 0.0f;
  if (t == 1.0f) return 1.0f;
  const float u = t * 20.0f;
  if (t < 0.5f) return static_cast<float>(CRuntime::Pow(2.0, u - 10.0f) * 0.5);
  return static_cast<float>((2.0 - CRuntime::Pow(2.0, 10.0f - u)) * 0.5);
}

// |t| > 1 makes the radicand negative: NaN, and EDOM from sqrt.
inline float InCirc(float t) {
  const double q = 1.0 - Powers::Square(t);
  return static_cast<float>(1.0 - CRuntime::Sqrt(q));
}

// y = t - 1 is rounded to single first, so every t from -2^-24 to 0 gives
// y = -1 and a zero radicand.
inline float OutCirc(float t) {
  const float y = t - 1.0f;
  const double q = 1.0 - Powers::Square(y);
  return static_cast<float>(CRuntime::Sqrt(q));
}

// t * 2 and 2 - t * 2 are single steps; -0.5 and 1.5 give a zero radicand.
// The two halves run as one chain, with no jump on t < 0.5: the half's
// argument is 0 + t 2 or 2 + t 2 (-1), t 2 itself (but for the sign of a
// zero, which the square drops) or 2 - t 2, so that the one radicand of that
// half is formed and one square root taken, and the library records a
// domain error exactly when that half alone would. The halves' results
// (1 - r) 0.5 and (r + 1) 0.5 are r (-0.5) + 0.5 and r 0.5 + 0.5: halving
// the root is exact, so each is one rounding of the same value. A NaN root
// comes through either as itself.
inline float InOutCirc(float t) {
  const bool first_half = t < 0.5f;
  const float a = SineExpCirc::kCircBases[first_half] + (t * 2.0f) * SineExpCirc::kCircSigns[first_half];
  const double q = 1.0 - Powers::Square(a);
  const double r = CRuntime::Sqrt(q);
  return static_cast<float>(r * SineExpCirc::kCircHalves[first_half] + 0.5);
}

}  // namespace CurveLibrary
