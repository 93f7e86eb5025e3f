// Exhaustive check of the integer powers in curves/Powers.h.
//
// For every one of the 2^32 single bit patterns x and every exponent n = 2..5
// it compares Square, Cube, Fourth and Fifth of the widened x with the
// correctly rounded x^n computed in integers: x = m*2^k with a 24-bit m, so
// m^n < 2^120 is exact in an unsigned __int128 and is rounded to 53 bits,
// to nearest, ties to even. It also counts where glibc's pow(x, n) and the
// plain product (x*x)*(x*x)*x differ from that value. MPFR (pow_ui at 53 bits)
// judges every input where glibc and the integers disagree, every exact tie
// and a sample of the others, as a second, independent reference.
//
// Prints per exponent the disagreement counts (those of the exact forms must
// be 0), a few inputs where glibc is wrong, for x^5 the exact ties and the
// nearest non-ties, and the time taken. Exits 1 on any disagreement of the
// exact forms or of MPFR with the integer reference.
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Powers.h"
#include "Progress.h"

namespace {

using std::uint32_t;
using std::uint64_t;
using u128 = unsigned __int128;

constexpr int kExponents = 4;  // n = 2, 3, 4, 5 at index n - 2
constexpr uint64_t kPatterns = uint64_t{1} << 32;
constexpr uint64_t kFiniteNonzero = kPatterns - (uint64_t{1} << 24) - 2;  // less infinities, NaNs, zeros
constexpr uint64_t kChunk = uint64_t{1} << 20;
constexpr uint64_t kMpfrSampleStride = 4099;  // every 4099th pattern also goes to MPFR
constexpr std::size_t kExamples = 6;

// The correctly rounded x^n for a single's bits, as double bits, and how far
// m^n lies from the nearest halfway point of its rounding (for x^5 cases).
struct Reference {
  uint64_t bits;
  bool tie;          // m^n lies exactly halfway between two doubles
  double closeness;  // |m^n - halfway| / halfway-unit when inexact, else 1
};

Reference CorrectlyRounded(uint32_t f, int n) {
  const uint64_t sign = (n % 2 == 1) ? uint64_t{f >> 31} << 63 : 0;
  const uint32_t biased = (f >> 23) & 0xff;
  const uint32_t fraction = f & 0x7fffff;
  if (biased == 0xff && fraction != 0)  // the NaN, quieted, widened, sign kept
    return {uint64_t{f >> 31} << 63 | uint64_t{0x7ff8} << 48 | uint64_t{fraction} << 29, false, 1};
  if (biased == 0xff) return {sign | uint64_t{0x7ff} << 52, false, 1};
  if (biased == 0 && fraction == 0) return {sign, false, 1};

  const uint64_t m = biased != 0 ? (fraction | 0x800000) : fraction;
  const int k = biased != 0 ? int(biased) - 150 : -149;
  u128 v = 1;
  for (int i = 0; i < n; ++i) v *= m;
  const int length = 128 - (uint64_t(v >> 64) != 0 ? std::countl_zero(uint64_t(v >> 64))
                                                    : 64 + std::countl_zero(uint64_t(v)));
  int exponent = length - 1 + n * k;
  uint64_t q;
  bool tie = false;
  double closeness = 1;
  if (length <= 53) {
    q = uint64_t(v) << (53 - length);
  } else {
    const int shift = length - 53;
    q = uint64_t(v >> shift);
    const u128 rest = v & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    tie = rest == half;
    if (!tie && rest != 0) closeness = double(rest > half ? rest - half : half - rest) / double(half);
    if (rest > half || (tie && (q & 1))) ++q;
    if (q == uint64_t{1} << 53) {
      q >>= 1;
      ++exponent;
    }
  }
  if (exponent + 1023 < 1 || exponent + 1023 > 2046) {
    std::fprintf(stderr, "x^%d of %08x leaves the normal doubles\n", n, f);
    std::abort();
  }
  return {sign | uint64_t(exponent + 1023) << 52 | (q & ((uint64_t{1} << 52) - 1)), tie, closeness};
}

double Exact(int n, double x) {
  using namespace CurveLibrary::Powers;
  switch (n) {
    case 2: return Square(x);
    case 3: return Cube(x);
    case 4: return Fourth(x);
    default: return Fifth(x);
  }
}

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

struct Example {
  uint32_t input;
  uint64_t expected;
  uint64_t got;
  double closeness;
};

struct Counts {
  uint64_t exact_wrong = 0;     // Square..Fifth against the integers
  uint64_t pow_wrong = 0;       // glibc pow, finite inputs
  uint64_t pow_wrong_unit = 0;  // glibc pow, 0 <= x < 2
  uint64_t pow_wrong_grid = 0;  // glibc pow, x = i*2^-23 for i < 2^24
  uint64_t pow_wrong_special = 0;  // glibc pow at zeros, infinities, NaN
  uint64_t plain_wrong = 0;     // (x*x)*(x*x)*x for x^5
  uint64_t mpfr_checked = 0;
  uint64_t mpfr_wrong = 0;      // MPFR against the integers
  uint64_t ties = 0;
  std::vector<Example> exact_failures, pow_failures, tie_examples, near_ties;
};

// Keeps the kExamples first examples in the order given, whichever thread
// finds them, so that the output does not depend on the scheduling.
template <typename Before>
void Keep(std::vector<Example>& list, const Example& e, Before before) {
  list.insert(std::upper_bound(list.begin(), list.end(), e, before), e);
  if (list.size() > kExamples) list.pop_back();
}
bool Smaller(const Example& a, const Example& b) { return a.input < b.input; }
bool Nearer(const Example& a, const Example& b) { return a.closeness < b.closeness; }

void Sweep(uint64_t first, uint64_t end, Counts (&counts)[kExponents], mpfr_t m) {
  for (uint64_t i = first; i < end; ++i) {
    const uint32_t f = uint32_t(i);
    const double x = std::bit_cast<float>(f);
    const bool finite_nonzero = (f & 0x7f800000) != 0x7f800000 && (f & 0x7fffffff) != 0;
    for (int n = 2; n <= 5; ++n) {
      Counts& c = counts[n - 2];
      const Reference want = CorrectlyRounded(f, n);
      const uint64_t got = Bits(Exact(n, x));
      if (got != want.bits) {
        ++c.exact_wrong;
        Keep(c.exact_failures, {f, want.bits, got, 1}, Smaller);
      }
      // Through a volatile, since GCC turns pow(x, 2.0) into x*x once it sees the 2.
      const volatile double exponent = n;
      const uint64_t libm = Bits(std::pow(x, exponent));
      const bool libm_wrong = libm != want.bits;
      if (libm_wrong) {
        if (finite_nonzero) {
          ++c.pow_wrong;
          if (x < 2.0 && x >= 0) ++c.pow_wrong_unit;
          if (x < 2.0 && x >= 0 && x * 0x1p23 == std::floor(x * 0x1p23)) ++c.pow_wrong_grid;
          if (x >= 0.5 && x < 2.0) Keep(c.pow_failures, {f, want.bits, libm, 1}, Smaller);
        } else {
          ++c.pow_wrong_special;
        }
      }
      if (n == 5 && Bits((x * x) * (x * x) * x) != want.bits) ++c.plain_wrong;
      if (want.tie) ++c.ties;
      // How near x^5 comes to a tie depends on m alone: [1, 2) holds each m once.
      if (n == 5 && x >= 1 && x < 2 && want.tie) Keep(c.tie_examples, {f, want.bits, got, 1}, Smaller);
      if (n == 5 && x >= 1 && x < 2 && want.closeness < 0x1p-16)
        Keep(c.near_ties, {f, want.bits, got, want.closeness}, Nearer);
      if (finite_nonzero && (libm_wrong || want.tie || i % kMpfrSampleStride == 0)) {
        mpfr_set_d(m, x, MPFR_RNDN);
        mpfr_pow_ui(m, m, unsigned(n), MPFR_RNDN);
        ++c.mpfr_checked;
        if (Bits(mpfr_get_d(m, MPFR_RNDN)) != want.bits) ++c.mpfr_wrong;
      }
    }
  }
}

void Merge(Counts& into, const Counts& from) {
  into.exact_wrong += from.exact_wrong;
  into.pow_wrong += from.pow_wrong;
  into.pow_wrong_unit += from.pow_wrong_unit;
  into.pow_wrong_grid += from.pow_wrong_grid;
  into.pow_wrong_special += from.pow_wrong_special;
  into.plain_wrong += from.plain_wrong;
  into.mpfr_checked += from.mpfr_checked;
  into.mpfr_wrong += from.mpfr_wrong;
  into.ties += from.ties;
  for (const Example& e : from.exact_failures) Keep(into.exact_failures, e, Smaller);
  for (const Example& e : from.pow_failures) Keep(into.pow_failures, e, Smaller);
  for (const Example& e : from.tie_examples) Keep(into.tie_examples, e, Smaller);
  for (const Example& e : from.near_ties) Keep(into.near_ties, e, Nearer);
}

void PrintExample(const char* what, int n, const Example& e) {
  std::printf("    %s x = %08x (%.9g): x^%d correctly rounded %016llx, got %016llx", what, e.input,
              double(std::bit_cast<float>(e.input)), n, (unsigned long long)e.expected,
              (unsigned long long)e.got);
  if (e.closeness < 1) std::printf(", %.3g half-ulps off a tie", e.closeness);
  std::printf("\n");
}

}  // namespace

int main() {
  mpfr_set_default_prec(53);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<uint64_t> next{0}, done{0};
  std::mutex merge;
  Counts total[kExponents];
  const auto start = std::chrono::steady_clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

  std::printf("x^2..x^5 over all %llu single patterns on %u threads\n", (unsigned long long)kPatterns, threads);
  std::fflush(stdout);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      Counts counts[kExponents];
      mpfr_t m;
      mpfr_init2(m, 53);
      for (uint64_t first; (first = next.fetch_add(kChunk)) < kPatterns;) {
        Sweep(first, first + kChunk, counts, m);
        done.fetch_add(kChunk);
      }
      mpfr_clear(m);
      const std::lock_guard<std::mutex> lock(merge);
      for (int n = 0; n < kExponents; ++n) Merge(total[n], counts[n]);
    });
  }

  Progress(kPatterns, "patterns").Follow(done);
  for (std::thread& t : pool) t.join();

  bool failed = false;
  for (int n = 2; n <= 5; ++n) {
    Counts& c = total[n - 2];
    std::printf("x^%d: %llu disagreements of the exact form\n", n, (unsigned long long)c.exact_wrong);
    std::printf("  glibc pow differs on %llu finite inputs (%.3f%%), on %llu of the 2^30 in [0, 2) and %llu of "
                "the 2^24 i*2^-23 there (%.3f%%), and on %llu zeros/infinities/NaNs\n",
                (unsigned long long)c.pow_wrong, 100.0 * double(c.pow_wrong) / double(kFiniteNonzero),
                (unsigned long long)c.pow_wrong_unit, (unsigned long long)c.pow_wrong_grid,
                100.0 * double(c.pow_wrong_grid) / 0x1p24, (unsigned long long)c.pow_wrong_special);
    std::printf("  MPFR agrees with the integers on %llu of %llu checked; %llu exact ties",
                (unsigned long long)(c.mpfr_checked - c.mpfr_wrong), (unsigned long long)c.mpfr_checked,
                (unsigned long long)c.ties);
    if (n == 5) std::printf("; the plain product (x*x)*(x*x)*x differs on %llu", (unsigned long long)c.plain_wrong);
    std::printf("\n");
    for (const Example& e : c.exact_failures) PrintExample("wrong:", n, e);
    for (const Example& e : c.pow_failures) PrintExample("glibc pow wrong:", n, e);
    for (const Example& e : c.tie_examples) PrintExample("tie:", n, e);
    for (const Example& e : c.near_ties) PrintExample("near tie:", n, e);
    failed = failed || c.exact_wrong != 0 || c.mpfr_wrong != 0;
  }
  std::printf("%s in %.1f s\n", failed ? "FAILED" : "all exact forms correctly rounded", seconds());
  return failed ? 1 : 0;
}
