// The 28 expressions as data: position, curve name, title, shape, parameter
// names and resource string ids. Knows nothing of the curves themselves, so
// that hosts and tools can use it without linking them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

enum class Shape { Scaled, Unit, Overshoot };

struct Expression {
  int position;
  std::string_view curve;  // "OutBounce"
  std::string_view title;  // "OutBounce("
  Shape shape;

  constexpr int ParameterCount() const { return shape == Shape::Overshoot ? 2 : 1; }
  constexpr int TitleId() const { return 7000 + position; }
};

inline constexpr std::string_view kTimeParameterName = "f_time";
inline constexpr std::string_view kOvershootParameterName = "f_back";

inline constexpr std::array kExpressions = {
#define GRADIX_EXPRESSION(position, curve, shape) Expression{position, #curve, #curve "(", Shape::shape},
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
};

inline constexpr std::size_t kExpressionCount = kExpressions.size();

// The string id of an expression's first parameter name: ids run on from
// 7500 in table order, one a parameter.
constexpr int FirstParameterId(int position) {
  int id = 7500;
  for (int p = 0; p < position; ++p) id += kExpressions[p].ParameterCount();
  return id;
}

inline constexpr int kParameterNameCount = FirstParameterId(static_cast<int>(kExpressionCount)) - 7500;

static_assert(kExpressionCount == 28);
static_assert(kParameterNameCount == 31);
static_assert([] {
  for (std::size_t i = 0; i < kExpressionCount; ++i)
    if (kExpressions[i].position != static_cast<int>(i)) return false;
  return true;
}(), "positions run 0, 1, 2, ... in table order");
