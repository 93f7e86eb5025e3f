// The curves as the expression layer calls them: scaled curves at duration 1,
// end 1 and start 0, unit curves alone. The constants pass through a volatile
// like every other input.
#pragma once

#include <bit>
#include <cstdint>

#include "Bits.h"
#include "CurveLibrary.h"

namespace testing_bits {

using UnitForm = float (*)(float);
using ScaledCurve = float (*)(float, float, float, float);

template <ScaledCurve Curve>
float AtUnit(float t) {
  return Curve(t, FromBits(0x3f800000), FromBits(0x3f800000), FromBits(0x00000000));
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

}  // namespace testing_bits
