// gradix eval --batch over a million lines held in memory, through the
// module built beside this program: reading, splitting, name lookup, number
// parsing, evaluation and writing, without the start of a process.
//
//   build/native/batch_benchmark
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Batch.h"
#include "Numbers.h"
#include "Session.h"

namespace {

constexpr int kLines = 1000000;

// Every curve by name in turn, at times spread over [0, 1] written as their
// shortest decimals; the Back curves with the usual overshoot.
std::string MillionLines() {
  std::string lines;
  std::uint32_t state = 12345;
  for (int i = 0; i < kLines; ++i) {
    state = state * 1664525u + 1013904223u;
    const Expression& expression = kExpressions[i % kExpressionCount];
    const float time = static_cast<float>(state >> 8) / 16777216.0f;
    lines += std::string(expression.curve) + " " + ShortestDecimal(std::bit_cast<std::uint32_t>(time));
    lines += expression.shape == Shape::Overshoot ? " 1.70158\n" : "\n";
  }
  return lines;
}

void BatchOfAMillionLines(benchmark::State& state) {
  static const std::string input = MillionLines();
  Session session("");
  std::FILE* out = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    benchmark::DoNotOptimize(Batch(session, in, out).Run());
    std::fclose(in);
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BatchOfAMillionLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
