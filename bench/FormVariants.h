// Forms of the bounce curves that were measured against the ones adopted and
// not kept (docs/performance.md), each bit for bit the curve's own: only for
// the figures of bench/.
#pragma once

#include <bit>
#include <cstdint>

#include "CurveLibrary.h"

namespace FormVariant {

using namespace CurveLibrary;

// InBounce with its centre and floor selected together from the masks of
// the three (float) segment tests, without a table: each mask is all ones where x
// is not below that end, and the segments nest, so that the masks' sum of
// differences is the segment's constant.
inline float InBounceMasks(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = (d - t) / d;
  const std::uint32_t m1 = 0u - std::uint32_t{!(x < BackBounce::kFirstEnd)};
  const std::uint32_t m2 = 0u - std::uint32_t{!(x < BackBounce::kSecondEnd)};
  const std::uint32_t m3 = 0u - std::uint32_t{!(x < BackBounce::kThirdEnd)};
  auto select = [&](const float (&values)[4]) {
    const auto v = [&](int i) { return std::bit_cast<std::uint32_t>(values[i]); };
    return std::bit_cast<float>((m1 & v(1)) ^ (m2 & (v(1) ^ v(2))) ^ (m3 & (v(2) ^ v(3))));
  };
  const float y = x - select(BackBounce::kCentres);
  return c - ((y * BackBounce::kParabola) * y + select(BackBounce::kFloors)) * c + b;
}

// The bounce shape with its segment tests made on x as a single, as it was
// before.
inline float FloatTestBounce(float x) {
  const int segment = !(x < BackBounce::kFirstEnd) + !(x < BackBounce::kSecondEnd) + !(x < BackBounce::kThirdEnd);
  return BackBounce::Parabola(x, segment);
}

// OutBounce and InBounce with the float tests are their previous forms
// (checks/PreviousForms.h), which the benchmark measures as the variants too.

// InOutBounce as it is, with the float tests.
inline float InOutBounceFloatTests(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  const bool falling = x < 0.5f;
  const float r = FloatTestBounce((x * 2.0f - 1.0f) * BackBounce::kSigns[falling]);
  return r * c * BackBounce::kHalves[falling] + c * 0.5f + b;
}

// InOutBounce with both halves formed and one picked (BranchFree.h), the
// argument's sign turned by the product with -1 as in the curve, the float
// tests.
inline float InOutBouncePick(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  const bool falling = x < 0.5f;
  const float r = FloatTestBounce((x * 2.0f - 1.0f) * BackBounce::kSigns[falling]);
  const float first = (c - r * c) * 0.5f + b;
  const float second = r * c * 0.5f + c * 0.5f + b;
  return BranchFree::Pick(falling, first, second);
}

// InOutBack with both branches formed, each as it would be alone, and one
// picked.
inline float InOutBackPick(float t, float s) {
  const float k = static_cast<float>(s * BackBounce::kInOutBackScale);
  const float m = k + 1.0f;
  const double first_p = Powers::Square(t * 2.0f);
  const float first_q = ((m + m) * t) - k;
  const float first = static_cast<float>(NaNOrder::FirstNaNProduct(first_p, double{first_q}) * 0.5);
  const float y = t * 2.0f - 2.0f;
  const double second_p = Powers::Square(y);
  const float second_q = m * y + k;
  const float second = static_cast<float>((NaNOrder::FirstNaNProduct(second_p, double{second_q}) + 2.0) * 0.5);
  return BranchFree::Pick(t < 0.5f, first, second);
}

// InOutCirc with its argument picked and both halves' results formed from
// the one root, one picked.
inline float InOutCircPick(float t) {
  const bool first_half = t < 0.5f;
  const float a = BranchFree::Pick(first_half, t * 2.0f, 2.0f - t * 2.0f);
  const double q = 1.0 - Powers::Square(a);
  const double r = CRuntime::Sqrt(q);
  const float first = static_cast<float>((1.0 - r) * 0.5);
  const float second = static_cast<float>((r + 1.0) * 0.5);
  return BranchFree::Pick(first_half, first, second);
}

}  // namespace FormVariant
