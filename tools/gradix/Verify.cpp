// gradix verify: every input of every expression through the module's own
// routines, digested so that two builds can be compared.
//
// Each expression's inputs fall into 65,536 blocks; a block's digest is a
// 64-bit hash of its result bits in input order, and a range's digest (256
// ranges, by the top eight bits of the time) is the hash of its 256 block
// digests. A one-parameter expression's block b holds the time patterns
// b << 16 to (b << 16) + 65535: all 2^32 of them in a full run; in a sampled
// run every 4096th, plus the special values that fall in the block. The Back
// curves take seeded (time, overshoot) pairs instead: 4,096 a block in a full
// run (2^28 in all), 16 in a sampled one, and the special pairs in block 0.
//
// Comparing two builds is two runs and a comparison:
//   gradix verify --out native.digest
//   gradix.exe verify --reference native.digest --out windows.digest
//   gradix verify --compare native.digest windows.digest
// The second run records its result bits for every block whose digest differs
// from the reference; the comparison evaluates those blocks again with its own
// module (which must be the one that wrote the first file) and lists every
// input whose bits differ.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "Commands.h"
#include "CurveNames.h"
#include "Numbers.h"
#include "Session.h"

namespace {

constexpr std::uint32_t kBlocks = 65536;
constexpr std::uint32_t kRanges = 256;
constexpr std::uint32_t kBlocksPerRange = kBlocks / kRanges;
constexpr std::uint32_t kSampleStride = 4096;
constexpr std::uint32_t kFullPairsPerBlock = 4096;
constexpr std::uint32_t kSampledPairsPerBlock = 16;
constexpr std::uint64_t kPairSeed = 0x9e3779b97f4a7c15u;
constexpr char kMagic[8] = {'G', 'R', 'A', 'D', 'X', 'V', 'F', '1'};

enum class Mode : std::uint32_t { kFull = 0, kSampled = 1 };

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

std::uint64_t Mix(std::uint64_t x) {  // splitmix64's finaliser
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9u;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

struct Input {
  std::uint32_t time;
  std::uint32_t overshoot;
};

// The n-th seeded pair: half the times are any bit pattern at all, half lie
// in -0.5 to 1.5; a quarter of the overshoots are any pattern, the rest lie
// in 0 to 4.
Input SeededPair(std::uint64_t n) {
  const std::uint64_t r = Mix(kPairSeed + n * 0x9e3779b97f4a7c15u);
  const std::uint32_t a = static_cast<std::uint32_t>(r), b = static_cast<std::uint32_t>(r >> 32);
  Input input;
  if (a & 1) {
    input.time = a;
  } else {
    const float t = -0.5f + 2.0f * static_cast<float>(a >> 8) * 0x1p-24f;
    std::memcpy(&input.time, &t, 4);
  }
  if ((b & 3) == 0) {
    input.overshoot = b;
  } else {
    const float s = 4.0f * static_cast<float>(b >> 8) * 0x1p-24f;
    std::memcpy(&input.overshoot, &s, 4);
  }
  return input;
}

// The inputs of one block, in the order they are digested.
void BlockInputs(Mode mode, Shape shape, std::uint32_t block, std::vector<Input>& inputs) {
  inputs.clear();
  if (shape == Shape::Overshoot) {
    const std::uint32_t count = mode == Mode::kFull ? kFullPairsPerBlock : kSampledPairsPerBlock;
    const std::uint64_t first = static_cast<std::uint64_t>(block) * count + (mode == Mode::kFull ? 0 : 1ull << 40);
    for (std::uint32_t i = 0; i < count; ++i) inputs.push_back(SeededPair(first + i));
    if (block == 0)
      for (std::uint32_t t : kSpecialTimes)
        for (std::uint32_t s : kSpecialOvershoots) inputs.push_back({t, s});
    return;
  }
  const std::uint32_t base = block << 16;
  if (mode == Mode::kFull) {
    for (std::uint32_t low = 0; low < 65536; ++low) inputs.push_back({base | low, 0});
    return;
  }
  for (std::uint32_t low = 0; low < 65536; low += kSampleStride) inputs.push_back({base | low, 0});
  for (std::uint32_t t : kSpecialTimes)
    if (t >> 16 == block && t % kSampleStride) inputs.push_back({t, 0});
  std::sort(inputs.begin(), inputs.end(), [](const Input& x, const Input& y) { return x.time < y.time; });
  inputs.erase(std::unique(inputs.begin(), inputs.end(), [](const Input& x, const Input& y) { return x.time == y.time; }),
               inputs.end());
}

std::uint64_t InputCount(Mode mode, Shape shape) {
  const std::uint64_t special_pairs = std::size(kSpecialTimes) * std::size(kSpecialOvershoots);
  if (shape == Shape::Overshoot)
    return std::uint64_t{kBlocks} * (mode == Mode::kFull ? kFullPairsPerBlock : kSampledPairsPerBlock) + special_pairs;
  if (mode == Mode::kFull) return std::uint64_t{1} << 32;
  std::vector<std::uint32_t> extra;
  for (std::uint32_t t : kSpecialTimes)
    if (t % kSampleStride) extra.push_back(t);
  std::sort(extra.begin(), extra.end());
  return std::uint64_t{kBlocks} * (65536 / kSampleStride) + (std::unique(extra.begin(), extra.end()) - extra.begin());
}

std::uint64_t Digest(const std::vector<std::uint32_t>& values) {
  std::uint64_t h = 0xcbf29ce484222325u;  // FNV-1a over 32-bit words
  for (std::uint32_t v : values) h = (h ^ v) * 0x100000001b3u;
  return h;
}

std::uint64_t RangeDigest(const std::vector<std::uint64_t>& blocks, std::uint32_t range) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (std::uint32_t b = range * kBlocksPerRange; b < (range + 1) * kBlocksPerRange; ++b)
    h = Mix(h ^ blocks[b]);
  return h;
}

// What one run wrote: the block digests of each expression it evaluated and
// the result bits of the blocks it was asked to record.
struct DigestFile {
  Mode mode = Mode::kFull;
  std::string platform;
  std::map<int, std::vector<std::uint64_t>> blocks;                            // by position
  std::map<std::pair<int, std::uint32_t>, std::vector<std::uint32_t>> values;  // by position, block
};

std::string Platform() {
#if defined(_WIN32)
  return "i686 Windows";
#else
  return "x86-64 Linux";
#endif
}

class File {
 public:
  File(const std::string& path, const char* how) : path_(path), file_(std::fopen(path.c_str(), how)) {
    if (!file_) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
  }
  ~File() {
    if (file_) std::fclose(file_);
  }
  void Write(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) throw ToolError("cannot write " + path_ + ": " + std::strerror(errno));
  }
  void Read(void* data, std::size_t size) {
    if (std::fread(data, 1, size, file_) != size) throw ToolError(path_ + " is not a whole digest file");
  }
  template <typename T>
  void Put(T value) { Write(&value, sizeof value); }
  template <typename T>
  T Get() {
    T value;
    Read(&value, sizeof value);
    return value;
  }
  void Close() {
    if (std::fclose(file_) != 0) {
      file_ = nullptr;
      throw ToolError("cannot write " + path_ + ": " + std::strerror(errno));
    }
    file_ = nullptr;
  }

 private:
  std::string path_;
  std::FILE* file_;
};

void WriteDigestFile(const std::string& path, const DigestFile& digest) {
  File file(path, "wb");
  file.Write(kMagic, sizeof kMagic);
  file.Put(static_cast<std::uint32_t>(digest.mode));
  char platform[32] = {};
  std::memcpy(platform, digest.platform.data(), std::min(digest.platform.size(), sizeof platform - 1));
  file.Write(platform, sizeof platform);
  file.Put(static_cast<std::uint32_t>(digest.blocks.size()));
  for (const auto& [position, blocks] : digest.blocks) {
    file.Put(static_cast<std::uint32_t>(position));
    file.Write(blocks.data(), blocks.size() * sizeof blocks[0]);
  }
  file.Put(static_cast<std::uint32_t>(digest.values.size()));
  for (const auto& [key, values] : digest.values) {
    file.Put(static_cast<std::uint32_t>(key.first));
    file.Put(key.second);
    file.Put(static_cast<std::uint32_t>(values.size()));
    file.Write(values.data(), values.size() * sizeof values[0]);
  }
  file.Close();
}

DigestFile ReadDigestFile(const std::string& path) {
  File file(path, "rb");
  char magic[sizeof kMagic];
  file.Read(magic, sizeof magic);
  if (std::memcmp(magic, kMagic, sizeof magic) != 0) throw ToolError(path + " is not a digest file written by gradix verify");
  DigestFile digest;
  const std::uint32_t mode = file.Get<std::uint32_t>();
  if (mode > 1) throw ToolError(path + " is not a digest file written by gradix verify");
  digest.mode = static_cast<Mode>(mode);
  char platform[32];
  file.Read(platform, sizeof platform);
  platform[sizeof platform - 1] = 0;
  digest.platform = platform;
  const std::uint32_t expressions = file.Get<std::uint32_t>();
  if (expressions > kExpressionCount) throw ToolError(path + " is damaged");
  for (std::uint32_t i = 0; i < expressions; ++i) {
    const std::uint32_t position = file.Get<std::uint32_t>();
    if (position >= kExpressionCount) throw ToolError(path + " is damaged");
    std::vector<std::uint64_t>& blocks = digest.blocks[static_cast<int>(position)];
    blocks.resize(kBlocks);
    file.Read(blocks.data(), blocks.size() * sizeof blocks[0]);
  }
  const std::uint32_t recorded = file.Get<std::uint32_t>();
  for (std::uint32_t i = 0; i < recorded; ++i) {
    const std::uint32_t position = file.Get<std::uint32_t>();
    const std::uint32_t block = file.Get<std::uint32_t>();
    const std::uint32_t count = file.Get<std::uint32_t>();
    if (position >= kExpressionCount || block >= kBlocks || count > 65536 + 4096) throw ToolError(path + " is damaged");
    std::vector<std::uint32_t>& values = digest.values[{static_cast<int>(position), block}];
    values.resize(count);
    file.Read(values.data(), values.size() * sizeof values[0]);
  }
  return digest;
}

// Evaluates one block through a host of its own thread.
void EvaluateBlock(ExpressionHost& host, const Expression& e, Mode mode, std::uint32_t block,
                   std::vector<Input>& inputs, std::vector<std::uint32_t>& values, bool& not_float) {
  BlockInputs(mode, e.shape, block, inputs);
  values.resize(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Evaluation evaluation = host.Evaluate(e.position, inputs[i].time, inputs[i].overshoot);
    values[i] = evaluation.bits;
    not_float |= !evaluation.is_float;
  }
}

std::string Duration(double seconds) {
  char text[32];
  const long s = static_cast<long>(seconds + 0.5);
  if (s >= 3600) std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
  else if (s >= 60) std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
  else std::snprintf(text, sizeof text, "%lds", s);
  return text;
}

// A progress bar on standard error with the time left: redrawn in place on a
// terminal, a line every tenth of the way into a log.
class Progress {
 public:
  explicit Progress(std::uint64_t total)
      : total_(total), start_(std::chrono::steady_clock::now()), terminal_(isatty(fileno(stderr))) {}
  void Show(std::uint64_t done, bool last) {
    const int tenth = total_ ? static_cast<int>(10 * done / total_) : 10;
    if (!terminal_ && !last && tenth <= shown_tenth_) return;
    shown_tenth_ = tenth;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double fraction = total_ ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
    constexpr int kWidth = 30;
    char bar[kWidth + 1];
    const int filled = static_cast<int>(fraction * kWidth);
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = 0;
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
    const std::string left = last ? "done in " + Duration(elapsed)
                             : done ? Duration(elapsed * (1.0 - fraction) / fraction) + " left"
                                    : "estimating";
    std::fprintf(stderr, "%s[%s] %5.1f%%  %.1f M evaluations/s  %-20s", terminal_ ? "\r" : "", bar, 100.0 * fraction,
                 rate / 1e6, left.c_str());
    if (last || !terminal_) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  std::uint64_t total_;
  std::chrono::steady_clock::time_point start_;
  bool terminal_;
  int shown_tenth_ = -1;
};

struct VerifyOptions {
  bool sampled = false;
  unsigned threads = 0;
  std::string out;
  std::string reference;
  std::vector<std::string> compare;
  std::vector<std::string> curves;
};

DigestFile Run(Session& session, const VerifyOptions& options) {
  DigestFile digest;
  digest.mode = options.sampled ? Mode::kSampled : Mode::kFull;
  digest.platform = Platform();
  std::vector<const Expression*> expressions;
  if (options.curves.empty())
    for (const Expression& e : kExpressions) expressions.push_back(&e);
  else
    for (const std::string& word : options.curves) expressions.push_back(&FindCurveOrFail(word));

  DigestFile reference;
  if (!options.reference.empty()) {
    reference = ReadDigestFile(options.reference);
    if (reference.mode != digest.mode)
      throw ToolError(options.reference + " holds a " + (reference.mode == Mode::kFull ? "full" : "sampled") +
                      " run; run this one the same way");
  }
  for (const Expression* e : expressions) digest.blocks[e->position].assign(kBlocks, 0);

  // The work: one item a block of an expression, taken in turn by the threads.
  std::uint64_t total = 0;
  for (const Expression* e : expressions) total += InputCount(digest.mode, e->shape);
  std::vector<std::uint64_t*> outputs;
  std::vector<const std::uint64_t*> references;
  for (const Expression* e : expressions) {
    outputs.push_back(digest.blocks[e->position].data());
    const auto r = reference.blocks.find(e->position);
    references.push_back(r == reference.blocks.end() ? nullptr : r->second.data());
  }
  const std::uint64_t items = static_cast<std::uint64_t>(expressions.size()) * kBlocks;
  std::atomic<std::uint64_t> next{0}, done{0};
  std::atomic<bool> not_float{false};
  std::mutex recorded;
  const ExpressionRoutine* routines = session.Declaration().record.Expressions;
  auto work = [&] {
    ExpressionHost host(routines);
    std::vector<Input> inputs;
    std::vector<std::uint32_t> values;
    bool wrong_flag = false;
    for (std::uint64_t item; (item = next.fetch_add(1)) < items;) {
      const std::size_t index = item / kBlocks;
      const Expression& e = *expressions[index];
      const std::uint32_t block = static_cast<std::uint32_t>(item % kBlocks);
      EvaluateBlock(host, e, digest.mode, block, inputs, values, wrong_flag);
      const std::uint64_t h = Digest(values);
      outputs[index][block] = h;
      if (references[index] && references[index][block] != h) {
        std::lock_guard<std::mutex> lock(recorded);
        digest.values[{e.position, block}] = values;
      }
      done.fetch_add(inputs.size(), std::memory_order_relaxed);
    }
    if (wrong_flag) not_float = true;
  };
  const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  std::fprintf(stderr, "verifying %zu expressions, %" PRIu64 " evaluations (%s run) on %u threads\n", expressions.size(),
               total, options.sampled ? "sampled" : "full", threads);
  Progress progress(total);
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  while (next.load() < items) {
    progress.Show(done.load(), false);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  for (std::thread& t : pool) t.join();
  progress.Show(done.load(), true);
  if (not_float) throw ToolError("the module did not mark every result as a float");
  return digest;
}

void PrintRanges(const DigestFile& digest) {
  for (const auto& [position, blocks] : digest.blocks) {
    std::printf("%s", std::string(kExpressions[position].title).c_str());
    for (std::uint32_t r = 0; r < kRanges; ++r) std::printf("%s%016" PRIx64, r % 4 ? " " : "\n  ", RangeDigest(blocks, r));
    std::printf("\n");
  }
}

// How far apart two singles are, in units in the last place; NaNs and
// opposite signs are reported as such.
std::string Distance(std::uint32_t a, std::uint32_t b) {
  auto nan = [](std::uint32_t x) { return (x & 0x7fffffff) > 0x7f800000; };
  if (nan(a) && nan(b)) return "both NaN, with other payloads";
  if (nan(a) || nan(b)) return "NaN against a number";
  if ((a ^ b) >> 31) return "opposite signs";
  const std::uint32_t d = a > b ? a - b : b - a;
  return std::to_string(d) + (d == 1 ? " unit" : " units") + " in the last place";
}

int Compare(const VerifyOptions& options, const CommonOptions& common) {
  const DigestFile a = ReadDigestFile(options.compare[0]);
  const DigestFile b = ReadDigestFile(options.compare[1]);
  if (a.mode != b.mode) throw ToolError("one file holds a full run and the other a sampled run");
  std::printf("A: %s (%s, %s run)\nB: %s (%s, %s run)\n", options.compare[0].c_str(), a.platform.c_str(),
              a.mode == Mode::kFull ? "full" : "sampled", options.compare[1].c_str(), b.platform.c_str(),
              b.mode == Mode::kFull ? "full" : "sampled");
  std::unique_ptr<Session> session;
  int differing = 0;
  for (const auto& [position, blocks_a] : a.blocks) {
    const Expression& e = kExpressions[position];
    const auto found = b.blocks.find(position);
    if (found == b.blocks.end()) continue;
    const std::vector<std::uint64_t>& blocks_b = found->second;
    std::vector<std::uint32_t> ranges, blocks;
    for (std::uint32_t block = 0; block < kBlocks; ++block)
      if (blocks_a[block] != blocks_b[block]) {
        blocks.push_back(block);
        if (ranges.empty() || ranges.back() != block / kBlocksPerRange) ranges.push_back(block / kBlocksPerRange);
      }
    if (blocks.empty()) {
      std::printf("%-14s agrees on every input\n", std::string(e.title).c_str());
      continue;
    }
    ++differing;
    std::printf("%-14s differs in %zu of %u ranges (%zu blocks)\n", std::string(e.title).c_str(), ranges.size(), kRanges,
                blocks.size());
    std::vector<Input> inputs;
    std::vector<std::uint32_t> values;
    for (std::uint32_t block : blocks) {
      const auto recorded = b.values.find({position, block});
      if (recorded == b.values.end()) {
        std::printf("  block %u: B recorded no results; run B again with --reference A to list the inputs\n", block);
        continue;
      }
      // A's side is evaluated again here, by this program's module, which
      // must be the one that wrote A.
      if (!session) session = std::make_unique<Session>(common.module);
      ExpressionHost host(session->Declaration().record.Expressions);
      bool not_float = false;
      EvaluateBlock(host, e, a.mode, block, inputs, values, not_float);
      if (Digest(values) != blocks_a[block])
        throw ToolError("module " + session->Module().Path() + " is not the one that wrote " + options.compare[0] +
                        " (block " + std::to_string(block) + " of " + std::string(e.title) + " differs)");
      if (recorded->second.size() != values.size()) throw ToolError(options.compare[1] + " is damaged");
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == recorded->second[i]) continue;
        std::string at = "time " + BitPattern(inputs[i].time) + " (" + ShortestDecimal(inputs[i].time) + ")";
        if (e.shape == Shape::Overshoot)
          at += " overshoot " + BitPattern(inputs[i].overshoot) + " (" + ShortestDecimal(inputs[i].overshoot) + ")";
        std::printf("  %s: A %s (%s), B %s (%s), %s\n", at.c_str(), BitPattern(values[i]).c_str(),
                    ShortestDecimal(values[i]).c_str(), BitPattern(recorded->second[i]).c_str(),
                    ShortestDecimal(recorded->second[i]).c_str(), Distance(values[i], recorded->second[i]).c_str());
      }
    }
  }
  std::printf("%d of %zu expressions differ\n", differing, a.blocks.size());
  return differing ? 1 : 0;
}

}  // namespace

Command AddVerifyCommand(CLI::App& program, CommonOptions& common) {
  auto options = std::make_shared<VerifyOptions>();
  CLI::App* app = program.add_subcommand(
      "verify", "Evaluate every input of every expression and digest the results, or compare two digests");
  AddCommonOptions(*app, common);
  app->add_flag("--sample", options->sampled, "Every 4096th time pattern and the special values, not all 2^32");
  app->add_option("--threads", options->threads, "Threads to use (default: all cores)")->check(CLI::Range(1u, 1024u));
  app->add_option("--out", options->out, "Write the digests to this file");
  app->add_option("--reference", options->reference,
                  "A digest file of another build: record the results of every block that differs from it");
  app->add_option("--curves", options->curves, "Only these expressions (names, titles or positions)");
  app->add_option("--compare", options->compare, "Compare two digest files A B and list the inputs that differ")
      ->expected(2)
      ->excludes("--sample", "--out", "--reference", "--curves", "--threads");
  app->footer(
      "Comparing two builds:\n"
      "  gradix verify --out native.digest\n"
      "  gradix.exe verify --reference native.digest --out windows.digest\n"
      "  gradix verify --compare native.digest windows.digest");
  return {app, [options, &common] {
            if (!options->compare.empty()) return Compare(*options, common);
            Session session(common.module);
            const DigestFile digest = Run(session, *options);
            if (options->out.empty()) PrintRanges(digest);
            else WriteDigestFile(options->out, digest);
            if (!options->reference.empty())
              std::fprintf(stderr, "%zu blocks differ from %s and were recorded\n", digest.values.size(),
                           options->reference.c_str());
            return 0;
          }};
}
