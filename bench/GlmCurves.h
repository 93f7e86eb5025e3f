// glm's easing functions, the nearest one to each curve, named after the
// curve, in single precision. glm's functions take the normalised time alone
// (the Back family also the overshoot), so they compare with the curves at
// duration 1, end 1 and start 0. Declared from the expression list, so that a
// curve without a counterpart here fails to link.
#pragma once

#include "ExpressionTable.h"

namespace Glm {

template <Shape>
struct Signature {
  using Type = float(float);
};
template <>
struct Signature<Shape::Overshoot> {
  using Type = float(float, float);
};

#define GRADIX_EXPRESSION(position, curve, shape) Signature<Shape::shape>::Type curve;
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION

}  // namespace Glm
