#include "VerifyInputs.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

constexpr std::uint32_t kSampleStride = 4096;
constexpr std::uint32_t kFullPairsPerBlock = 4096;
constexpr std::uint32_t kSampledPairsPerBlock = 16;
constexpr std::uint64_t kPairSeed = 0x9e3779b97f4a7c15u;
// The seeded pairs of a sampled run are numbered from here, so that they are
// none of those of a full run.
constexpr std::uint64_t kSampledPairsFirst = std::uint64_t{1} << 40;

// Times worth meeting in every run: zeros, subnormals, the end points and
// their neighbours, the near-equality windows, segment ends of the bounce,
// the largest finite values, the infinities and NaNs of both kinds.
constexpr std::uint32_t kSpecialTimes[] = {
    0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007fffff, 0x00800000, 0x33800000, 0xb3800000,
    0xb3800001, 0x33ffffff, 0x34000000, 0x34000001, 0xb4000000, 0xb4000001, 0x3effffff, 0x3f000000,
    0x3f000001, 0x3f7ffffe, 0x3f7fffff, 0x3f800000, 0x3f800001, 0xbf000000, 0xbf000001, 0xbf800000,
    0x3eba2e8b, 0x3eba2e8c, 0x3f3a2e8b, 0x3f3a2e8c, 0x3f68ba2e, 0x3f68ba2f, 0x3fc00000, 0x3fc00001,
    0x40000000, 0x40000001, 0x415ccccd, 0xc1600000, 0xc14ccccd, 0x7f7fffff, 0xff7fffff, 0x7f800000,
    0xff800000, 0x7fc00000, 0xffc00000, 0x7f800001, 0x7fc12345, 0xffbfffff,
};
constexpr std::uint32_t kSpecialOvershoots[] = {
    0x00000000, 0x80000000, 0x3dcccccd, 0x3e99999a, 0x3f800000, 0x3fc00000, 0x3fd9cc44, 0x40000000,
    0xbf800000, 0x7f27c2bd, 0x7f7fffff, 0x7f800000, 0xff800000, 0x7fc00000,
};

// The special times that a sampled run's stride does not already meet,
// sorted, each once: the only times a sampled block adds to its grid.
const std::vector<std::uint32_t>& OffGridTimes() {
  static const std::vector<std::uint32_t> times = [] {
    std::vector<std::uint32_t> off_grid;
    for (std::uint32_t t : kSpecialTimes)
      if (t % kSampleStride) off_grid.push_back(t);
    std::sort(off_grid.begin(), off_grid.end());
    off_grid.erase(std::unique(off_grid.begin(), off_grid.end()), off_grid.end());
    return off_grid;
  }();
  return times;
}

// The n-th seeded pair: half the times are any bit pattern at all, half lie
// in -0.5 to 1.5; a quarter of the overshoots are any pattern, the rest lie
// in 0 to 4.
Input SeededPair(std::uint64_t n) {
  const std::uint64_t r = Mix(kPairSeed + n * 0x9e3779b97f4a7c15u);
  const std::uint32_t a = static_cast<std::uint32_t>(r), b = static_cast<std::uint32_t>(r >> 32);
  Input input;
  input.time = (a & 1) ? a : std::bit_cast<std::uint32_t>(-0.5f + 2.0f * static_cast<float>(a >> 8) * 0x1p-24f);
  input.overshoot = (b & 3) == 0 ? b : std::bit_cast<std::uint32_t>(4.0f * static_cast<float>(b >> 8) * 0x1p-24f);
  return input;
}

std::uint32_t PairsPerBlock(Mode mode) { return mode == Mode::kFull ? kFullPairsPerBlock : kSampledPairsPerBlock; }

}  // namespace

const char* ModeName(Mode mode) { return mode == Mode::kFull ? "full" : "sampled"; }

void BlockInputs(Mode mode, Shape shape, std::uint32_t block, std::vector<Input>& inputs) {
  inputs.clear();
  if (shape == Shape::Overshoot) {
    const std::uint32_t count = PairsPerBlock(mode);
    const std::uint64_t first = std::uint64_t{block} * count + (mode == Mode::kFull ? 0 : kSampledPairsFirst);
    for (std::uint32_t i = 0; i < count; ++i) inputs.push_back(SeededPair(first + i));
    if (block == 0)
      for (std::uint32_t t : kSpecialTimes)
        for (std::uint32_t s : kSpecialOvershoots) inputs.push_back({t, s});
    return;
  }
  const std::uint32_t base = block << 16;
  const std::uint32_t stride = mode == Mode::kFull ? 1 : kSampleStride;
  for (std::uint32_t low = 0; low < kTimesPerBlock; low += stride) inputs.push_back({base | low, 0});
  if (mode == Mode::kFull) return;
  const std::vector<std::uint32_t>& off_grid = OffGridTimes();
  const auto in_block = std::equal_range(off_grid.begin(), off_grid.end(), base,
                                         [](std::uint32_t x, std::uint32_t y) { return x >> 16 < y >> 16; });
  const std::size_t grid = inputs.size();
  for (auto t = in_block.first; t != in_block.second; ++t) inputs.push_back({*t, 0});
  std::inplace_merge(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(grid), inputs.end(),
                     [](const Input& x, const Input& y) { return x.time < y.time; });
}

std::uint64_t InputCount(Mode mode, Shape shape) {
  if (shape == Shape::Overshoot)
    return std::uint64_t{kBlocks} * PairsPerBlock(mode) + std::size(kSpecialTimes) * std::size(kSpecialOvershoots);
  if (mode == Mode::kFull) return std::uint64_t{kBlocks} * kTimesPerBlock;
  return std::uint64_t{kBlocks} * (kTimesPerBlock / kSampleStride) + OffGridTimes().size();
}

std::uint64_t InputsFingerprint() {
  static const std::uint64_t fingerprint = [] {
    std::uint64_t h = 0xcbf29ce484222325u;
    auto add = [&h](std::uint64_t v) { h = Mix(h ^ v); };
    for (std::uint64_t v : {kBlocks, kTimesPerBlock, kSampleStride, kFullPairsPerBlock, kSampledPairsPerBlock})
      add(v);
    std::vector<Input> inputs;
    for (Shape shape : {Shape::Scaled, Shape::Overshoot})
      for (std::uint32_t block = 0; block < kBlocks; ++block) {
        BlockInputs(Mode::kSampled, shape, block, inputs);
        add(inputs.size());
        for (const Input& input : inputs) add(std::uint64_t{input.time} << 32 | input.overshoot);
      }
    // The full run's pairs come from the same generator; its first pair and
    // its last pin where they start and end.
    add(std::bit_cast<std::uint64_t>(SeededPair(0)));
    add(std::bit_cast<std::uint64_t>(SeededPair(std::uint64_t{kBlocks} * kFullPairsPerBlock - 1)));
    return h;
  }();
  return fingerprint;
}
