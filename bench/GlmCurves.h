// glm's easing functions, the nearest one to each curve that glm has one
// for, in single precision. glm's functions take the normalised time alone
// (the Back family also the overshoot), so they compare with the curves at
// duration 1, end 1 and start 0. A curve that glm lacks has no counterpart,
// and the figures show none for it.
#pragma once

#include <string_view>

namespace Glm {

using Function = float (*)(float);
using OvershootFunction = float (*)(float, float);

// Exactly one of the two is set: overshoot for a curve of the overshoot shape.
struct Counterpart {
  std::string_view curve;
  Function function = nullptr;
  OvershootFunction overshoot = nullptr;
};

// The counterpart of the curve of that name, or null where glm has none.
const Counterpart* CounterpartOf(std::string_view curve);

}  // namespace Glm
