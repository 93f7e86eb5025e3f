// The exponents are exact doubles read from data, so that every power is a
// call of the C library's pow, bound as the curves bind it (on Windows
// msvcrt.dll's, through its import slot). With the exponent in sight GCC
// compiles pow(x, 2.0) into x*x natively (it keeps the call for 3.0, 4.0 and
// 5.0); the Windows module always made the call.
#include "PowForms.h"

#include "CRuntime.h"

namespace PowForm {

namespace CRuntime = CurveLibrary::CRuntime;

namespace {

volatile double kTwo = 2.0;
volatile double kThree = 3.0;
volatile double kFour = 4.0;
volatile double kFive = 5.0;

}  // namespace

float InOutQuad(float t) {
  const double w = t;
  if (t < 0.5f) return static_cast<float>((w + w) * w);
  return static_cast<float>(1.0 - CRuntime::Pow(2.0 - (w + w), kTwo) * 0.5);
}

float InOutCubic(float t) {
  if (t < 0.5f) return (t * 4.0f) * t * t;
  const float m = 2.0f - t * 2.0f;
  const float p = static_cast<float>(CRuntime::Pow(m, kThree));
  return 1.0f - p * 0.5f;
}

float InOutQuart(float t) {
  if (t < 0.5f) return (t * 8.0f) * t * t * t;
  const float m = 2.0f - t * 2.0f;
  return static_cast<float>(1.0 - CRuntime::Pow(m, kFour) * 0.5);
}

float InOutQuint(float t) {
  if (t < 0.5f) return (t * 16.0f) * t * t * t * t;
  const float m = 2.0f - t * 2.0f;
  return static_cast<float>(1.0 - CRuntime::Pow(m, kFive) * 0.5);
}

}  // namespace PowForm
