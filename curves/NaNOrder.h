// Which NaN a product gives when both of its operands are NaN. Private to
// curves/.
//
// x86 returns the first source operand's NaN, quieted, when both are NaN. The
// compiler treats a product as commutative and places its operands as
// register allocation suits the target, so one source would give one NaN on
// one build and the other NaN on another, and inlining moves it again. Here
// the instruction is written out with the operand that must win as its first
// source (and destination). Outside the two-NaN case the product is the plain
// product: one instruction, the same bits, no test.
//
// The rule of the curves that take two arguments: when the time and the
// overshoot are both NaN, the time's NaN comes back, quieted. Each of those
// curves passes its time's side first wherever the two sides meet in a
// product; differences need nothing, since their minuend is always the first
// source.
#pragma once

namespace CurveLibrary::NaNOrder {

// a * b; where both are NaN, a's NaN, quieted.
inline float FirstNaNProduct(float a, float b) {
  __asm__("mulss %1, %0" : "+x"(a) : "xm"(b));
  return a;
}

inline double FirstNaNProduct(double a, double b) {
  __asm__("mulsd %1, %0" : "+x"(a) : "xm"(b));
  return a;
}

}  // namespace CurveLibrary::NaNOrder
