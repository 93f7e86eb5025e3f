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
#if defined(__i386__) || defined(__x86_64__)
// a * b; where both are NaN, a's NaN, quieted.
inline float FirstNaNProduct(float a, float b) {
  __asm__("mulss %1, %0" : "+x"(a) : "xm"(b));
  return a;
}

inline double FirstNaNProduct(double a, double b) {
  __asm__("mulsd %1, %0" : "+x"(a) : "xm"(b));
  return a;
}
#else
// Elsewhere the plain product, and the target's choice of NaN. WebAssembly
// leaves open which NaN a product of two NaNs gives, and which payload any
// NaN it makes carries, so the browser build's export settles a NaN result
// by the rule the x86 builds follow (browser/Curves.cpp).
inline float FirstNaNProduct(float a, float b) { return a * b; }
inline double FirstNaNProduct(double a, double b) { return a * b; }
#endif

}  // namespace CurveLibrary::NaNOrder
