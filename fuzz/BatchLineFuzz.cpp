// One line of eval --batch, as the stream hands it over (its line end
// excluded): refused with a reason, or read as a request that a line written
// back from it reads as again: its curve's name and its values as bit
// patterns and, but for NaNs, as shortest decimals, apart by other blanks.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "BatchLine.h"
#include "Fuzzing.h"
#include "Numbers.h"

namespace {

bool SameRequest(const Request& a, const Request& b) {
  return a.expression == b.expression && a.time == b.time && a.overshoot == b.overshoot;
}

void RequireReadsBack(const std::string& line, const Request& request, const char* what) {
  Request again{};
  std::string fault;
  Require(ReadBatchLine(line, again, fault) && SameRequest(again, request), what);
}

bool IsNan(std::uint32_t bits) { return std::isnan(std::bit_cast<float>(bits)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Request request{};
  std::string fault;
  if (!ReadBatchLine(Text(data, size), request, fault)) {
    Require(!fault.empty(), "a refused line says why");
    return 0;
  }
  Require(request.expression != nullptr, "an accepted line names an expression");
  const bool overshoot = request.expression->shape == Shape::Overshoot;
  Require(overshoot || request.overshoot == 0, "a curve without an overshoot is given none");
  const std::string curve(request.expression->curve);
  RequireReadsBack(curve + " " + BitPattern(request.time) + (overshoot ? " " + BitPattern(request.overshoot) : ""),
                   request, "the line written with bit patterns reads back");
  if (!IsNan(request.time) && !(overshoot && IsNan(request.overshoot)))
    RequireReadsBack("\t" + curve + "\t " + ShortestDecimal(request.time) +
                         (overshoot ? "\t" + ShortestDecimal(request.overshoot) : "") + " \t",
                     request, "the line written with decimals reads back");
  return 0;
}
