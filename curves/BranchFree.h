// Picking one of two values already formed, without a jump. Private to
// curves/.
//
// Where a curve's test goes either way at random (the halves of an InOut
// curve on the times of an animation that jumps), a mispredicted jump costs
// more than forming both sides. GCC compiles a ?: of singles into a jump and
// sinks each side's work into its arm; the bits of both sides, held in
// integer registers whose contents it cannot see, are picked with a
// conditional move instead. Bits move unchanged: a NaN keeps its payload and
// a signalling NaN stays signalling.
#pragma once

#include <bit>
#include <cstdint>

namespace CurveLibrary::BranchFree {

inline float Pick(bool condition, float if_true, float if_false) {
  std::uint32_t a = std::bit_cast<std::uint32_t>(if_true);
  std::uint32_t b = std::bit_cast<std::uint32_t>(if_false);
  __asm__("" : "+r"(a), "+r"(b));
  return std::bit_cast<float>(condition ? a : b);
}

}  // namespace CurveLibrary::BranchFree
