// Nanoseconds per evaluation, in one run and on one set of seeded inputs:
//   routine/<curve>   the module's routine for the curve, called through its
//                     pointer in the routine table of the module loaded
//                     beside this program, with the least of hosts;
//   direct/<curve>    the curve from the library, compiled as the routines
//                     compile it (scaled curves at duration 1, end 1,
//                     start 0) and called directly;
//   glm/<curve>       the nearest of glm's easing functions, called through
//                     a pointer, for the curves that glm has one for;
//   library/<curve>   the C library call that the curve makes (cos, sin or
//                     pow(2, g)), alone, through the same binding as the
//                     module's and on the arguments these times give it;
//   pow/<curve>       an InOut power curve raising its power with the C
//                     library's pow;
//   upper/<curve>, pow-upper/<curve>
//                     an InOut power curve and its pow form on times in
//                     [0.5, 1], where every evaluation raises the power;
//   floor/least-routine, floor/least-two-fetch-routine
//                     the least routines of the same interface (fetch the
//                     time, set the flag, return t * t; and the same with the
//                     overshoot fetched too), called as the module's
//                     routines are;
//   least-library/<curve>
//                     the least routine that calls the curve's library
//                     function: fetch, flag, the call and its result's
//                     single, handed the very argument the curve forms at
//                     each time;
//   floor/cycle       one cycle of the processor as it runs: one of a chain
//                     of dependent integer additions;
//   floor/call, floor/pointer-call
//                     a function that does nothing, called directly and
//                     through a pointer.
// Every iteration evaluates all the inputs once; the counter per_eval is the
// time of one evaluation. Besides the usual statistics of the repetitions
// each benchmark reports their least, min: other work on a shared machine
// only ever adds time. bench/report.py turns the JSON output of both builds
// into tables.
//
// Every evaluation is a real call: of the module, of a function in another
// translation unit, or of a curve behind a call of its own. Nothing is
// tailored to the inputs: they are made at run time, and the overshoot
// passes through a volatile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CRuntime.h"
#include "CurveLibrary.h"
#include "ExpressionTable.h"
#include "GlmCurves.h"
#include "Host.h"
#include "LeastRoutines.h"
#include "LoadedModule.h"
#include "PowForms.h"

// In CallCost.cpp.
float PassThrough(float t);
extern float (*volatile pass_through_pointer)(float);

namespace {

// Enough distinct times that the branch predictor cannot learn their order:
// with 4,096 a branchy curve reads several times faster than it is.
constexpr std::size_t kInputCount = 65536;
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

// A curve of the library, compiled in place at unit scale as the routines
// compile it, behind a call of its own: the curve called directly. noipa
// keeps the call a real one, to a callee that the caller knows nothing of.
template <auto Curve>
[[gnu::noipa]] float CalledAtUnitScale(float t, float s) {
  return CurveLibrary::AtUnitScale(Curve, t, s);
}

// A curve called directly, a pow form or the empty function, evaluated as
// the expressions evaluate their curves.
template <auto Curve>
void Evaluations(benchmark::State& state, const float* t) {
  const float s = Opaque(kOvershoot);
  Time(state, [&](std::size_t i) { return CurveLibrary::AtUnitScale(Curve, t[i], s); });
}

void GlmCounterpart(benchmark::State& state, const Glm::Counterpart* counterpart) {
  const float* const t = inputs.time;
  if (counterpart->overshoot) {
    const Glm::OvershootFunction function = Opaque(counterpart->overshoot);
    const float s = Opaque(kOvershoot);
    Time(state, [&](std::size_t i) { return function(t[i], s); });
  } else {
    const Glm::Function function = Opaque(counterpart->function);
    Time(state, [&](std::size_t i) { return function(t[i]); });
  }
}

// The library functions are the curves' own, bound as CRuntime.h binds them
// (on Windows msvcrt.dll's, through its import slots), and inlined here as
// they are into the curves, so that the loop makes the very same call.
template <double (*Call)(double)>
void Library(benchmark::State& state, const std::vector<double>& arguments) {
  const double* const a = arguments.data();
  Time(state, [&](std::size_t i) { return Call(a[i]); });
}

double PowerOfTwo(double g) { return CurveLibrary::CRuntime::Pow(2.0, g); }

// The argument a curve hands to the library at each of the times: an angle
// or an exponent formed in single, as the curves form it (widened for the
// call).
std::vector<float> Arguments(float (*argument)(float)) {
  std::vector<float> arguments(kInputCount);
  for (std::size_t i = 0; i < kInputCount; ++i) arguments[i] = argument(inputs.time[i]);
  return arguments;
}

void PointerCall(benchmark::State& state) {
  const float* const t = inputs.time;
  const CurveLibrary::UnitCurve pass_through = pass_through_pointer;
  Time(state, [&](std::size_t i) { return pass_through(t[i]); });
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

// The routine handed the bits of parameters[i] as its first parameter at the
// i-th evaluation, and the overshoot as its second.
void RoutineOn(benchmark::State& state, ExpressionRoutine routine, const std::uint32_t* parameters) {
  const std::uint32_t* const t = parameters;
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

void Routine(benchmark::State& state, ExpressionRoutine routine) { RoutineOn(state, routine, inputs.time_bits); }

void LeastLibraryRoutine(benchmark::State& state, ExpressionRoutine routine, const std::vector<std::uint32_t>& arguments) {
  RoutineOn(state, routine, arguments.data());
}

// A cycle: a chain of 16 dependent additions a step, each waiting for the one
// before, across the steps too; the register's own doubling, which no
// processor folds away as it can an addition of a constant.
constexpr std::size_t kChain = 16;
void Cycle(benchmark::State& state) {
  std::uint32_t x = 1;
  for (auto _ : state)
    for (std::size_t i = 0; i < kInputCount; ++i)
      __asm__(
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\t"
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\t"
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\t"
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0"
          : "+r"(x));
  benchmark::DoNotOptimize(x);
  state.counters["per_eval"] = benchmark::Counter(
      kInputCount * kChain, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The figures compare like with like only if the module answers with the
// very curves linked here (a stale module would not).
bool ModuleAnswersWithTheseCurves(ExpressionHost& host) {
  const std::uint32_t s = std::bit_cast<std::uint32_t>(kOvershoot);
  for (std::size_t i = 0; i < kInputCount; ++i) {
#define GRADIX_EXPRESSION(position, curve, shape, ...)                                      \
  if (host.Evaluate(position, inputs.time_bits[i], s).bits !=                          \
      std::bit_cast<std::uint32_t>(CurveLibrary::AtUnitScale(&CurveLibrary::curve, inputs.time[i], kOvershoot))) { \
    std::fprintf(stderr, "the module's " #curve " differs from the library's at %a\n", \
                 static_cast<double>(inputs.time[i]));                                 \
    return false;                                                                      \
  }
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
  }
  return true;
}

void NotACurveOfTheList();

consteval std::string_view CurveOfTheList(std::string_view curve) {
  if (std::ranges::find(kExpressions, curve, &Expression::curve) == kExpressions.end()) NotACurveOfTheList();
  return curve;
}

double Least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Wall-clock time: under Wine the processor time a thread has used advances
// in steps of 10 ms, as long as a whole repetition.
template <class... Arguments>
void Register(const std::string& name, Arguments&&... arguments) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Arguments>(arguments)...)
      ->UseRealTime()
      ->ComputeStatistics("min", Least);
}

// Each library curve's call alone, on the arguments the times give it, and
// the least routine that makes that call, handed the same arguments.
void RegisterLibraryCalls() {
  using namespace CurveLibrary::CRuntime;
  constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
  constexpr float kPi = std::numbers::pi_v<float>;
  const struct {
    std::string_view curve;
    void (*library)(benchmark::State&, const std::vector<double>&);
    ExpressionRoutine least;
    float (*argument)(float);
  } calls[] = {
      {CurveOfTheList("InSine"), Library<Cos>, least_routines.cos, [](float t) { return t * kHalfPi; }},
      {CurveOfTheList("OutSine"), Library<Sin>, least_routines.sin, [](float t) { return t * kHalfPi; }},
      {CurveOfTheList("InOutSine"), Library<Cos>, least_routines.cos, [](float t) { return t * kPi; }},
      {CurveOfTheList("InExp"), Library<PowerOfTwo>, least_routines.power_of_two, [](float t) { return (t - 1.0f) * 10.0f; }},
      {CurveOfTheList("OutExp"), Library<PowerOfTwo>, least_routines.power_of_two, [](float t) { return t * -10.0f; }},
      {CurveOfTheList("InOutExp"), Library<PowerOfTwo>, least_routines.power_of_two,
       [](float t) { return t < 0.5f ? t * 20.0f - 10.0f : 10.0f - t * 20.0f; }},
  };
  for (const auto& c : calls) {
    const std::vector<float> arguments = Arguments(c.argument);
    std::vector<double> widened(arguments.begin(), arguments.end());
    std::vector<std::uint32_t> bits(arguments.size());
    std::ranges::transform(arguments, bits.begin(), [](float a) { return std::bit_cast<std::uint32_t>(a); });
    const std::string curve(c.curve);
    Register("library/" + curve, c.library, std::move(widened));
    Register("least-library/" + curve, LeastLibraryRoutine, c.least, std::move(bits));
  }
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

  for (const Expression& e : kExpressions) {
    const std::string curve(e.curve);
    Register("routine/" + curve, Routine, declaration.record.Expressions[e.position]);
    if (const Glm::Counterpart* counterpart = Glm::CounterpartOf(e.curve)) Register("glm/" + curve, GlmCounterpart, counterpart);
  }
#define GRADIX_EXPRESSION(position, curve, shape, ...) \
  Register("direct/" #curve, Evaluations<CalledAtUnitScale<CurveLibrary::curve>>, inputs.time);
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
  RegisterLibraryCalls();
#define GRADIX_POWER_CURVE(curve)                                                                      \
  Register("pow/" #curve, Evaluations<PowForm::curve>, inputs.time);                                   \
  Register("upper/" #curve, Evaluations<CalledAtUnitScale<CurveLibrary::curve>>, inputs.upper_time); \
  Register("pow-upper/" #curve, Evaluations<PowForm::curve>, inputs.upper_time);
  GRADIX_POWER_CURVE(InOutQuad)
  GRADIX_POWER_CURVE(InOutCubic)
  GRADIX_POWER_CURVE(InOutQuart)
  GRADIX_POWER_CURVE(InOutQuint)
#undef GRADIX_POWER_CURVE
  Register("floor/least-routine", Routine, least_routines.one_fetch);
  Register("floor/least-two-fetch-routine", Routine, least_routines.two_fetches);
  Register("floor/cycle", Cycle);
  Register("floor/call", Evaluations<PassThrough>, inputs.time);
  Register("floor/pointer-call", PointerCall);

#if defined(_WIN32)
  benchmark::AddCustomContext("gradix_build", "windows");
#else
  benchmark::AddCustomContext("gradix_build", "native");
#endif
  benchmark::AddCustomContext("inputs", std::to_string(kInputCount) + " times in [0, 1] and in [0.5, 1] from " +
                                            "std::mt19937(" + std::to_string(kSeed) + "), overshoot 1.70158");
  benchmark::AddCustomContext("module", module->Path());
  // The curves measured from the least routine of two fetches.
  std::string two_fetch_curves;
  for (const Expression& e : kExpressions)
    if (e.shape == Shape::Overshoot) two_fetch_curves += (two_fetch_curves.empty() ? "" : ",") + std::string(e.curve);
  benchmark::AddCustomContext("two_fetch_curves", two_fetch_curves);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
