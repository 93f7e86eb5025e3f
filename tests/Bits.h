// Results are compared by their encodings: +0 and -0 differ, and a NaN
// matches only the NaN with the same bits.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace testing_bits {

// Inputs pass through a volatile so that the compiler cannot see their values
// and fold a call at compile time with its own correctly rounded arithmetic.
inline float FromBits(std::uint32_t bits) {
  volatile std::uint32_t opaque = bits;
  return std::bit_cast<float>(static_cast<std::uint32_t>(opaque));
}

inline std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

inline bool IsNaN(std::uint32_t bits) { return (bits & 0x7fffffff) > 0x7f800000; }

inline std::string Show(std::uint32_t bits) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%08x (%.9g)", bits,
                static_cast<double>(std::bit_cast<float>(bits)));
  return text;
}

}  // namespace testing_bits
