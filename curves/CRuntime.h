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
// whatever state the caller left the x87 unit in, and a NaN radicand comes
// back from it quieted. Only a negative radicand goes to the library, so that
// the library records its domain error and gives its own NaN. A NaN radicand
// is no domain error, and is not handed over: Wine's msvcrt would record one.
// The root is the instruction itself, in place: the intrinsics would build a
// vector of it, which on i686 takes a stack aligned to 16 bytes, and the
// compiler's own sqrt would hand a NaN to the library.
inline double Sqrt(double q) {
  if (q < 0.0) return LibrarySqrt(q);
  __asm__("sqrtsd %0, %0" : "+x"(q));
  return q;
}

}  // namespace CurveLibrary::CRuntime
