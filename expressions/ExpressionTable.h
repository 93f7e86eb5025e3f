// The 28 expressions as data: position, curve name, title, shape, parameter
// names and resource string ids. Knows nothing of the curves themselves, so
// that hosts and tools can use it without linking them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

enum class Shape { Scaled, Unit, Overshoot };

// The bases of the expressions' string ids: a title's id is kTitleIdBase plus
// its position; parameter names take the ids from kParameterIdBase on, in
// table order, one a parameter. resources/CMakeLists.txt reads the two values
// from these lines.
inline constexpr int kTitleIdBase = 7000;
inline constexpr int kParameterIdBase = 7500;

struct Expression {
  int position;
  std::string_view curve;  // "OutBounce"
  std::string_view title;  // "OutBounce("
  Shape shape;

  constexpr int ParameterCount() const { return shape == Shape::Overshoot ? 2 : 1; }
  constexpr int TitleId() const { return kTitleIdBase + position; }
};

inline constexpr std::string_view kTimeParameterName = "f_time";
inline constexpr std::string_view kOvershootParameterName = "f_back";

inline constexpr std::array kExpressions = {
#define GRADIX_EXPRESSION(position, curve, shape) Expression{position, #curve, #curve "(", Shape::shape},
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

static_assert(kExpressionCount == 28);
static_assert(kParameterNameCount == 31);
static_assert([] {
  for (std::size_t i = 0; i < kExpressionCount; ++i)
    if (kExpressions[i].position != static_cast<int>(i)) return false;
  return true;
}(), "positions run 0, 1, 2, ... in table order");
