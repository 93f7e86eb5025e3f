// The curves for the browser: Curves.wasm, whose one export evaluates the
// expression at a position the way the module's routines do,
//   evaluate(position, time bits, overshoot bits) -> result bits
// all i32, the scaled curves at duration 1, end 1 and start 0; the
// one-parameter curves ignore the overshoot. A position outside the list
// traps. The module imports nothing and exports nothing else.
//
// Every result that is a number is the module's own, bit for bit: the same
// curves, compiled from the same headers. Which NaN comes back is another
// matter: where x86 returns the first operand's NaN, quieted, or its default
// NaN 0xffc00000, WebAssembly may return any quiet NaN (the curves' two-NaN
// order in NaNOrder.h is the plain product here). So a NaN result is settled
// here, by the rule the x86 builds follow on every input: a NaN time comes
// back quieted; else a NaN overshoot comes back quieted; else the NaN that
// the curve made itself, 0xffc00000.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "CurveLibrary.h"

namespace {

constexpr std::uint32_t kQuiet = 0x00400000;       // the quiet bit of a single's NaN
constexpr std::uint32_t kDefaultNaN = 0xffc00000;  // x86's: sign set, quiet, no payload

constexpr bool IsNaN(std::uint32_t bits) { return (bits & 0x7fffffff) > 0x7f800000; }

template <auto Curve>
std::uint32_t Evaluate(std::uint32_t time, std::uint32_t overshoot) {
  constexpr bool takes_overshoot = std::is_same_v<decltype(Curve), CurveLibrary::OvershootCurve>;
  const std::uint32_t result = std::bit_cast<std::uint32_t>(
      CurveLibrary::AtUnitScale(Curve, std::bit_cast<float>(time), std::bit_cast<float>(overshoot)));
  if (!IsNaN(result)) return result;
  if (IsNaN(time)) return time | kQuiet;
  if (takes_overshoot && IsNaN(overshoot)) return overshoot | kQuiet;
  return kDefaultNaN;
}

}  // namespace

extern "C" __attribute__((export_name("evaluate"))) std::uint32_t evaluate(std::int32_t position, std::uint32_t time,
                                                                          std::uint32_t overshoot) {
  switch (position) {
#define GRADIX_EXPRESSION(position, curve, ...) \
  case position:                                \
    return Evaluate<CurveLibrary::curve>(time, overshoot);
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
  }
  __builtin_trap();
}
