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
// the three segment tests, without a table: each mask is all ones where x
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

// InBounce with OutBounce's segment tests on the bits of x.
inline float InBounceBits(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = (d - t) / d;
  return c - BackBounce::Parabola(x, BackBounce::SegmentOfBits(x)) * c + b;
}

// OutBounce with the float tests of the other two.
inline float OutBounceFloatTests(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return BackBounce::Bounce(x) * c + b;
}

// InOutBounce with both halves formed and one picked (BranchFree.h), the
// argument's sign turned by the product with -1 as in the curve.
inline float InOutBouncePick(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  const bool falling = x < 0.5f;
  const float r = BackBounce::Bounce((x * 2.0f - 1.0f) * BackBounce::kSigns[falling]);
  const float first = (c - r * c) * 0.5f + b;
  const float second = r * c * 0.5f + c * 0.5f + b;
  return BranchFree::Pick(falling, first, second);
}

}  // namespace FormVariant
