// The expressions as data: position, curve name, title, shape, parameter
// names and resource string ids. Knows nothing of the curves themselves, so
// that hosts and tools can use it without linking them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// kTitleIdBase, kParameterIdBase and the parameter names, made by
// cmake/ExpressionList.cmake for this table and the resource script alike.
#include "ExpressionIds.h"

enum class Shape { Scaled, Unit, Overshoot };

// A title's string id is kTitleIdBase plus its position; parameter names take
// the ids from kParameterIdBase on, in table order, one a parameter.
struct Expression {
  int position;
  std::string_view curve;  // "OutBounce"
  std::string_view title;  // "OutBounce("
  Shape shape;

  constexpr int ParameterCount() const { return shape == Shape::Overshoot ? 2 : 1; }
  constexpr int TitleId() const { return kTitleIdBase + position; }
};

inline constexpr std::array kExpressions = {
#define GRADIX_EXPRESSION(position, curve, shape, ...) Expression{position, #curve, #curve "(", Shape::shape},
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
};

inline constexpr std::size_t kExpressionCount = kExpressions.size();

// The string id of an expression's first parameter name.
constexpr int FirstParameterId(int position) {
  int id = kParameterIdBase;
  for (int p = 0; p < position; ++p) id += kExpressions[p].ParameterCount();
  return id;
}

inline constexpr int kParameterNameCount = FirstParameterId(static_cast<int>(kExpressionCount)) - kParameterIdBase;

// The one place that pins the counts: a row added or lost by accident fails
// here, and a curve added on purpose changes these two numbers.
static_assert(kExpressionCount == 28);
static_assert(kParameterNameCount == 31);
static_assert([] {
  for (std::size_t i = 0; i < kExpressionCount; ++i)
    if (kExpressions[i].position != static_cast<int>(i)) return false;
  return true;
}(), "positions run 0, 1, 2, ... in table order");
