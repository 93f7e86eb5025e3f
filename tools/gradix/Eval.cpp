// gradix eval: one expression at one time, or a stream of them.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "Commands.h"
#include "CurveNames.h"
#include "Numbers.h"
#include "Session.h"

namespace {

struct Request {
  const Expression* expression;
  std::uint32_t time;
  std::uint32_t overshoot;
};

constexpr std::string_view kOperands = "CURVE TIME [OVERSHOOT]";

// Reads the words CURVE TIME [OVERSHOOT]; on a fault, says why and returns
// false. Shared by the command line and the lines of --batch, so that both
// take and refuse the same things in the same words.
bool ReadRequest(const std::vector<std::string_view>& words, Request& request, std::string& fault) {
  if (words.empty()) {
    fault = "expected " + std::string(kOperands);
    return false;
  }
  request.expression = FindCurve(words[0]);
  if (!request.expression) {
    fault = words[0].starts_with('-') ? "unknown option '" + std::string(words[0]) + "'" : DescribeUnknownCurve(words[0]);
    return false;
  }
  const std::string curve(request.expression->curve);
  const bool takes_overshoot = request.expression->shape == Shape::Overshoot;
  if (words.size() == 1) {
    fault = curve + (takes_overshoot ? " needs a TIME and an OVERSHOOT" : " needs a TIME");
    return false;
  }
  if (words.size() > 3) {
    fault = "too many values after " + curve + ": expected " + std::string(kOperands);
    return false;
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].starts_with("--")) {
      fault = "unknown option '" + std::string(words[i]) + "'";
      return false;
    }
    std::uint32_t& value = i == 1 ? request.time : request.overshoot;
    const NumberFault number = ReadSingle(words[i], value);
    if (number != NumberFault::kNone) {
      fault = DescribeNumberFault(number, words[i]);
      return false;
    }
  }
  if (takes_overshoot && words.size() == 2) {
    fault = curve + " needs an OVERSHOOT after the time (" + std::string(kUsualOvershoot) + " is the usual one)";
    return false;
  }
  if (!takes_overshoot && words.size() == 3) {
    fault = curve + " takes no overshoot; only " + CurvesOfShape(Shape::Overshoot) + " do";
    return false;
  }
  if (!takes_overshoot) request.overshoot = 0;
  return true;
}

int EvaluateOne(Session& session, const std::vector<std::string>& operands) {
  const std::vector<std::string_view> words(operands.begin(), operands.end());
  Request request;
  std::string fault;
  if (!ReadRequest(words, request, fault)) throw ToolError(fault);
  const std::uint32_t bits = session.Evaluate(*request.expression, request.time, request.overshoot);
  std::printf("%s %s\n", ShortestDecimal(bits).c_str(), BitPattern(bits).c_str());
  return 0;
}

// Reads standard input a block at a time and writes a block at a time: one
// output line per input line, in order, the result's bits or error: why.
class Batch {
 public:
  explicit Batch(Session& session) : session_(session) { output_.reserve(kBlock + 512); }

  int Run() {
#if defined(_WIN32)
    // Lines end in \n on both targets, and a text-mode stream would look
    // at every byte for \r and ^Z.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::string pending;
    std::vector<char> block(kBlock);
    for (;;) {
      const std::size_t read = std::fread(block.data(), 1, block.size(), stdin);
      if (read == 0) break;
      pending.append(block.data(), read);
      std::size_t start = 0;
      for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
        Line(std::string_view(pending).substr(start, end - start));
      pending.erase(0, start);
    }
    if (std::ferror(stdin)) throw ToolError("cannot read standard input");
    if (!pending.empty()) Line(pending);
    Flush();
    return bad_lines_ ? 1 : 0;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;

  void Line(std::string_view line) {
    ++line_number_;
    words_.clear();
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      words_.push_back(line.substr(start, i - start));
    }
    Request request;
    if (ReadRequest(words_, request, fault_)) {
      const std::uint32_t bits = session_.Evaluate(*request.expression, request.time, request.overshoot);
      const std::size_t at = output_.size();
      output_.resize(at + kBitPatternLength + 1);
      WriteBitPattern(bits, output_.data() + at);
      output_.back() = '\n';
    } else {
      ++bad_lines_;
      output_ += "error: line " + std::to_string(line_number_) + ": " + fault_ + "\n";
    }
    if (output_.size() >= kBlock) Flush();
  }

  void Flush() {
    if (std::fwrite(output_.data(), 1, output_.size(), stdout) != output_.size() || std::fflush(stdout) != 0)
      throw ToolError("cannot write standard output");
    output_.clear();
  }

  Session& session_;
  std::string output_;
  std::vector<std::string_view> words_;
  std::string fault_;
  std::size_t line_number_ = 0;
  std::size_t bad_lines_ = 0;
};

// The usage line that CLI11 cannot derive: the operands are read by the
// command itself, since CLI11 would take -inf and -nan for options.
class EvalFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override {
    return "Usage: gradix eval [OPTIONS] " + std::string(kOperands) + "\n       gradix eval [OPTIONS] --batch < LINES\n";
  }
};

std::string CurveList() {
  std::string list = "Curves, by position (name, title or position; any letter case):\n";
  for (const Expression& expression : kExpressions) {
    char cell[32];
    std::snprintf(cell, sizeof cell, "%4d %-13s", expression.position, std::string(expression.curve).c_str());
    list += cell;
    if (expression.position % 4 == 3) list += "\n";
  }
  return list;
}

}  // namespace

Command AddEvalCommand(CLI::App& program, CommonOptions& common) {
  CLI::App* command = program.add_subcommand("eval", "Evaluate an expression of the module at a time");
  command->formatter(std::make_shared<EvalFormatter>());
  command->allow_extras();
  auto batch = std::make_shared<bool>(false);
  command->add_flag("--batch", *batch,
                    "Read lines CURVE TIME [OVERSHOOT] from standard input; print each result's bits, or error: why,\n"
                    "one line per line; exit 1 if any line was bad");
  AddCommonOptions(*command, common);
  command->footer(
      "Prints the result as the shortest decimal that reads back as the same single, then its bits.\n"
      "TIME and OVERSHOOT are decimals (0.5, -0, 1e-30, inf, -inf, nan) or bit patterns (0x3f000000).\n"
      "The Back curves need an OVERSHOOT; the others take none.\n\n" +
      CurveList() +
                  "\nExamples:\n"
                  "  gradix eval OutBounce 0.5          prints 0.765625 0x3f440000\n"
                  "  gradix eval 'InBack(' 0.5 2        prints -0.125 0xbe000000\n"
                  "  gradix eval 26 -0                  prints 0 0x00000000\n"
                  "  gradix eval inquad 0x3f000000      prints 0.25 0x3e800000\n"
                  "  printf 'OutBounce 0.5\\nInBack 0.5 2\\n' | gradix eval --batch");
  return {command, [command, batch, &common] {
            const std::vector<std::string> operands = command->remaining();
            if (*batch && !operands.empty())
              throw ToolError("--batch reads its lines from standard input and takes no " + std::string(kOperands) +
                              " (got '" + operands[0] + "')");
            Session session(common.module);
            return *batch ? Batch(session).Run() : EvaluateOne(session, operands);
          }};
}
