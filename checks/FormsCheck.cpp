// Exhaustive proof that a curve's new form gives the bits of the form it
// replaces, on both builds.
//
// For each curve whose form changed, the curve as curves/ defines it now (the
// candidate) and the form it had before (the reference, PreviousForms.h,
// copied as it stood) are evaluated side by side in this one process, the
// way the expression routines evaluate them: scaled curves at duration 1, end 1 and
// start 0, each behind a call of its own. One-parameter curves take all 2^32
// time patterns; the Back curves take the (time, overshoot) pairs of a full
// gradix verify run (VerifyInputs.h), 2^28 seeded pairs and the special ones.
// At every input the result bits and the C library's errno after the call
// must be the same: errno is cleared before each evaluation, so a curve that
// records a domain error where the other does not is caught.
//
//   forms_check [THREADS]      all cores by default
//
// Prints, per curve, the inputs and the disagreements (the first few
// listed), and exits 1 on any disagreement. The Windows build runs under
// Wine, with the x87 control word of a Windows process, calling msvcrt.dll's
// functions as the module does.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CurveLibrary.h"
#include "PreviousForms.h"
#include "Progress.h"
#include "VerifyInputs.h"


namespace {

// A curve at unit scale behind a call of its own, as a routine evaluates it,
// with the errno it leaves.
struct Outcome {
  std::uint32_t bits;
  int error;
};

template <auto Curve>
[[gnu::noipa]] Outcome Evaluate(std::uint32_t t, std::uint32_t s) {
  errno = 0;
  const float r = CurveLibrary::AtUnitScale(Curve, std::bit_cast<float>(t), std::bit_cast<float>(s));
  return {std::bit_cast<std::uint32_t>(r), errno};
}

struct Form {
  const char* name;
  bool overshoot;
  Outcome (*candidate)(std::uint32_t, std::uint32_t);
  Outcome (*reference)(std::uint32_t, std::uint32_t);
};

#define GRADIX_FORM(curve, overshoot) \
  {#curve, overshoot, Evaluate<&CurveLibrary::curve>, Evaluate<&PreviousForms::curve>}
constexpr Form kForms[] = {
    GRADIX_FORM(InOutQuad, false),  GRADIX_FORM(InOutCubic, false), GRADIX_FORM(InOutQuart, false),
    GRADIX_FORM(InOutCirc, false),  GRADIX_FORM(InOutBack, true),   GRADIX_FORM(OutBounce, false),
    GRADIX_FORM(InBounce, false),   GRADIX_FORM(InOutBounce, false),
};
#undef GRADIX_FORM
constexpr std::size_t kFormCount = std::size(kForms);
constexpr std::size_t kListed = 8;  // disagreements listed a curve

struct Tally {
  std::atomic<std::uint64_t> inputs{0};
  std::atomic<std::uint64_t> disagreements{0};
  std::mutex listed_lock;
  std::vector<std::string> listed;
};

// One block of a curve's inputs: the 65,536 times b << 16 .. (b << 16) +
// 65535, or the seeded pairs of block b of a full verify run.
std::uint64_t CheckBlock(const Form& form, std::uint32_t block, std::vector<Input>& inputs, Tally& tally) {
  if (form.overshoot) {
    BlockInputs(Mode::kFull, Shape::Overshoot, block, inputs);
  } else {
    inputs.resize(kTimesPerBlock);
    for (std::uint32_t low = 0; low < kTimesPerBlock; ++low) inputs[low] = {block << 16 | low, 0};
  }
  std::uint64_t disagreements = 0;
  for (const Input& input : inputs) {
    const Outcome c = form.candidate(input.time, input.overshoot);
    const Outcome r = form.reference(input.time, input.overshoot);
    if (c.bits == r.bits && c.error == r.error) [[likely]]
      continue;
    ++disagreements;
    std::lock_guard<std::mutex> lock(tally.listed_lock);
    if (tally.listed.size() < kListed) {
      char line[160];
      std::snprintf(line, sizeof line, "  time %08" PRIx32 " overshoot %08" PRIx32 ": %08" PRIx32 " errno %d, was %08" PRIx32 " errno %d",
                    input.time, input.overshoot, c.bits, c.error, r.bits, r.error);
      tally.listed.push_back(line);
    }
  }
  tally.inputs.fetch_add(inputs.size(), std::memory_order_relaxed);
  tally.disagreements.fetch_add(disagreements, std::memory_order_relaxed);
  return inputs.size();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (argc > 2 || (argc == 2 && (threads = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10))) == 0)) {
    std::fprintf(stderr, "usage: forms_check [THREADS]\n");
    return 2;
  }
  std::uint64_t total = 0;
  for (const Form& form : kForms) total += form.overshoot ? InputCount(Mode::kFull, Shape::Overshoot) : std::uint64_t{1} << 32;
  std::fprintf(stderr, "forms_check: %zu curves, %" PRIu64 " inputs, each through the new form and the old, on %u threads\n",
               kFormCount, total, threads);

  std::vector<Tally> tallies(kFormCount);
  const std::uint64_t items = std::uint64_t{kFormCount} * kBlocks;
  std::atomic<std::uint64_t> next{0}, done{0};
  Progress progress(total, "inputs");
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      std::vector<Input> inputs;
      for (std::uint64_t item; (item = next.fetch_add(1)) < items;) {
        const std::size_t form = item / kBlocks;
        const auto block = static_cast<std::uint32_t>(item % kBlocks);
        done.fetch_add(CheckBlock(kForms[form], block, inputs, tallies[form]), std::memory_order_relaxed);
      }
    });
  progress.Follow(done);
  for (std::thread& t : pool) t.join();

  std::uint64_t disagreements = 0;
  for (std::size_t i = 0; i < kFormCount; ++i) {
    const Tally& tally = tallies[i];
    std::printf("%-12s %12" PRIu64 " inputs  %" PRIu64 " disagree\n", kForms[i].name, tally.inputs.load(),
                tally.disagreements.load());
    for (const std::string& line : tally.listed) std::printf("%s\n", line.c_str());
    disagreements += tally.disagreements;
  }
  std::printf("%s: %" PRIu64 " of %" PRIu64 " inputs disagree\n",
#if defined(_WIN32)
              "i686",
#else
              "x86-64",
#endif
              disagreements, total);
  return disagreements == 0 ? 0 : 1;
}
