// The expression frame: fetch the time, mark the result as a float, fetch
// the overshoot where there is one, evaluate the curve, return its bits.
//
// Scaled curves run at duration 1, end 1 and start 0. The flag is set after
// the first fetch returns and before a second fetch is made, and never
// cleared. Nothing else of the run object is read or written, and nothing
// is validated: every single the host hands over is evaluated.
#include "ExpressionRoutines.h"

#include <bit>
#include <cstdint>
#include <type_traits>

#include "CurveLibrary.h"

namespace {

template <auto Curve>
constexpr Shape ShapeOf() {
  if constexpr (std::is_same_v<decltype(Curve), CurveLibrary::ScaledCurve>) return Shape::Scaled;
  else if constexpr (std::is_same_v<decltype(Curve), CurveLibrary::UnitCurve>) return Shape::Unit;
  else return Shape::Overshoot;
}

template <auto Curve>
std::uint32_t GRADIX_CALL Evaluate(RunObject* object, ParameterToken token) {
  HostContext* const host = object->Host;
  const std::uint32_t time = host->FetchFirstParameter(object, ParameterTypeFloat, token);
  object->ObjectFlags |= ResultIsFloat;
  std::uint32_t overshoot = 0;
  if constexpr (ShapeOf<Curve>() == Shape::Overshoot)
    overshoot = host->FetchNextParameter(object, ParameterTypeFloat, token);
  // The time's bits become a single only now, after the last fetch: across
  // that call they stay in an integer register the callee keeps, where a
  // single would go to the stack and back.
  const float t = std::bit_cast<float>(time);
  const float s = std::bit_cast<float>(overshoot);
  return std::bit_cast<std::uint32_t>(CurveLibrary::AtUnitScale(Curve, t, s));
}

// Each row's curve must have the shape the row declares.
#define GRADIX_EXPRESSION(position, curve, shape, ...) \
  static_assert(ShapeOf<CurveLibrary::curve>() == Shape::shape, #curve " has the shape of its row");
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION

}  // namespace

constinit const ExpressionRoutine ExpressionRoutines[kExpressionCount + 1] = {
#define GRADIX_EXPRESSION(position, curve, shape, ...) &Evaluate<CurveLibrary::curve>,
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
    nullptr,
};
