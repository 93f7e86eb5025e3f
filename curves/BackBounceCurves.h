// Back and bounce curves.
//
// The Back curves take the overshoot s as their second argument; there is no
// default. They meet their end points only as far as s + 1, rounded to single,
// allows, and an overshoot that meets a zero or an opposite infinity gives NaN.
// A NaN time or overshoot comes back quieted; when both are NaN, the time's
// does (NaNOrder.h): every product where the time's side meets the
// overshoot's takes the time's side first, and the differences take it as
// their minuend.
//
// The bounce curves are built on the unit bounce shape, four parabolas that
// rise to 1 at the segment ends; its segment ends and centres are the single
// roundings of n/2.75.
//
// Defined inline, so that the expression routines evaluate them in place;
// included by CurveLibrary.h.
#pragma once

#include <bit>
#include <cstdint>

#include "BranchFree.h"
#include "NaNOrder.h"
#include "Powers.h"

namespace CurveLibrary {

namespace BackBounce {

// s * 1.525 is a double step with this double constant, not its single.
inline constexpr double kInOutBackScale = std::bit_cast<double>(0x3ff8666666666666u);  // 1.525
static_assert(kInOutBackScale == 1.525);

inline constexpr float kFirstEnd = std::bit_cast<float>(0x3eba2e8cu);      // 1/2.75     0.36363637
inline constexpr float kSecondEnd = std::bit_cast<float>(0x3f3a2e8cu);     // 2/2.75     0.72727275
inline constexpr float kThirdEnd = std::bit_cast<float>(0x3f68ba2fu);      // 2.5/2.75   0.90909094
inline constexpr float kSecondCentre = std::bit_cast<float>(0x3f0ba2e9u);  // 1.5/2.75   0.54545456
inline constexpr float kThirdCentre = std::bit_cast<float>(0x3f51745du);   // 2.25/2.75  0.8181818
inline constexpr float kFourthCentre = std::bit_cast<float>(0x3f745d17u);  // 2.625/2.75 0.95454544
inline constexpr float kParabola = std::bit_cast<float>(0x40f20000u);      // 7.5625, exact
static_assert(kFirstEnd == static_cast<float>(1 / 2.75));
static_assert(kSecondEnd == static_cast<float>(2 / 2.75));
static_assert(kThirdEnd == static_cast<float>(2.5 / 2.75));
static_assert(kSecondCentre == static_cast<float>(1.5 / 2.75));
static_assert(kThirdCentre == static_cast<float>(2.25 / 2.75));
static_assert(kFourthCentre == static_cast<float>(2.625 / 2.75));
static_assert(kParabola == 7.5625f);

// The segments' centres and floors. The first parabola is centred on +0
// with floor +0: x - +0 is x for every x, -0 included (and quiets a
// signalling NaN, as the product does), and (x k) x + +0 is (x k) x, never
// -0. The floors 0.75, 0.9375 and 0.984375 are exact.
inline constexpr float kCentres[4] = {0.0f, kSecondCentre, kThirdCentre, kFourthCentre};
inline constexpr float kFloors[4] = {0.0f, 0.75f, 0.9375f, 0.984375f};

// The unit bounce shape. The tests are strict: a segment end belongs to the
// next segment, NaN fails every test and falls to the last one, and times
// outside 0..1 continue the first (below 0) or the last (above 1) parabola.
// The segment is the count of the tests that fail, found without a jump
// (BranchFree.h says why), and its parabola is read from the tables.
//   The tests are made on x's bits read as a signed integer: in the integer
// unit, beside the floating-point work, and for OutBounce on the time's bits
// as the routine fetched them, with no move at all. Non-negative singles
// order as their bits do, and every negative single, -0 included, has
// negative bits and lies below every end, as its value does. Only a NaN with
// the sign bit set goes another way, to the first segment instead of the
// last; the result is the same, x's NaN quieted, since x is the minuend of
// the first step whatever the centre.
inline int Segment(float x) {
  const auto bits = std::bit_cast<std::int32_t>(x);
  return (bits >= std::bit_cast<std::int32_t>(kFirstEnd)) + (bits >= std::bit_cast<std::int32_t>(kSecondEnd)) +
         (bits >= std::bit_cast<std::int32_t>(kThirdEnd));
}

inline float Parabola(float x, int segment) {
  const float y = x - kCentres[segment];
  return (y * kParabola) * y + kFloors[segment];
}

inline float Bounce(float x) { return Parabola(x, Segment(x)); }

// The sign of InOutBounce's argument: x 2 - 1 multiplied by one of these is
// -(x 2 - 1) or itself, exactly, and a NaN stays the NaN it is.
inline constexpr float kSigns[2] = {1.0f, -1.0f};
// And the half each InOutBounce half takes of the bounce.
inline constexpr float kHalves[2] = {0.5f, -0.5f};

// InOutBack's argument t 2 less these (the second branch's, then the
// first's), and the end each branch adds to p q 0.5.
inline constexpr float kBackShifts[2] = {2.0f, 0.0f};
inline constexpr double kBackEnds[2] = {1.0, -0.0};

}  // namespace BackBounce

// A difference with no trailing addition: at t = -0 the sign of the zero
// survives when s is +0 or positive.
inline float InBack(float t, float s) {
  return (NaNOrder::FirstNaNProduct(t, s + 1.0f) * t * t) - ((s * t) * t);
}

// s + 1 is rounded to single before it is widened; the sum is
// (y^3 (s + 1) + 1) + y^2 s.
inline float OutBack(float t, float s) {
  const float y = t - 1.0f;
  const double a = NaNOrder::FirstNaNProduct(Powers::Cube(y), double{s + 1.0f}) + 1.0;
  const double b = NaNOrder::FirstNaNProduct(Powers::Square(y), double{s});
  return static_cast<float>(a + b);
}

// k and m = k + 1 are singles. At t = 0 (either sign) the first branch gives
// +0 * -k, a negative zero for a positive overshoot. From |s| >= 2.2313598e38
// k is infinite and the curve is NaN between 0 and 1.
//   The two branches run as one chain, with no jump on t < 0.5
// (BranchFree.h): the branch's argument is t 2 - 0 or y = t 2 - 2, the first
// t 2 itself (-0 included); both branches' q are formed and one is picked;
// and the first branch's p q 0.5 and the second's (p q + 2) 0.5 are
// p q 0.5 + -0 and p q 0.5 + 1. Halving p q is exact (it lies far from the
// double range's ends), and so (p q + 2) 0.5 is p q 0.5 + 1 rounded once;
// adding -0 leaves every double as it is, -0 included.
inline float InOutBack(float t, float s) {
  const float k = static_cast<float>(s * BackBounce::kInOutBackScale);
  const float m = k + 1.0f;
  const bool first_branch = t < 0.5f;
  const float y = t * 2.0f - BackBounce::kBackShifts[first_branch];
  const float q = BranchFree::Pick(first_branch, ((m + m) * t) - k, m * y + k);
  const double p = Powers::Square(y);
  return static_cast<float>(NaNOrder::FirstNaNProduct(p, double{q}) * 0.5 + BackBounce::kBackEnds[first_branch]);
}

inline float OutBounce(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  return BackBounce::Bounce(x) * c + b;
}

// InBounce and InOutBounce in general are OutBounce mirrored in time and
// value:
//   InBounce     c - R((d - t) / d) c + b
//   InOutBounce  with x = t / d:
//                x < 0.5:  R(1 - x 2) c (-0.5) + c 0.5 + b
//                else:     R(x 2 - 1) c 0.5 + c 0.5 + b
// At d = 1, e = 1, b = 0 every division by d and product with c is exact, and
// the trailing + 0 meets no negative zero (1 - R is never -0), so they give
// the unit forms 1 - R(1 - t), (1 - R(1 - t 2)) 0.5 and R(t 2 - 1) 0.5 + 0.5
// bit for bit (for InOutBounce's first half, see there).
inline float InBounce(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = (d - t) / d;
  return c - BackBounce::Bounce(x) * c + b;
}

// One bounce, of the half's own argument, and no jump on x < 0.5. The first
// half's argument 1 - x 2 is -(x 2 - 1) bit for bit: rounding to nearest is
// symmetric, and below x = 0.5 the difference is never zero, whose sign
// would differ. The sign is turned by a product with -1, which stays in the
// floating-point unit where flipping the sign bit would take the value to an
// integer register and back. The two halves are one formula: with h = 0.5
// in the second half and -0.5 in the first, r h + 0.5 is the second half's
// r 0.5 + 0.5 itself, and the first half's (1 - r) 0.5, since halving is
// exact unless it falls among the subnormals (and then the sum rounds to 0.5
// both ways) and the rounding of (1 - r) / 2 is half that of 1 - r. Neither
// is ever -0, so the trailing + 0 changes nothing there.
inline float InOutBounce(float t, float d, float e, float b) {
  const float c = e - b;
  const float x = t / d;
  const bool falling = x < 0.5f;
  const float r = BackBounce::Bounce((x * 2.0f - 1.0f) * BackBounce::kSigns[falling]);
  return r * c * BackBounce::kHalves[falling] + c * 0.5f + b;
}

}  // namespace CurveLibrary
