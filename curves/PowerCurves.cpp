// Power and linear curves.
//
// Scaled curves work in singles throughout. The unit curves split at the
// strict test t < 0.5, so 0.5 and NaN take the second branch; there the
// mirrored time m = 2 - t*2 is two single steps. InOutCubic rounds its power
// to single before halving it; InOutQuad, InOutQuart and InOutQuint stay in
// double until the final rounding. The two styles differ in the last bit and
// both are part of the curves.
#include "CurveLibrary.h"

#include "Powers.h"

namespace CurveLibrary {

using namespace Powers;

// The product t*c is formed before the division; x is not used.
float Linear(float t, float d, float e, float b) {
  const float c = e - b;
  return (t * c) / d + b;
}

float InQuad(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return (c * x) * x + b;
}

float OutQuad(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return b - (c * x) * (x - 2.0f);
}

float InCubic(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return c * x * x * x + b;
}

float OutCubic(float t, float d, float e, float b) {
  const float c = e - b;
  const float y = t / d - 1.0f;
  return (y * y * y + 1.0f) * c + b;
}

float InQuart(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return c * x * x * x * x + b;
}

float OutQuart(float t, float d, float e, float b) {
  const float c = e - b;
  const float y = t / d - 1.0f;
  return b - (y * y * y * y - 1.0f) * c;
}

float InQuint(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return c * x * x * x * x * x + b;
}

float OutQuint(float t, float d, float e, float b) {
  const float c = e - b;
  const float y = t / d - 1.0f;
  return (y * y * y * y * y + 1.0f) * c + b;
}

// Both branches in double; w + w is exact.
float InOutQuad(float t) {
  const double w = t;
  if (t < 0.5f) return static_cast<float>((w + w) * w);
  return static_cast<float>(1.0 - Square(2.0 - (w + w)) * 0.5);
}

// The first branch ends in a product with no trailing addition, so an odd
// power keeps the sign of -0.
float InOutCubic(float t) {
  if (t < 0.5f) return (t * 4.0f) * t * t;
  const float m = 2.0f - t * 2.0f;
  const float p = static_cast<float>(Cube(m));
  return 1.0f - p * 0.5f;
}

float InOutQuart(float t) {
  if (t < 0.5f) return (t * 8.0f) * t * t * t;
  const float m = 2.0f - t * 2.0f;
  return static_cast<float>(1.0 - Fourth(m) * 0.5);
}

float InOutQuint(float t) {
  if (t < 0.5f) return (t * 16.0f) * t * t * t * t;
  const float m = 2.0f - t * 2.0f;
  return static_cast<float>(1.0 - Fifth(m) * 0.5);
}

}  // namespace CurveLibrary
