// Power and linear curves.
//
// Scaled curves work in singles throughout. The unit curves split at the
// strict test t < 0.5, so 0.5 and NaN take the second branch; there the
// mirrored time m = 2 - t*2 is two single steps. InOutCubic rounds its power
// to single before halving it; InOutQuad, InOutQuart and InOutQuint stay in
// double until the final rounding. The two styles differ in the last bit and
// both are part of the curves.
//
// Defined inline, so that the expression routines evaluate them in place;
// included by CurveLibrary.h.
#pragma once

#include "BranchFree.h"
#include "Powers.h"

namespace CurveLibrary {

// The product t*c is formed before the division; x is not used.
inline float Linear(float t, float d, float e, float b) {
  const float c = e - b;
  return (t * c) / d + b;
}

inline float InQuad(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return (c * x) * x + b;
}

inline float OutQuad(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return b - (c * x) * (x - 2.0f);
}

inline float InCubic(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return c * x * x * x + b;
}

inline float OutCubic(float t, float d, float e, float b) {
  const float c = e - b;
  const float y = t / d - 1.0f;
  return (y * y * y + 1.0f) * c + b;
}

inline float InQuart(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return c * x * x * x * x + b;
}

inline float OutQuart(float t, float d, float e, float b) {
  const float c = e - b;
  const float y = t / d - 1.0f;
  return b - (y * y * y * y - 1.0f) * c;
}

inline float InQuint(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return c * x * x * x * x * x + b;
}

inline float OutQuint(float t, float d, float e, float b) {
  const float c = e - b;
  const float y = t / d - 1.0f;
  return (y * y * y * y * y + 1.0f) * c + b;
}

// InOutQuad, InOutCubic and InOutQuart form both branches and pick one
// (BranchFree.h), so that the test t < 0.5 costs no jump: neither branch
// calls the library or has any other effect, and each is formed exactly as
// it would be alone.

// Both branches in double; w + w is exact.
inline float InOutQuad(float t) {
  const double w = t;
  const float first = static_cast<float>((w + w) * w);
  const float second = static_cast<float>(1.0 - Powers::Square(2.0 - (w + w)) * 0.5);
  return BranchFree::Pick(t < 0.5f, first, second);
}

// The first branch ends in a product with no trailing addition, so an odd
// power keeps the sign of -0.
inline float InOutCubic(float t) {
  const float first = (t * 4.0f) * t * t;
  const float m = 2.0f - t * 2.0f;
  const float p = static_cast<float>(Powers::Cube(m));
  const float second = 1.0f - p * 0.5f;
  return BranchFree::Pick(t < 0.5f, first, second);
}

inline float InOutQuart(float t) {
  const float first = (t * 8.0f) * t * t * t;
  const float m = 2.0f - t * 2.0f;
  const float second = static_cast<float>(1.0 - Powers::Fourth(m) * 0.5);
  return BranchFree::Pick(t < 0.5f, first, second);
}

namespace PowerDetail {

// InOutQuint with the correctly rounded fifth power on both branches' terms:
// the form that fixes its bits, out of line, for the rare times where the
// quick form below cannot be trusted to round the same.
[[gnu::noinline]] inline float ExactInOutQuint(float t) {
  if (t < 0.5f) return (t * 16.0f) * t * t * t * t;
  const float m = 2.0f - t * 2.0f;
  return static_cast<float>(1.0 - Powers::Fifth(m) * 0.5);
}

}  // namespace PowerDetail

// Both branches are formed and one is picked, so that the unpredictable test
// t < 0.5 costs no jump. The second branch takes the plain double product
// p = ((m*m)*(m*m))*m, two roundings where Fifth has one: p is within 2^-52
// of m^5 relatively. There m <= 1, so |p*0.5| <= r = 1 - p*0.5, and r lies
// within 3 units of its last place of the r that Fifth gives. Where r is
// more than 16 units from a single's rounding midpoint, both round to the
// same single; nearer, the exact form decides (and gives the first branch
// for a time below 0.5). At 0, infinities and NaN the plain product is
// Fifth's own.
inline float InOutQuint(float t) {
  const float first = (t * 16.0f) * t * t * t * t;
  const double m = 2.0f - t * 2.0f;
  const double r = 1.0 - ((m * m) * (m * m)) * m * 0.5;
  if (Powers::NearSingleMidpoint(r)) [[unlikely]]
    return PowerDetail::ExactInOutQuint(t);
  return BranchFree::Pick(t < 0.5f, first, static_cast<float>(r));
}

}  // namespace CurveLibrary
