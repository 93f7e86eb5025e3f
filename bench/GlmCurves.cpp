// Each curve's counterpart among glm's easing functions, instantiated for
// float. Built with the project's floating-point flags like everything else,
// and with NDEBUG: otherwise every function asserts 0 <= t <= 1 first.
//
// The counterparts are not the same computations. glm works in single
// throughout, with the float overloads of sin, cos, sqrt and pow (sinf and
// the like), and rearranges several formulas; its results differ from the
// curves' in the last bits.
#define GLM_ENABLE_EXPERIMENTAL
#include "GlmCurves.h"

#include <glm/gtx/easing.hpp>

#include <algorithm>

#include "ExpressionTable.h"

namespace Glm {

namespace {

constexpr Counterpart kCounterparts[] = {
    {"Linear", [](float t) { return glm::linearInterpolation(t); }},
    {"InQuad", [](float t) { return glm::quadraticEaseIn(t); }},
    {"OutQuad", [](float t) { return glm::quadraticEaseOut(t); }},
    {"InOutQuad", [](float t) { return glm::quadraticEaseInOut(t); }},
    {"InCubic", [](float t) { return glm::cubicEaseIn(t); }},
    {"OutCubic", [](float t) { return glm::cubicEaseOut(t); }},
    {"InOutCubic", [](float t) { return glm::cubicEaseInOut(t); }},
    {"InQuart", [](float t) { return glm::quarticEaseIn(t); }},
    {"OutQuart", [](float t) { return glm::quarticEaseOut(t); }},
    {"InOutQuart", [](float t) { return glm::quarticEaseInOut(t); }},
    {"InQuint", [](float t) { return glm::quinticEaseIn(t); }},
    {"OutQuint", [](float t) { return glm::quinticEaseOut(t); }},
    {"InOutQuint", [](float t) { return glm::quinticEaseInOut(t); }},
    {"InSine", [](float t) { return glm::sineEaseIn(t); }},
    {"OutSine", [](float t) { return glm::sineEaseOut(t); }},
    {"InOutSine", [](float t) { return glm::sineEaseInOut(t); }},
    {"InExp", [](float t) { return glm::exponentialEaseIn(t); }},
    {"OutExp", [](float t) { return glm::exponentialEaseOut(t); }},
    {"InOutExp", [](float t) { return glm::exponentialEaseInOut(t); }},
    {"InCirc", [](float t) { return glm::circularEaseIn(t); }},
    {"OutCirc", [](float t) { return glm::circularEaseOut(t); }},
    {"InOutCirc", [](float t) { return glm::circularEaseInOut(t); }},
    {"InBack", nullptr, [](float t, float s) { return glm::backEaseIn(t, s); }},
    {"OutBack", nullptr, [](float t, float s) { return glm::backEaseOut(t, s); }},
    {"InOutBack", nullptr, [](float t, float s) { return glm::backEaseInOut(t, s); }},
    {"OutBounce", [](float t) { return glm::bounceEaseOut(t); }},
    {"InBounce", [](float t) { return glm::bounceEaseIn(t); }},
    {"InOutBounce", [](float t) { return glm::bounceEaseInOut(t); }},
};

// Every counterpart names a curve of the expression list, once, and has the
// function of that curve's shape.
constexpr bool NamesCurvesOnceWithTheirShape() {
  for (const Counterpart& c : kCounterparts) {
    const auto e = std::ranges::find(kExpressions, c.curve, &Expression::curve);
    if (e == kExpressions.end()) return false;
    if (std::ranges::count(kCounterparts, c.curve, &Counterpart::curve) != 1) return false;
    const bool overshoot = e->shape == Shape::Overshoot;
    if ((c.overshoot != nullptr) != overshoot || (c.function != nullptr) == overshoot) return false;
  }
  return true;
}
static_assert(NamesCurvesOnceWithTheirShape());

}  // namespace

const Counterpart* CounterpartOf(std::string_view curve) {
  const auto c = std::ranges::find(kCounterparts, curve, &Counterpart::curve);
  return c == std::end(kCounterparts) ? nullptr : c;
}

}  // namespace Glm
