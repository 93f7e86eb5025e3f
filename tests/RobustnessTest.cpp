// The module under conditions a real host creates: any flag word, many
// threads, a caller's unusual floating-point environment, NaN payloads, and
// a thousand loads and unloads in one process.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Bits.h"
#include "ExpressionTable.h"
#include "FloatingPointState.h"
#include "Host.h"
#include "ModuleFixture.h"

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <dirent.h>
#include <malloc.h>
#endif

namespace {

using testing_bits::Show;

// A host context that hands over the time and overshoot the test sets, and
// a run object whose flag word the test chooses and nothing resets.
struct FixedHost {
  explicit FixedHost(std::uint32_t overshoot) {
    context.FetchFirstParameter = &First;
    context.FetchNextParameter = &Next;
    values[1] = overshoot;
    object.Host = &context;
  }
  static std::uint32_t GRADIX_CALL First(RunObject* o, std::int32_t, ParameterToken) {
    return reinterpret_cast<FixedHost*>(o->Host)->values[0];
  }
  static std::uint32_t GRADIX_CALL Next(RunObject* o, std::int32_t, ParameterToken) {
    return reinterpret_cast<FixedHost*>(o->Host)->values[1];
  }

  HostContext context{};  // first, so the run object's context pointer leads back here
  std::uint32_t values[2] = {};
  RunObject object{};
};

// A spread of time patterns across the whole 32-bit range, with the special
// values among them.
std::vector<std::uint32_t> SpreadOfTimes() {
  std::vector<std::uint32_t> times = {0x00000000, 0x80000000, 0x00000001, 0x3f000000, 0x3f800000,
                                      0x7f800000, 0xff800000, 0x7fc00000, 0x7f7fffff, 0xbf800000};
  for (std::uint32_t i = 0; i < 4096; ++i) times.push_back(i * 0x00100001u + 0x3c000000u * (i & 1));
  return times;
}

constexpr std::uint32_t kOvershoot = 0x3fd9cc44;  // 1.70158

// The ObjectFlags bit that marks a result as a single's bits, as the host
// interface fixes it.
constexpr std::uint16_t kResultIsFloatFlag = 0x4000;

class Robustness : public ModuleFixture {};

// Whatever flag word the run object holds, the routine sets 0x4000 and keeps
// every other bit.
TEST_F(Robustness, EveryStartingFlagWord) {
  FixedHost host(kOvershoot);
  host.values[0] = 0x3f000000;
  RunObject& object = host.object;
  for (const Expression& e : kExpressions) {
    int wrong = 0;
    for (std::uint32_t start = 0; start <= 0xffff; ++start) {
      object.ObjectFlags = static_cast<std::uint16_t>(start);
      routines_[e.position](&object, 0);
      if (object.ObjectFlags != (start | kResultIsFloatFlag)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << e.title << " changed other flag bits";
  }
}

// Eight threads evaluating every position at once give the bits one thread
// gives: the routines keep nothing between calls.
TEST_F(Robustness, ThreadsAgreeWithOneThread) {
  const std::vector<std::uint32_t> times = SpreadOfTimes();
  auto evaluate_all = [&](std::vector<std::uint32_t>& out) {
    ExpressionHost host(routines_);
    out.clear();
    for (const Expression& e : kExpressions)
      for (std::uint32_t t : times) out.push_back(host.Evaluate(e.position, t, kOvershoot).bits);
  };
  std::vector<std::uint32_t> reference;
  evaluate_all(reference);

  constexpr int kThreads = 8;
  std::array<std::vector<std::uint32_t>, kThreads> results;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] {
    for (int round = 0; round < 4; ++round) {
      evaluate_all(results[i]);
      if (results[i] != reference) return;
    }
  });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_TRUE(results[i] == reference) << "thread " << i;
}

// The module computes in the caller's floating-point environment and never
// changes it, whatever the caller set: rounding direction, flush to zero,
// x87 precision.
TEST_F(Robustness, LeavesTheCallersFloatingPointState) {
  const FloatingPointState original = ReadFloatingPointState();
  const FloatingPointState states[] = {
      {0x1f80, 0x027f},  // the defaults of a Windows process
      {0x7f80, 0x037f},  // round toward zero; x87 at 64-bit precision
      {0x5f80, 0x007f},  // round up; x87 at 24-bit precision, as some graphics hosts set it
      {0x9fc0, 0x0e7f},  // flush to zero and denormals are zero; x87 rounding toward zero
  };
  const std::vector<std::uint32_t> times = {0x00000000, 0x3e800000, 0x3f000000, 0x3f400000, 0x3dcccccd,
                                            0xbf000000, 0x00000001, 0x7f800000, 0x7fc00000};
  FixedHost host(kOvershoot);
  RunObject& object = host.object;
  for (const FloatingPointState& state : states) {
    int changed = 0;
    for (const Expression& e : kExpressions) {
      for (std::uint32_t t : times) {
        host.values[0] = t;
        WriteFloatingPointState(state);
        routines_[e.position](&object, 0);
        const FloatingPointState after = ReadFloatingPointState();
        WriteFloatingPointState(original);
        if (!(after == state)) ++changed;
      }
    }
    EXPECT_EQ(changed, 0) << "under MXCSR " << std::hex << state.mxcsr << ", x87 " << state.x87_control;
  }

  // The caller's environment is the one computed in: with denormals read as
  // zero, Linear gives +0 for the smallest subnormal instead of returning it.
  host.values[0] = 0x00000001;
  WriteFloatingPointState(states[3]);
  const std::uint32_t flushed = routines_[26](&object, 0);
  WriteFloatingPointState(original);
  EXPECT_EQ(Show(flushed), Show(0x00000000));
  EXPECT_EQ(Show(routines_[26](&object, 0)), Show(0x00000001));
}

// A quiet NaN time keeps its payload through every curve that carries it by
// arithmetic, and through the overshoot of the Back curves.
TEST_F(Robustness, NaNPayloads) {
  ExpressionHost host(routines_);
  for (std::uint32_t nan : {0x7fc12345u, 0xffc54321u}) {
    for (const Expression& e : kExpressions) {
      EXPECT_EQ(Show(host.Evaluate(e.position, nan, kOvershoot).bits), Show(nan)) << e.title << " time " << Show(nan);
      if (e.shape == Shape::Overshoot)
        EXPECT_EQ(Show(host.Evaluate(e.position, 0x3f000000, nan).bits), Show(nan)) << e.title << " overshoot " << Show(nan);
    }
  }
}

// What the process holds. Natively: its open descriptors and the heap's
// bytes in use. On Windows: its committed private memory (PagefileUsage),
// the one figure of the process's memory that Wine reports; under Wine
// PrivateUsage and GetProcessHandleCount read 0 whatever the process holds,
// so handles are counted only natively.
struct Holdings {
  long handles;
  long bytes;
};

Holdings ReadHoldings() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS memory{};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  return {0, static_cast<long>(memory.PagefileUsage)};
#else
  long descriptors = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++descriptors;
    closedir(dir);
  }
  return {descriptors, static_cast<long>(mallinfo2().uordblks)};
#endif
}

#if defined(_WIN32)
// The measure counts whole pages: a leak of a page a cycle shows, and what
// the process's own heap and Wine settle to stays under a quarter of it.
constexpr std::size_t kControlLeak = 4096;
#else
// The heap counts bytes: a leak of 64 bytes a cycle shows.
constexpr std::size_t kControlLeak = 64;
#endif
constexpr int kCycles = 1000;
constexpr long kAllowedGrowth = kCycles * static_cast<long>(kControlLeak) / 4;

// Loads, asks and unloads the module, as a host that is done with it does,
// and leaks leak bytes on purpose (written, so that they are committed).
void Cycle(const std::string& path, std::size_t leak, std::vector<void*>& leaked) {
  std::string error;
  std::unique_ptr<LoadedModule> module = LoadedModule::Open(path, error);
  ASSERT_NE(module, nullptr) << error;
  ModuleDeclaration declaration;
  ASSERT_TRUE(ReadDeclaration(*module, declaration, error)) << error;
  ASSERT_EQ(declaration.infos[0], 0x300u);
  ExpressionHost host(declaration.record.Expressions);
  ASSERT_EQ(Show(host.Evaluate(23, 0x3f000000).bits), Show(0x3f440000));
  if (leak) {
    // Kept in a list the test frees only at its end: lost to the measure
    // all the same, and no false report from a leak checker.
    leaked.push_back(std::malloc(leak));
    std::memset(leaked.back(), 0x5a, leak);
  }
}

// What the process holds after a thousand cycles, less what it held before.
Holdings GrowthOverCycles(std::size_t leak, std::vector<void*>& leaked) {
  const std::string path = ModuleBesideThisProgram();
  for (int i = 0; i < 10; ++i) Cycle(path, 0, leaked);  // settle the loader's own caches
  const Holdings before = ReadHoldings();
  for (int i = 0; i < kCycles && !testing::Test::HasFatalFailure(); ++i) Cycle(path, leak, leaked);
  const Holdings after = ReadHoldings();
  return {after.handles - before.handles, after.bytes - before.bytes};
}

// Loads, asks and unloads the module a thousand times in one process: what
// the process holds afterwards is what it held before. The same thousand
// cycles with a small leak of their own show that the measure sees a leak of
// that size.
TEST(LoadUnload, AThousandTimesWithoutLeaking) {
  std::vector<void*> leaked;
  leaked.reserve(kCycles);
  const Holdings growth = GrowthOverCycles(0, leaked);
  if (HasFatalFailure()) return;
  const Holdings control = GrowthOverCycles(kControlLeak, leaked);
  for (void* p : leaked) std::free(p);
  if (HasFatalFailure()) return;

  EXPECT_EQ(growth.handles, 0);
  EXPECT_LT(growth.bytes, kAllowedGrowth) << "after " << kCycles << " cycles";
  EXPECT_GE(control.bytes, kAllowedGrowth)
      << "a leak of " << kControlLeak << " bytes a cycle went unseen: the measure cannot fail";
  std::printf("growth over %d cycles: %ld bytes; with a leak of %zu bytes a cycle: %ld\n", kCycles, growth.bytes,
              kControlLeak, control.bytes);
}

}  // namespace
