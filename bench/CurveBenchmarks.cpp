// Nanoseconds per evaluation, in one run, on four patterns of seeded times:
//   random      2^18 times in [0, 1] in random order, more than a branch
//               predictor can learn;
//   sweep       the frames of an animation: 64 objects, each at its own
//               phase, each advancing by 1/120 a frame, all 64 evaluated a
//               frame, 1,024 frames;
//   serialized  the random times, each evaluation's input waiting for the
//               result before it (the result's bits, masked to nothing by a
//               mask the compiler cannot see, ORed into the next time): the
//               latency of a host that uses each result at once;
//   host-like   the sweep, with a host's own code between two evaluations
//               (bench/CallCost.cpp: 192 branches that go the same way every
//               time), which fills the predictor's history as a host does.
// Each name is pattern/kind/curve. The kinds measured in every pattern:
//   routine/<curve>   the module's routine for the curve, called through its
//                     pointer in the routine table of the module loaded
//                     beside this program, with the least of hosts;
//   direct/<curve>    the curve from the library, compiled as the routines
//                     compile it (scaled curves at duration 1, end 1,
//                     start 0) and called directly;
//   previous/<curve>  the same of the form a curve had before its current
//                     one (checks/PreviousForms.h);
//   variant/<form>    the same of a form measured and not kept
//                     (bench/FormVariants.h);
//   glm/<curve>       the nearest of glm's easing functions, called through
//                     a pointer, for the curves that glm has one for;
//   floor/least-routine, floor/least-two-fetch-routine
//                     the least routines of the same interface (fetch the
//                     time, set the flag, return t * t; and the same with the
//                     overshoot fetched too), called as the module's
//                     routines are.
// And in the random pattern only:
//   library/<curve>   the C library call that the curve makes (cos, sin or
//                     pow(2, g)), alone, through the same binding as the
//                     module's and on the arguments these times give it;
//   least-library/<curve>
//                     the least routine that calls the curve's library
//                     function: fetch, flag, the call and its result's
//                     single, handed the very argument the curve forms at
//                     each time;
//   pow/<curve>       an InOut power curve raising its power with the C
//                     library's pow;
//   upper/<curve>, pow-upper/<curve>
//                     an InOut power curve and its pow form on times in
//                     [0.5, 1], where every evaluation raises the power;
//   floor/cycle       one cycle of the processor as it runs: one of a chain
//                     of dependent integer additions;
//   floor/call, floor/pointer-call
//                     a function that does nothing, called directly and
//                     through a pointer.
// Every iteration evaluates all the times of its pattern once; the counter
// per_eval is the time of one evaluation. Besides the usual statistics of
// the repetitions each benchmark reports their least, min: other work on a
// shared machine only ever adds time. bench/report.py turns the JSON output
// of both builds into tables.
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
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CRuntime.h"
#include "CurveLibrary.h"
#include "ExpressionTable.h"
#include "FormVariants.h"
#include "GlmCurves.h"
#include "Host.h"
#include "LeastRoutines.h"
#include "LoadedModule.h"
#include "PowForms.h"
#include "PreviousForms.h"

// In CallCost.cpp.
float PassThrough(float t);
extern float (*volatile pass_through_pointer)(float);
void HostWork();

namespace {

// Enough distinct random times that the branch predictor cannot learn their
// order: with 4,096 a branchy curve reads several times faster than it is.
constexpr std::size_t kRandomCount = std::size_t{1} << 18;
// The frames of the sweep: 64 objects, 1,024 frames.
constexpr std::size_t kObjects = 64;
constexpr std::size_t kFrames = 1024;
constexpr std::size_t kSweepCount = kObjects * kFrames;
constexpr double kFrameStep = 1.0 / 120;
constexpr std::uint32_t kSeed = 20261218;
// The customary overshoot of the Back curves.
constexpr float kOvershoot = 1.70158f;

enum class Pattern { kRandom, kSweep, kSerialized, kHostLike };
constexpr Pattern kPatterns[] = {Pattern::kRandom, Pattern::kSweep, Pattern::kSerialized, Pattern::kHostLike};

std::string NameOf(Pattern pattern) {
  switch (pattern) {
    case Pattern::kRandom: return "random";
    case Pattern::kSweep: return "sweep";
    case Pattern::kSerialized: return "serialized";
    case Pattern::kHostLike: return "host-like";
  }
  return "";
}

// Times in [0, 1], multiples of 2^-24 (both ends included), as floats and as
// the bits a host hands over; times in [0.5, 1], the same way; and the
// sweep's times, object after object within a frame.
struct Inputs {
  float time[kRandomCount];
  std::uint32_t time_bits[kRandomCount];
  float upper_time[kRandomCount];
  std::uint32_t sweep_bits[kSweepCount];
};
Inputs inputs;

void MakeInputs() {
  std::mt19937 generator(kSeed);
  // An integer of at most 2^24 converts exactly, and the scaling and the
  // addition of 0.5 are exact.
  for (std::size_t i = 0; i < kRandomCount; ++i) {
    inputs.time[i] = static_cast<float>(generator() % ((1u << 24) + 1)) * 0x1p-24f;
    inputs.time_bits[i] = std::bit_cast<std::uint32_t>(inputs.time[i]);
  }
  for (std::size_t i = 0; i < kRandomCount; ++i)
    inputs.upper_time[i] = static_cast<float>(generator() % ((1u << 23) + 1)) * 0x1p-24f + 0.5f;
  // Each object's time runs from its phase up to 1 and starts again at 0.
  double phase[kObjects];
  for (double& p : phase) p = static_cast<double>(generator() % (1u << 24)) * 0x1p-24;
  for (std::size_t frame = 0; frame < kFrames; ++frame)
    for (std::size_t object = 0; object < kObjects; ++object) {
      double t = phase[object] + static_cast<double>(frame) * kFrameStep;
      t -= static_cast<double>(static_cast<long long>(t));
      inputs.sweep_bits[frame * kObjects + object] = std::bit_cast<std::uint32_t>(static_cast<float>(t));
    }
}

template <class T>
T Opaque(T value) {
  volatile T hidden = value;
  return hidden;
}

// Evaluates evaluate(time bits) -> result bits at every time of the pattern,
// once an iteration.
template <class Evaluate>
void Time(benchmark::State& state, Pattern pattern, Evaluate evaluate) {
  const bool sweep = pattern == Pattern::kSweep || pattern == Pattern::kHostLike;
  const std::uint32_t* const t = sweep ? inputs.sweep_bits : inputs.time_bits;
  const std::size_t count = sweep ? kSweepCount : kRandomCount;
  switch (pattern) {
    case Pattern::kRandom:
    case Pattern::kSweep:
      for (auto _ : state)
        for (std::size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(evaluate(t[i]));
      break;
    case Pattern::kSerialized: {
      // carry is always 0, but the next time waits for it.
      const std::uint32_t nothing = Opaque(0u);
      std::uint32_t carry = 0;
      for (auto _ : state)
        for (std::size_t i = 0; i < count; ++i) carry = evaluate(t[i] | carry) & nothing;
      benchmark::DoNotOptimize(carry);
      break;
    }
    case Pattern::kHostLike:
      for (auto _ : state)
        for (std::size_t i = 0; i < count; ++i) {
          HostWork();
          benchmark::DoNotOptimize(evaluate(t[i]));
        }
      break;
  }
  state.counters["per_eval"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same over an array of arguments of the random pattern's length.
template <class Evaluate>
void TimeOn(benchmark::State& state, std::size_t count, Evaluate evaluate) {
  for (auto _ : state)
    for (std::size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(evaluate(i));
  state.counters["per_eval"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }
float Single(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// A curve of the library, compiled in place at unit scale as the routines
// compile it, behind a call of its own: the curve called directly. noipa
// keeps the call a real one, to a callee that the caller knows nothing of.
template <auto Curve>
[[gnu::noipa]] float CalledAtUnitScale(float t, float s) {
  return CurveLibrary::AtUnitScale(Curve, t, s);
}

// A curve called directly, a pow form or the empty function, evaluated as
// the expressions evaluate their curves, on a pattern's times.
template <auto Curve>
void Evaluations(benchmark::State& state, Pattern pattern) {
  const float s = Opaque(kOvershoot);
  Time(state, pattern, [&](std::uint32_t t) { return Bits(CurveLibrary::AtUnitScale(Curve, Single(t), s)); });
}

// The same on the times in [0.5, 1].
template <auto Curve>
void UpperEvaluations(benchmark::State& state) {
  const float s = Opaque(kOvershoot);
  const float* const t = inputs.upper_time;
  TimeOn(state, kRandomCount, [&](std::size_t i) { return CurveLibrary::AtUnitScale(Curve, t[i], s); });
}

void GlmCounterpart(benchmark::State& state, Pattern pattern, const Glm::Counterpart* counterpart) {
  if (counterpart->overshoot) {
    const Glm::OvershootFunction function = Opaque(counterpart->overshoot);
    const float s = Opaque(kOvershoot);
    Time(state, pattern, [&](std::uint32_t t) { return Bits(function(Single(t), s)); });
  } else {
    const Glm::Function function = Opaque(counterpart->function);
    Time(state, pattern, [&](std::uint32_t t) { return Bits(function(Single(t))); });
  }
}

// The library functions are the curves' own, bound as CRuntime.h binds them
// (on Windows msvcrt.dll's, through its import slots), and inlined here as
// they are into the curves, so that the loop makes the very same call.
template <double (*Call)(double)>
void Library(benchmark::State& state, const std::vector<double>& arguments) {
  const double* const a = arguments.data();
  TimeOn(state, arguments.size(), [&](std::size_t i) { return Call(a[i]); });
}

double PowerOfTwo(double g) { return CurveLibrary::CRuntime::Pow(2.0, g); }

// The argument a curve hands to the library at each of the times: an angle
// or an exponent formed in single, as the curves form it (widened for the
// call).
std::vector<float> Arguments(float (*argument)(float)) {
  std::vector<float> arguments(kRandomCount);
  for (std::size_t i = 0; i < kRandomCount; ++i) arguments[i] = argument(inputs.time[i]);
  return arguments;
}

void PointerCall(benchmark::State& state) {
  const float* const t = inputs.time;
  const CurveLibrary::UnitCurve pass_through = pass_through_pointer;
  TimeOn(state, kRandomCount, [&](std::size_t i) { return pass_through(t[i]); });
}

void Call(benchmark::State& state) {
  const float* const t = inputs.time;
  TimeOn(state, kRandomCount, [&](std::size_t i) { return PassThrough(t[i]); });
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

// The routine handed the bits of each time of a pattern as its first
// parameter, and the overshoot as its second.
void Routine(benchmark::State& state, Pattern pattern, ExpressionRoutine routine) {
  bare_host.context.FetchFirstParameter = BareFetchFirst;
  bare_host.context.FetchNextParameter = BareFetchNext;
  bare_host.parameters[1] = std::bit_cast<std::uint32_t>(kOvershoot);
  bare_host.object.Host = &bare_host.context;
  // The flags are cleared for every evaluation, as ExpressionHost does:
  // otherwise each OR would wait for the one before it through memory.
  Time(state, pattern, [&](std::uint32_t t) {
    bare_host.parameters[0] = t;
    bare_host.object.ObjectFlags = 0;
    return routine(&bare_host.object, 0);
  });
}

// A least library routine handed, at each time, the argument the curve forms.
void LeastLibraryRoutine(benchmark::State& state, ExpressionRoutine routine, const std::vector<std::uint32_t>& arguments) {
  bare_host.context.FetchFirstParameter = BareFetchFirst;
  bare_host.object.Host = &bare_host.context;
  const std::uint32_t* const a = arguments.data();
  TimeOn(state, arguments.size(), [&](std::size_t i) {
    bare_host.parameters[0] = a[i];
    bare_host.object.ObjectFlags = 0;
    return routine(&bare_host.object, 0);
  });
}

// A cycle: a chain of 16 dependent additions a step, each waiting for the one
// before, across the steps too; the register's own doubling, which no
// processor folds away as it can an addition of a constant.
constexpr std::size_t kChain = 16;
void Cycle(benchmark::State& state) {
  std::uint32_t x = 1;
  for (auto _ : state)
    for (std::size_t i = 0; i < kRandomCount; ++i)
      __asm__(
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\t"
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\t"
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\t"
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0"
          : "+r"(x));
  benchmark::DoNotOptimize(x);
  state.counters["per_eval"] = benchmark::Counter(
      static_cast<double>(kRandomCount * kChain), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The figures compare like with like only if the module answers with the
// very curves linked here (a stale module would not).
bool ModuleAnswersWithTheseCurves(ExpressionHost& host) {
  const std::uint32_t s = std::bit_cast<std::uint32_t>(kOvershoot);
  for (std::size_t i = 0; i < kRandomCount; ++i) {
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

// The forms a curve had before (checks/PreviousForms.h) and the forms
// measured and not kept (FormVariants.h), each evaluated as the curves are.
struct Form {
  std::string_view name;
  std::string_view curve;  // the curve it is a form of
  void (*evaluations)(benchmark::State&, Pattern);
  float (*at_unit_scale)(float t, float s);
};

template <auto Curve>
float AtUnitScaleOf(float t, float s) {
  return CurveLibrary::AtUnitScale(Curve, t, s);
}

#define GRADIX_FORM(name, form, curve) \
  {name, CurveOfTheList(#curve), Evaluations<CalledAtUnitScale<&form>>, AtUnitScaleOf<&form>}
const Form kPreviousForms[] = {
    GRADIX_FORM("InOutQuad", PreviousForms::InOutQuad, InOutQuad),
    GRADIX_FORM("InOutCubic", PreviousForms::InOutCubic, InOutCubic),
    GRADIX_FORM("InOutQuart", PreviousForms::InOutQuart, InOutQuart),
    GRADIX_FORM("InOutCirc", PreviousForms::InOutCirc, InOutCirc),
    GRADIX_FORM("InOutBack", PreviousForms::InOutBack, InOutBack),
    GRADIX_FORM("OutBounce", PreviousForms::OutBounce, OutBounce),
    GRADIX_FORM("InBounce", PreviousForms::InBounce, InBounce),
    GRADIX_FORM("InOutBounce", PreviousForms::InOutBounce, InOutBounce),
};
const Form kVariants[] = {
    GRADIX_FORM("InBounce-masks", FormVariant::InBounceMasks, InBounce),
    GRADIX_FORM("InBounce-float-tests", PreviousForms::InBounce, InBounce),
    GRADIX_FORM("OutBounce-float-tests", PreviousForms::OutBounce, OutBounce),
    GRADIX_FORM("InOutBounce-pick", FormVariant::InOutBouncePick, InOutBounce),
    GRADIX_FORM("InOutBounce-float-tests", FormVariant::InOutBounceFloatTests, InOutBounce),
    GRADIX_FORM("InOutBack-pick", FormVariant::InOutBackPick, InOutBack),
    GRADIX_FORM("InOutCirc-pick", FormVariant::InOutCircPick, InOutCirc),
};
#undef GRADIX_FORM

// The forms give the curves' bits, here as in checks/: otherwise their
// figures would not be of the same work.
bool FormsAreTheCurves(ExpressionHost& host) {
  const std::uint32_t s = std::bit_cast<std::uint32_t>(kOvershoot);
  for (const std::span<const Form> forms : {std::span<const Form>(kPreviousForms), std::span<const Form>(kVariants)})
    for (const Form& form : forms) {
      const int position = std::ranges::find(kExpressions, form.curve, &Expression::curve)->position;
      for (std::size_t i = 0; i < kRandomCount; ++i)
        if (host.Evaluate(position, inputs.time_bits[i], s).bits != Bits(form.at_unit_scale(inputs.time[i], kOvershoot))) {
          std::fprintf(stderr, "the form %s differs from the module's %s at %a\n", std::string(form.name).c_str(),
                       std::string(form.curve).c_str(), static_cast<double>(inputs.time[i]));
          return false;
        }
    }
  return true;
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
    Register("random/library/" + curve, c.library, std::move(widened));
    Register("random/least-library/" + curve, LeastLibraryRoutine, c.least, std::move(bits));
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

  if (!FormsAreTheCurves(host)) return 1;

  // The random pattern first: its kinds that no other pattern has.
  RegisterLibraryCalls();
#define GRADIX_POWER_CURVE(curve)                                                        \
  Register("random/pow/" #curve, Evaluations<PowForm::curve>, Pattern::kRandom);         \
  Register("random/upper/" #curve, UpperEvaluations<CalledAtUnitScale<CurveLibrary::curve>>); \
  Register("random/pow-upper/" #curve, UpperEvaluations<PowForm::curve>);
  GRADIX_POWER_CURVE(InOutQuad)
  GRADIX_POWER_CURVE(InOutCubic)
  GRADIX_POWER_CURVE(InOutQuart)
  GRADIX_POWER_CURVE(InOutQuint)
#undef GRADIX_POWER_CURVE
  Register("random/floor/cycle", Cycle);
  Register("random/floor/call", Call);
  Register("random/floor/pointer-call", PointerCall);

  for (const Pattern pattern : kPatterns) {
    const std::string p = NameOf(pattern) + "/";
    for (const Expression& e : kExpressions) {
      const std::string curve(e.curve);
      Register(p + "routine/" + curve, Routine, pattern, declaration.record.Expressions[e.position]);
      if (const Glm::Counterpart* counterpart = Glm::CounterpartOf(e.curve))
        Register(p + "glm/" + curve, GlmCounterpart, pattern, counterpart);
    }
#define GRADIX_EXPRESSION(position, curve, shape, ...) \
  Register(p + "direct/" #curve, Evaluations<CalledAtUnitScale<CurveLibrary::curve>>, pattern);
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
    for (const Form& form : kPreviousForms) Register(p + "previous/" + std::string(form.name), form.evaluations, pattern);
    for (const Form& form : kVariants) Register(p + "variant/" + std::string(form.name), form.evaluations, pattern);
    Register(p + "floor/least-routine", Routine, pattern, least_routines.one_fetch);
    Register(p + "floor/least-two-fetch-routine", Routine, pattern, least_routines.two_fetches);
  }

#if defined(_WIN32)
  benchmark::AddCustomContext("gradix_build", "windows");
#else
  benchmark::AddCustomContext("gradix_build", "native");
#endif
  benchmark::AddCustomContext("inputs", std::to_string(kRandomCount) + " times in [0, 1] and in [0.5, 1], and a sweep of " +
                                            std::to_string(kObjects) + " objects over " + std::to_string(kFrames) +
                                            " frames of 1/120, from std::mt19937(" + std::to_string(kSeed) +
                                            "), overshoot 1.70158");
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
