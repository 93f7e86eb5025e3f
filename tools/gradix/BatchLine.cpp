#include "BatchLine.h"

#include <iterator>
#include <span>

#include "Commands.h"
#include "CurveNames.h"
#include "Numbers.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ReadRequest(std::span<const std::string_view> words, Request& request, std::string& fault) {
  if (words.empty()) {
    fault = "expected " + std::string(kOperands);
    return false;
  }
  request.expression = FindCurve(words[0]);
  if (!request.expression) {
    fault = words[0].starts_with('-') ? "unknown option '" + std::string(words[0]) + "'" : DescribeUnknownCurve(words[0]);
    return false;
  }
  const std::string_view curve = request.expression->curve;
  const bool takes_overshoot = request.expression->shape == Shape::Overshoot;
  if (words.size() == 1) {
    fault = std::string(curve) + (takes_overshoot ? " needs a TIME and an OVERSHOOT" : " needs a TIME");
    return false;
  }
  if (words.size() > 3) {
    fault = "too many values after " + std::string(curve) + ": expected " + std::string(kOperands);
    return false;
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].starts_with("--")) {
      fault = "unknown option '" + std::string(words[i]) + "'";
      return false;
    }
    std::uint32_t& value = i == 1 ? request.time : request.overshoot;
    const NumberFault number = ReadSingle(words[i], value);
    if (number != NumberFault::kNone) {
      fault = DescribeNumberFault(number, words[i]);
      return false;
    }
  }
  if (takes_overshoot && words.size() == 2) {
    fault = std::string(curve) + " needs an OVERSHOOT after the time (" + std::string(kUsualOvershoot) + " is the usual one)";
    return false;
  }
  if (!takes_overshoot && words.size() == 3) {
    fault = std::string(curve) + " takes no overshoot; only " + CurvesOfShape(Shape::Overshoot) + " do";
    return false;
  }
  if (!takes_overshoot) request.overshoot = 0;
  return true;
}

bool ReadBatchLine(std::string_view line, Request& request, std::string& fault) {
  // Four words at most: a fourth is enough to say there are too many.
  std::string_view words[4];
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size() && count < std::size(words);) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    words[count++] = line.substr(start, i - start);
  }
  return ReadRequest(std::span<const std::string_view>(words, count), request, fault);
}
