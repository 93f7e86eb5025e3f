// gradix verify: every input of every expression through the module's own
// routines, digested so that two builds can be compared with each other and,
// through the range digests that --ranges prints, with the committed
// reference of results (see VerifyInputs.h for the inputs, DigestFile.h for
// the digests and their file).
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
#include <iterator>
#include <atomic>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Commands.h"
#include "CurveNames.h"
#include "DigestFile.h"
#include "Help.h"
#include "Numbers.h"
#include "Printable.h"
#include "OutputFile.h"
#include "Progress.h"
#include "Session.h"
#include "VerifyInputs.h"

namespace {

std::string Platform() {
#if defined(_WIN32)
  return "i686 Windows";
#else
  return "x86-64 Linux";
#endif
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

struct VerifyOptions {
  bool sampled = false;
  unsigned threads = 0;
  std::string out;
  std::string reference;
  std::vector<std::string> compare;
  std::string ranges;
  std::vector<std::string> curves;
};

// The expressions a run covers, each once, in position order.
std::vector<const Expression*> ChosenExpressions(const VerifyOptions& options) {
  std::vector<const Expression*> expressions;
  if (options.curves.empty())
    for (const Expression& e : kExpressions) expressions.push_back(&e);
  else
    for (const std::string& word : options.curves) expressions.push_back(&FindCurveOrFail(word));
  std::sort(expressions.begin(), expressions.end(),
            [](const Expression* x, const Expression* y) { return x->position < y->position; });
  expressions.erase(std::unique(expressions.begin(), expressions.end()), expressions.end());
  return expressions;
}

// Keeps the results of a block that differs from the reference if it is
// among the first kMostRecordedBlocks of its expression, by block number
// (whichever thread gets there first), so that memory stays bounded
// however much differs, and the file the same from run to run.
void Record(std::map<std::pair<int, std::uint32_t>, std::vector<std::uint32_t>>& recorded, int position,
            std::uint32_t block, const std::vector<std::uint32_t>& values) {
  const auto first = recorded.lower_bound({position, 0}), after = recorded.lower_bound({position + 1, 0});
  if (static_cast<std::size_t>(std::distance(first, after)) == kMostRecordedBlocks) {
    const auto last = std::prev(after);
    if (last->first.second < block) return;
    recorded.erase(last);
  }
  recorded[{position, block}] = values;
}

DigestFile Run(Session& session, const VerifyOptions& options) {
  DigestFile digest;
  digest.mode = options.sampled ? Mode::kSampled : Mode::kFull;
  digest.inputs = InputsFingerprint();
  digest.platform = Platform();
  const std::vector<const Expression*> expressions = ChosenExpressions(options);
  for (const Expression* e : expressions) digest.blocks[e->position].assign(kBlocks, 0);

  DigestFile reference;
  if (!options.reference.empty()) {
    reference = ReadDigestFile(options.reference);
    CheckComparable(reference, options.reference, digest, "this run");
  }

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
  std::uint64_t differing = 0;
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
      const std::uint64_t h = BlockDigest(values);
      outputs[index][block] = h;
      if (references[index] && references[index][block] != h) {
        std::lock_guard<std::mutex> lock(recorded);
        ++differing;
        Record(digest.values, e.position, block, values);
      }
      done.fetch_add(inputs.size(), std::memory_order_relaxed);
    }
    if (wrong_flag) not_float = true;
  };
  const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  std::fprintf(stderr, "verifying %zu expressions, %" PRIu64 " evaluations (%s run) on %u threads\n", expressions.size(),
               total, ModeName(digest.mode), threads);
  Progress progress(total, "evaluations");
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error& error) {
      // Short of memory or of threads: the threads that run take no more
      // work and are joined, so that the run ends in one line, and a thread
      // left joinable would end the process.
      next = items;
      for (std::thread& t : pool) t.join();
      throw ToolError("cannot start thread " + std::to_string(i + 1) + " of " + std::to_string(threads) + ": " +
                      error.code().message() + (i > 0 ? "; --threads " + std::to_string(i) + " may run" : ""));
    }
  }
  progress.Follow(done);
  for (std::thread& t : pool) t.join();
  if (not_float) throw ToolError("the module did not mark every result as a float");
  if (!options.reference.empty())
    std::fprintf(stderr,
                 "%" PRIu64 " blocks differ from %s; the results of %zu were recorded (the first %u of each expression)\n",
                 differing, Printable(options.reference, Keep::kUtf8).c_str(), digest.values.size(), kMostRecordedBlocks);
  return digest;
}

// The range digests, as the committed reference holds them: a line naming the
// mode and the inputs, then each expression's title and its 256 range digests,
// four a line after the number of the first.
void PrintRanges(const DigestFile& digest) {
  std::printf("gradix verify ranges: %s run, inputs %016" PRIx64 "\n", ModeName(digest.mode), digest.inputs);
  for (const auto& [position, blocks] : digest.blocks) {
    std::printf("%s", std::string(kExpressions[position].title).c_str());
    for (std::uint32_t r = 0; r < kRanges; ++r) {
      if (r % 4 == 0) std::printf("\n  %03u:", r);
      std::printf(" %016" PRIx64, RangeDigest(blocks, r));
    }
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

// Compares two digest files. Whatever would refuse them is found before a
// line is printed: files that cover other expressions or another mode, and a
// module that is not the one that wrote A.
int Compare(const VerifyOptions& options, const CommonOptions& common) {
  const std::string& name_a = options.compare[0];
  const std::string& name_b = options.compare[1];
  const DigestFile a = ReadDigestFile(name_a);
  const DigestFile b = ReadDigestFile(name_b);
  CheckComparable(a, name_a, b, name_b);

  std::map<int, std::vector<std::uint32_t>> differing;  // the blocks that differ, by position
  for (const auto& [position, blocks_a] : a.blocks) {
    const std::vector<std::uint64_t>& blocks_b = b.blocks.at(position);
    std::vector<std::uint32_t>& blocks = differing[position];
    for (std::uint32_t block = 0; block < kBlocks; ++block)
      if (blocks_a[block] != blocks_b[block]) blocks.push_back(block);
  }
  // A's side of a block that B recorded is evaluated again here, by this
  // program's module, which must be the one that wrote A.
  std::unique_ptr<Session> session;
  std::vector<Input> inputs;
  std::vector<std::uint32_t> values;
  auto evaluate_a = [&](const Expression& e, std::uint32_t block) {
    if (!session) session = std::make_unique<Session>(common.module);
    ExpressionHost host(session->Declaration().record.Expressions);
    bool not_float = false;
    EvaluateBlock(host, e, a.mode, block, inputs, values, not_float);
    if (BlockDigest(values) != a.blocks.at(e.position)[block])
      throw ToolError("module " + session->Module().Path() + " is not the one that wrote " + name_a + " (block " +
                      std::to_string(block) + " of " + std::string(e.title) + " differs)");
  };
  for (const auto& [position, blocks] : differing)
    for (std::uint32_t block : blocks)
      if (b.values.contains({position, block})) evaluate_a(kExpressions[position], block);

  std::printf("A: %s (%s, %s run)\nB: %s (%s, %s run)\n", Printable(name_a, Keep::kUtf8).c_str(), a.platform.c_str(),
              ModeName(a.mode), Printable(name_b, Keep::kUtf8).c_str(), b.platform.c_str(), ModeName(b.mode));
  std::string names;  // of the expressions that differ, for the last line
  for (const auto& [position, blocks] : differing) {
    const Expression& e = kExpressions[position];
    const std::string title(e.title);
    if (blocks.empty()) {
      std::printf("%-14s agrees on every input\n", title.c_str());
      continue;
    }
    names += (names.empty() ? "" : ", ") + std::string(e.curve);
    std::vector<std::uint32_t> ranges;
    for (std::uint32_t block : blocks)
      if (ranges.empty() || ranges.back() != block / kBlocksPerRange) ranges.push_back(block / kBlocksPerRange);
    std::printf("%-14s differs in %zu of %u ranges (%zu blocks)\n", title.c_str(), ranges.size(), kRanges,
                blocks.size());
    // A digest made without --reference records nothing: the first blocks
    // are named, not every one of up to 65,536, so that the list of what
    // differs stays short enough to read.
    if (b.values.lower_bound({position, 0}) == b.values.lower_bound({position + 1, 0})) {
      for (std::size_t i = 0; i < blocks.size() && i < kMostRecordedBlocks; ++i)
        std::printf("  block %u: B recorded no results; run B again with --reference A to list the inputs\n",
                    blocks[i]);
      if (blocks.size() > kMostRecordedBlocks)
        std::printf("  and %zu blocks more\n", blocks.size() - kMostRecordedBlocks);
      continue;
    }
    for (std::uint32_t block : blocks) {
      const auto recorded = b.values.find({position, block});
      if (recorded == b.values.end()) {
        std::printf("  block %u: B recorded the results of the first %u differing blocks alone\n", block,
                    kMostRecordedBlocks);
        continue;
      }
      evaluate_a(e, block);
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
  // The last line names what differs, when more than one expression was
  // compared: a C library that rounds otherwise changes only the curves that
  // call it, a damaged file any.
  const std::size_t count = static_cast<std::size_t>(std::count_if(
      differing.begin(), differing.end(), [](const auto& expression) { return !expression.second.empty(); }));
  std::printf("%zu of %zu expressions differ%s\n", count, a.blocks.size(),
              count > 0 && a.blocks.size() > 1 ? (": " + names).c_str() : "");
  return count ? kExitFound : kExitDone;
}

// A count of threads, or what is wrong with it in plain words (the parser's
// own range check says "Value x not in range 1 to 1024" also of what is no
// number at all).
const CLI::Validator kThreadCount(
    [](const std::string& value) {
      unsigned count = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
      const bool whole = error == std::errc() && end == value.data() + value.size() && count >= 1 && count <= 1024;
      return whole ? std::string() : "'" + value + "' is not a whole number from 1 to 1024";
    },
    "", "");

}  // namespace

Command AddVerifyCommand(CLI::App& program, CommonOptions& common) {
  auto options = std::make_shared<VerifyOptions>();
  CLI::App* app = program.add_subcommand("verify", "Check every input of every expression, or compare two digests");
  AddCommonOptions(*app, common);
  app->add_flag("--sample", options->sampled, "Every 4096th time pattern and the special values, not all 2^32");
  app->add_option("--threads", options->threads, "Threads to use, 1 to 1024 (default: all cores)")
      ->type_name("N")
      ->check(kThreadCount);
  CLI::Option* out = app->add_option("--out", options->out,
                                     "Write the digests to this file (default: show their range digests)")
                         ->type_name("FILE");
  app->add_option("--reference", options->reference,
                  "A digest file of another build: record the results of the blocks that differ from it")
      ->type_name("FILE")
      ->check(kNotEmpty);
  // Apart by commas, as --times are, or as separate arguments.
  app->add_option("--curves", options->curves, "Only these expressions: names, titles or positions, apart by commas")
      ->type_name("LIST")
      ->delimiter(',');
  app->add_option("--compare", options->compare, "Compare two digest files A and B and list the inputs that differ")
      ->option_text("A B")
      ->expected(2)
      ->check(kNotEmpty)
      ->excludes("--sample", "--out", "--reference", "--curves", "--threads");
  app->add_option("--ranges", options->ranges, "Show the range digests of a digest file, as the reference holds them")
      ->type_name("FILE")
      ->check(kNotEmpty)
      ->excludes("--sample", "--out", "--reference", "--curves", "--threads", "--compare");
  const std::string gradix(kProgram);
  app->footer(
      "Evaluates every input of every expression (or of those --curves names) through the module's routines "
      "and digests the result bits, or, with --compare or --ranges, reads digest files and takes no other "
      "option.\n\n"
#if defined(_WIN32)
      "Examples, in cmd.exe and PowerShell alike: the digest of this machine's module, and whether it gives "
      "the same results as another's (reference.digest, made the same way there):\n"
      "  gradix.exe verify --sample --out mine.digest\n"
      "  gradix.exe verify --compare reference.digest mine.digest\n"
#else
      "Examples: the digest of this build's module, whether it gives the same results as another's "
      "(reference.digest, made the same way there), and its range digests:\n"
      "  gradix verify --sample --out native.digest\n"
      "  gradix verify --compare reference.digest native.digest\n"
      "  gradix verify --ranges native.digest\n"
      "To list the inputs on which Gradix.mfx differs, run gradix.exe verify --sample --reference "
      "native.digest --out windows.digest, then gradix verify --compare native.digest windows.digest.\n"
#endif
      "\nExit status: 0 done, and --compare found no difference; 1 --compare found a difference; "
      "2 nothing done, for the reason given.");
  return {app, [options, out, &common] {
            if (!options->compare.empty()) return Compare(*options, common);
            if (!options->ranges.empty()) {
              PrintRanges(ReadDigestFile(options->ranges));
              return kExitDone;
            }
            // The output is checked and opened before the work, and takes the
            // target's place only once it is whole.
            std::optional<OutputFile> file;
            if (out->count()) file.emplace(options->out);
            Session session(common.module);
            const DigestFile digest = Run(session, *options);
            if (file) {
              file->Write(DigestFileBytes(digest));
              file->Commit();
            } else {
              PrintRanges(digest);
            }
            return kExitDone;
          }};
}
