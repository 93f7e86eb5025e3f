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
//   routine/<curve> the module's routine for the curve called through its
//                   pointer with the least of hosts, without ExpressionHost;
//   call/empty, pointer-call/empty
//                   a function that does nothing, called directly and
//                   through a pointer.
// Every iteration evaluates all the inputs once; the counter per_eval is the
// time of one evaluation. Besides the usual statistics of the repetitions
// each benchmark reports their least, min: other work on a shared machine
// only ever adds time. bench/report.py turns the JSON output into a table.
//
// Each function measured sits in another translation unit (or the module),
// so every evaluation is a real call, and nothing is tailored to the
// inputs: they are made at run time, and the other arguments pass through a
// volatile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

// The least a host can be: a host context whose fetch services read the
// parameters from beside it, and a run object that leads there.
struct BareHost {
  HostContext context;
  std::uint32_t parameters[2];
  RunObject object;
};
BareHost bare_host;

std::uint32_t GRADIX_CALL BareFetchFirst(RunObject* object, std::int32_t, ParameterToken) {
  return reinterpret_cast<BareHost*>(object->Host)->parameters[0];
}
std::uint32_t GRADIX_CALL BareFetchNext(RunObject* object, std::int32_t, ParameterToken) {
  return reinterpret_cast<BareHost*>(object->Host)->parameters[1];
}

void Routine(benchmark::State& state, ExpressionRoutine routine) {
  const std::uint32_t* const t = inputs.time_bits;
  bare_host.context.FetchFirstParameter = BareFetchFirst;
  bare_host.context.FetchNextParameter = BareFetchNext;
  bare_host.parameters[1] = std::bit_cast<std::uint32_t>(kOvershoot);
  bare_host.object.Host = &bare_host.context;
  // The flags are cleared for every evaluation, as ExpressionHost does:
  // otherwise each OR would wait for the one before it through memory.
  Time(state, [&](std::size_t i) {
    bare_host.parameters[0] = t[i];
    bare_host.object.ObjectFlags = 0;
    return routine(&bare_host.object, 0);
  });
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

double Least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

template <class... Arguments>
void Register(const char* name, Arguments&&... arguments) {
  benchmark::RegisterBenchmark(name, std::forward<Arguments>(arguments)...)->ComputeStatistics("min", Least);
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

#define GRADIX_EXPRESSION(position, curve, shape)                            \
  Register("direct/" #curve, Evaluations<CurveLibrary::curve>, inputs.time); \
  Register("frame/" #curve, Frame, &host, position);                         \
  Register("glm/" #curve, Evaluations<Glm::curve>, inputs.time);
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
#define GRADIX_POWER_CURVE(curve)                                                 \
  Register("pow/" #curve, Evaluations<PowForm::curve>, inputs.time);              \
  Register("upper/" #curve, Evaluations<CurveLibrary::curve>, inputs.upper_time); \
  Register("pow-upper/" #curve, Evaluations<PowForm::curve>, inputs.upper_time);
  GRADIX_POWER_CURVE(InOutQuad)
  GRADIX_POWER_CURVE(InOutCubic)
  GRADIX_POWER_CURVE(InOutQuart)
  GRADIX_POWER_CURVE(InOutQuint)
#undef GRADIX_POWER_CURVE
  // One position is enough to tell the module's part of the frame from the
  // host's: the routines differ only in their curve.
  constexpr Expression kRoutineShown = kExpressions.back();
  Register(("routine/" + std::string(kRoutineShown.curve)).c_str(), Routine,
           declaration.record.Expressions[kRoutineShown.position]);
  Register("call/empty", Evaluations<PassThrough>, inputs.time);
  Register("pointer-call/empty", PointerCall);

  benchmark::AddCustomContext("inputs", std::to_string(kInputCount) + " times in [0, 1] and in [0.5, 1] from " +
                                            "std::mt19937(" + std::to_string(kSeed) + "), overshoot 1.70158");
  benchmark::AddCustomContext("module", module->Path());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
