// The caller's floating-point controls: MXCSR less its status flags (which
// arithmetic raises as it goes), and the x87 control word. The module
// computes under whatever controls it is called with and never changes them.
#pragma once

#include <cstdint>

struct FloatingPointState {
  std::uint32_t mxcsr;
  std::uint16_t x87_control;
  bool operator==(const FloatingPointState&) const = default;
};

inline FloatingPointState ReadFloatingPointState() {
  FloatingPointState state;
  __asm__ volatile("stmxcsr %0" : "=m"(state.mxcsr));
  __asm__ volatile("fnstcw %0" : "=m"(state.x87_control));
  state.mxcsr &= ~0x3fu;
  return state;
}

inline void WriteFloatingPointState(const FloatingPointState& state) {
  __asm__ volatile("ldmxcsr %0" : : "m"(state.mxcsr));
  __asm__ volatile("fldcw %0" : : "m"(state.x87_control));
}
