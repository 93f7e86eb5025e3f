// Integer powers of a widened single, the x^n with n = 2, 3, 4, 5 that the
// curves raise. Private to curves/.
#pragma once

#include "CRuntime.h"

namespace CurveLibrary::Powers {

// The C library's pow with an exact double exponent.
inline double Square(double x) { return CRuntime::Pow(x, 2.0); }
inline double Cube(double x) { return CRuntime::Pow(x, 3.0); }
inline double Fourth(double x) { return CRuntime::Pow(x, 4.0); }
inline double Fifth(double x) { return CRuntime::Pow(x, 5.0); }

}  // namespace CurveLibrary::Powers
