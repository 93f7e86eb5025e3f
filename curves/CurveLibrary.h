// The easing curves: pure functions of singles, no state, no allocation.
//
// Shapes
//   scaled    (t, d, e, b): time, duration, end value, start value; with the
//             change c = e - b and the normalised time x = t / d, both singles.
//   unit      (t): normalised time alone, progress from 0 to 1.
//   overshoot (t, s): time and overshoot amount.
//
// Every single-precision step rounds to single at once, and the steps run in
// the order written: a*b*c is (a*b)*c. Double steps widen their singles
// exactly. A trailing + b is always performed; with b = 0 it turns -0 into +0.
//
// The curves are defined inline, one header a family, included at the end of
// this one: the expression routines evaluate them in place at duration 1,
// end 1 and start 0, where folding removes the divisions by one and the
// argument traffic, and every other caller compiles the same definitions.
// Folding t / 1 and t * 1 to t is exact; it would only keep a signalling NaN
// unquieted, and every curve rounds at least once more after it.
#pragma once

#if defined(__FAST_MATH__)
#error "the curves must not be built with fast-math: it reorders steps and drops x + 0"
#endif
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "float arithmetic must round at every step (on i686: -msse2 -mfpmath=sse)"
#endif

namespace CurveLibrary {

// The three shapes, as pointers to curves.
using ScaledCurve = float (*)(float t, float d, float e, float b);
using UnitCurve = float (*)(float t);
using OvershootCurve = float (*)(float t, float s);

// A curve as the expressions evaluate it: a scaled curve at duration 1, end 1
// and start 0, a unit curve at its time, an overshoot curve at its time and
// overshoot. The one-argument shapes ignore s, so that every shape is called
// alike; called with a known curve, the call is a direct one.
inline float AtUnitScale(ScaledCurve curve, float t, float /*s*/ = 0.0f) { return curve(t, 1.0f, 1.0f, 0.0f); }
inline float AtUnitScale(UnitCurve curve, float t, float /*s*/ = 0.0f) { return curve(t); }
inline float AtUnitScale(OvershootCurve curve, float t, float s) { return curve(t, s); }

}  // namespace CurveLibrary

// The families, one header each, whose definitions are the only declarations
// of their curves:
#include "PowerCurves.h"  // the powers (Quad, Cubic, Quart, Quint) and Linear
#include "SineExpCircCurves.h"  // Sine, Exp and Circ, and their end-point test
#include "BackBounceCurves.h"  // Back, with the overshoot, and Bounce
