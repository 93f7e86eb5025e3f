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

namespace Glm {

float Linear(float t) { return glm::linearInterpolation(t); }
float InQuad(float t) { return glm::quadraticEaseIn(t); }
float OutQuad(float t) { return glm::quadraticEaseOut(t); }
float InOutQuad(float t) { return glm::quadraticEaseInOut(t); }
float InCubic(float t) { return glm::cubicEaseIn(t); }
float OutCubic(float t) { return glm::cubicEaseOut(t); }
float InOutCubic(float t) { return glm::cubicEaseInOut(t); }
float InQuart(float t) { return glm::quarticEaseIn(t); }
float OutQuart(float t) { return glm::quarticEaseOut(t); }
float InOutQuart(float t) { return glm::quarticEaseInOut(t); }
float InQuint(float t) { return glm::quinticEaseIn(t); }
float OutQuint(float t) { return glm::quinticEaseOut(t); }
float InOutQuint(float t) { return glm::quinticEaseInOut(t); }
float InSine(float t) { return glm::sineEaseIn(t); }
float OutSine(float t) { return glm::sineEaseOut(t); }
float InOutSine(float t) { return glm::sineEaseInOut(t); }
float InExp(float t) { return glm::exponentialEaseIn(t); }
float OutExp(float t) { return glm::exponentialEaseOut(t); }
float InOutExp(float t) { return glm::exponentialEaseInOut(t); }
float InCirc(float t) { return glm::circularEaseIn(t); }
float OutCirc(float t) { return glm::circularEaseOut(t); }
float InOutCirc(float t) { return glm::circularEaseInOut(t); }
float InBack(float t, float s) { return glm::backEaseIn(t, s); }
float OutBack(float t, float s) { return glm::backEaseOut(t, s); }
float InOutBack(float t, float s) { return glm::backEaseInOut(t, s); }
float OutBounce(float t) { return glm::bounceEaseOut(t); }
float InBounce(float t) { return glm::bounceEaseIn(t); }
float InOutBounce(float t) { return glm::bounceEaseInOut(t); }

}  // namespace Glm
