// The C library's double-precision pow, cos, sin and sqrt, the only functions
// the curves call. Private to curves/.
//
// On Windows they are the system's msvcrt.dll exports, reached through the
// import slots that libmsvcrt.a provides. A plain call would link mingw's own
// x87 versions from libmingwex.a instead, and the module must agree with the
// runtime the host process has. Natively they are glibc's.
#pragma once

#if defined(_WIN32)
extern "C" {
extern double (__cdecl* const CrtPow)(double, double) __asm__("__imp__pow");
extern double (__cdecl* const CrtCos)(double) __asm__("__imp__cos");
extern double (__cdecl* const CrtSin)(double) __asm__("__imp__sin");
extern double (__cdecl* const CrtSqrt)(double) __asm__("__imp__sqrt");
}
#else
#include <cmath>
#endif

namespace CurveLibrary::CRuntime {

#if defined(_WIN32)
inline double Pow(double x, double y) { return CrtPow(x, y); }
inline double Cos(double x) { return CrtCos(x); }
inline double Sin(double x) { return CrtSin(x); }
inline double LibrarySqrt(double x) { return CrtSqrt(x); }
#else
inline double Pow(double x, double y) { return std::pow(x, y); }
inline double Cos(double x) { return std::cos(x); }
inline double Sin(double x) { return std::sin(x); }
inline double LibrarySqrt(double x) { return std::sqrt(x); }
#endif

// A square root is correctly rounded by every conforming library, so the SSE2
// instruction gives the library's answer for every radicand with a real root,
// whatever the x87 state, and a NaN radicand comes back from it quieted. Only
// a negative radicand goes to the library, so that it records its domain error
// and gives its own NaN. A NaN radicand is no domain error, and is not handed
// over: Wine's msvcrt would record one. The root is the instruction itself, in
// place: the intrinsics would build a vector of it, which on i686 takes a
// 16-byte aligned stack, and the compiler's own would hand a NaN over.
#if defined(__i386__) || defined(__x86_64__)
inline double Sqrt(double q) {
  if (q < 0.0) return LibrarySqrt(q);
  __asm__("sqrtsd %0, %0" : "+x"(q));
  return q;
}
#else
// Elsewhere (the browser build, on wasm32, with wasi-libc's pow, cos and sin
// above) the compiler's own root, which there is the f64.sqrt instruction,
// correctly rounded. Its NaN for a negative radicand is the target's; the
// browser build's export settles NaN results (browser/Curves.cpp).
inline double Sqrt(double q) { return __builtin_sqrt(q); }
#endif

}  // namespace CurveLibrary::CRuntime
