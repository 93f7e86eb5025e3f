// The forms of the curves that checks/FormsCheck.cpp proves their new forms
// against, copied as they stood before the change (the branches on t < 0.5,
// the bounce segment counted from float tests). The reference of that proof,
// and the "previous" figures of bench/: nothing else uses them.
#pragma once

#include <bit>
#include <cstdint>

#include "CurveLibrary.h"
#include "NaNOrder.h"
#include "Powers.h"

namespace PreviousForms {

using namespace CurveLibrary;

inline float Pick(bool condition, float if_true, float if_false) {
  std::uint32_t a = std::bit_cast<std::uint32_t>(if_true);
  std::uint32_t b = std::bit_cast<std::uint32_t>(if_false);
  __asm__("" : "+r"(a), "+r"(b));
  return std::bit_cast<float>(condition ? a : b);
}

inline float NegateIf(bool condition, float x) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ (std::uint32_t{condition} << 31));
}

inline float InOutQuad(float t) {
  const double w = t;
  if (t < 0.5f) return static_cast<float>((w + w) * w);
  return static_cast<float>(1.0 - Powers::Square(2.0 - (w + w)) * 0.5);
}

inline float InOutCubic(float t) {
  if (t < 0.5f) return (t * 4.0f) * t * t;
  const float m = 2.0f - t * 2.0f;
  const float p = static_cast<float>(Powers::Cube(m));
  return 1.0f - p * 0.5f;
}

inline float InOutQuart(float t) {
  if (t < 0.5f) return (t * 8.0f) * t * t * t;
  const float m = 2.0f - t * 2.0f;
  return static_cast<float>(1.0 - Powers::Fourth(m) * 0.5);
}

inline float InOutCirc(float t) {
  if (t < 0.5f) {
    const double q = 1.0 - Powers::Square(t * 2.0f);
    return static_cast<float>((1.0 - CRuntime::Sqrt(q)) * 0.5);
  }
  const double q = 1.0 - Powers::Square(2.0f - t * 2.0f);
  return static_cast<float>((CRuntime::Sqrt(q) + 1.0) * 0.5);
}

inline float InOutBack(float t, float s) {
  const float k = static_cast<float>(s * 1.525);
  const float m = k + 1.0f;
  if (t < 0.5f) {
    const double p = Powers::Square(t * 2.0f);
    const float q = ((m + m) * t) - k;
    return static_cast<float>(NaNOrder::FirstNaNProduct(p, double{q}) * 0.5);
  }
  const float y = t * 2.0f - 2.0f;
  const double p = Powers::Square(y);
  const float q = m * y + k;
  return static_cast<float>((NaNOrder::FirstNaNProduct(p, double{q}) + 2.0) * 0.5);
}

inline constexpr float kCentres[4] = {0.0f, std::bit_cast<float>(0x3f0ba2e9u), std::bit_cast<float>(0x3f51745du),
                                      std::bit_cast<float>(0x3f745d17u)};
inline constexpr float kFloors[4] = {0.0f, 0.75f, 0.9375f, 0.984375f};

inline float Bounce(float x) {
  const int segment = !(x < std::bit_cast<float>(0x3eba2e8cu)) + !(x < std::bit_cast<float>(0x3f3a2e8cu)) +
                      !(x < std::bit_cast<float>(0x3f68ba2fu));
  const float y = x - kCentres[segment];
  return (y * std::bit_cast<float>(0x40f20000u)) * y + kFloors[segment];
}

inline float OutBounce(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return Bounce(x) * c + b;
}

inline float InBounce(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = (d - t) / d;
  return c - Bounce(x) * c + b;
}

inline float InOutBounce(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  const bool falling = x < 0.5f;
  const float r = Bounce(NegateIf(falling, x * 2.0f - 1.0f));
  const float first = (c - r * c) * 0.5f + b;
  const float second = r * c * 0.5f + c * 0.5f + b;
  return Pick(falling, first, second);
}

}  // namespace PreviousForms
