// Nanoseconds per evaluation, in one run and on one set of seeded inputs:
//   direct/<curve>  the curve from the library, called directly (scaled
//                   curves at duration 1, end 1, start 0);
//   frame/<curve>   its expression, through the routine table of the module
//                   loaded beside this program and our host's fetch services;
//   glm/<curve>     the nearest of glm's easing functions;
//   pow/<curve>     an InOut power curve raising its power with the C
//                   library's pow;
//   upper/<curve>, pow-upper/<curve>
//                   an InOut power curve and its pow form on times in
//                   [0.5, 1], where every evaluation raises the power;
//   call/empty, pointer-call/empty
//                   a function that does nothing, called directly and
//                   through a pointer.
// Every iteration evaluates all the inputs once; the counter per_eval is the
// time of one evaluation. bench/report.py turns the JSON output into a table.
//
// Each function measured sits in another translation unit (or the module),
// so every evaluation is a real call, and nothing is specialised for the
// inputs: they are made at run time, and the other arguments pass through a
// volatile.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>

#include "CurveLibrary.h"
#include "ExpressionTable.h"
#include "GlmCurves.h"
#include "Host.h"
#include "LoadedModule.h"
#include "PowForms.h"

// In CallCost.cpp.
float PassThrough(float t);
extern float (*volatile pass_through_pointer)(float);

namespace {

constexpr std::size_t kInputCount = 4096;
constexpr std::uint32_t kSeed = 20261218;
// The customary overshoot of the Back curves.
constexpr float kOvershoot = 1.70158f;

// Times in [0, 1], multiples of 2^-24 (both ends included), as floats and as
// the bits a host hands over; and times in [0.5, 1], the same way.
struct Inputs {
  float time[kInputCount];
  std::uint32_t time_bits[kInputCount];
  float upper_time[kInputCount];
};
Inputs inputs;

void MakeInputs() {
  std::mt19937 generator(kSeed);
  // An integer of at most 2^24 converts exactly, and the scaling and the
  // addition of 0.5 are exact.
  for (std::size_t i = 0; i < kInputCount; ++i) {
    inputs.time[i] = static_cast<float>(generator() % ((1u << 24) + 1)) * 0x1p-24f;
    inputs.time_bits[i] = std::bit_cast<std::uint32_t>(inputs.time[i]);
  }
  for (std::size_t i = 0; i < kInputCount; ++i)
    inputs.upper_time[i] = static_cast<float>(generator() % ((1u << 23) + 1)) * 0x1p-24f + 0.5f;
}

template <class T>
T Opaque(T value) {
  volatile T hidden = value;
  return hidden;
}

void Time(benchmark::State& state, auto evaluate) {
  for (auto _ : state)
    for (std::size_t i = 0; i < kInputCount; ++i) benchmark::DoNotOptimize(evaluate(i));
  state.counters["per_eval"] = benchmark::Counter(
      kInputCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

using ScaledCurve = float (*)(float, float, float, float);
using UnitCurve = float (*)(float);

// A curve of the library, a glm function or a pow form, by its shape.
template <auto Curve>
void Evaluations(benchmark::State& state, const float* t) {
  if constexpr (std::is_same_v<decltype(Curve), ScaledCurve>) {
    const float d = Opaque(1.0f), e = Opaque(1.0f), b = Opaque(0.0f);
    Time(state, [&](std::size_t i) { return Curve(t[i], d, e, b); });
  } else if constexpr (std::is_same_v<decltype(Curve), UnitCurve>) {
    Time(state, [&](std::size_t i) { return Curve(t[i]); });
  } else {
    const float s = Opaque(kOvershoot);
    Time(state, [&](std::size_t i) { return Curve(t[i], s); });
  }
}

void PointerCall(benchmark::State& state) {
  const float* const t = inputs.time;
  const UnitCurve pass_through = pass_through_pointer;
  Time(state, [&](std::size_t i) { return pass_through(t[i]); });
}

void Frame(benchmark::State& state, ExpressionHost* host, int position) {
  const std::uint32_t* const t = inputs.time_bits;
  const std::uint32_t s = Opaque(std::bit_cast<std::uint32_t>(kOvershoot));
  Time(state, [&](std::size_t i) { return host->Evaluate(position, t[i], s).bits; });
}

float Call(ScaledCurve curve, float t) { return curve(t, 1.0f, 1.0f, 0.0f); }
float Call(UnitCurve curve, float t) { return curve(t); }
float Call(float (*curve)(float, float), float t) { return curve(t, kOvershoot); }

// The figures compare like with like only if the module answers with the
// very curves linked here (a stale module would not).
bool ModuleAnswersWithTheseCurves(ExpressionHost& host) {
  const std::uint32_t s = std::bit_cast<std::uint32_t>(kOvershoot);
  for (std::size_t i = 0; i < kInputCount; ++i) {
#define GRADIX_EXPRESSION(position, curve, shape)                                      \
  if (host.Evaluate(position, inputs.time_bits[i], s).bits !=                          \
      std::bit_cast<std::uint32_t>(Call(&CurveLibrary::curve, inputs.time[i]))) {      \
    std::fprintf(stderr, "the module's " #curve " differs from the library's at %a\n", \
                 static_cast<double>(inputs.time[i]));                                 \
    return false;                                                                      \
  }
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  MakeInputs();
  std::string error;
  const auto module = LoadedModule::Open(ModuleBesideThisProgram(), error);
  ModuleDeclaration declaration;
  if (!module || !ReadDeclaration(*module, declaration, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  ExpressionHost host(declaration.record.Expressions);
  if (!ModuleAnswersWithTheseCurves(host)) return 1;

#define GRADIX_EXPRESSION(position, curve, shape)                                                \
  benchmark::RegisterBenchmark("direct/" #curve, Evaluations<CurveLibrary::curve>, inputs.time); \
  benchmark::RegisterBenchmark("frame/" #curve, Frame, &host, position);                         \
  benchmark::RegisterBenchmark("glm/" #curve, Evaluations<Glm::curve>, inputs.time);
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
#define GRADIX_POWER_CURVE(curve)                                                                     \
  benchmark::RegisterBenchmark("pow/" #curve, Evaluations<PowForm::curve>, inputs.time);              \
  benchmark::RegisterBenchmark("upper/" #curve, Evaluations<CurveLibrary::curve>, inputs.upper_time); \
  benchmark::RegisterBenchmark("pow-upper/" #curve, Evaluations<PowForm::curve>, inputs.upper_time);
  GRADIX_POWER_CURVE(InOutQuad)
  GRADIX_POWER_CURVE(InOutCubic)
  GRADIX_POWER_CURVE(InOutQuart)
  GRADIX_POWER_CURVE(InOutQuint)
#undef GRADIX_POWER_CURVE
  benchmark::RegisterBenchmark("call/empty", Evaluations<PassThrough>, inputs.time);
  benchmark::RegisterBenchmark("pointer-call/empty", PointerCall);

  benchmark::AddCustomContext("inputs", std::to_string(kInputCount) +
                                            " times in [0, 1] and in [0.5, 1] from std::mt19937(" +
                                            std::to_string(kSeed) + "), overshoot 1.70158");
  benchmark::AddCustomContext("module", module->Path());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
