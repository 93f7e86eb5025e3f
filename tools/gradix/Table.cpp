// gradix table: every expression, by position, at a list of times.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "CurveNames.h"
#include "Numbers.h"
#include "Session.h"
#include "Utf8Paths.h"

namespace {

struct TableOptions {
  std::string times = "0,0.25,0.5,0.75,1";
  std::string overshoot{kUsualOvershoot};
  bool bits = false;
};

// The most times a table takes (4 MiB of them), and the longest a time can
// be written: a list or a file beyond them is refused, not held.
constexpr std::size_t kMostTimes = 1 << 20;
constexpr std::size_t kLongestTime = 64;

// Reads "0,0.5 1" a piece at a time: times apart by commas, blanks or line
// ends, each read as it ends, so that memory holds the times and not the
// text they came in.
class TimesReader {
 public:
  explicit TimesReader(std::string source) : source_(std::move(source)) {}

  void Add(std::string_view text) {
    for (const char c : text) {
      if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        End();
      } else if (word_.size() == kLongestTime) {
        throw ToolError("cannot read '" + word_ + "...'" + source_ + " as a number: it is longer than any");
      } else {
        word_ += c;
      }
    }
  }

  std::vector<std::uint32_t> Finish() {
    End();
    if (times_.empty()) throw ToolError("--times names no time");
    return std::move(times_);
  }

 private:
  void End() {
    if (word_.empty()) return;
    if (times_.size() == kMostTimes)
      throw ToolError("--times lists more than " + std::to_string(kMostTimes) + " times" + source_);
    times_.push_back(ReadSingleOrFail(word_));
    word_.clear();
  }

  std::string source_;  // " in PATH", or empty for the command line
  std::string word_;
  std::vector<std::uint32_t> times_;
};

}  // namespace

// "0,0.5 1": times apart by commas, blanks or both; "@PATH": the times in
// that file, apart by line ends too, for lists longer than a command line
// can be (32767 characters on Windows).
std::vector<std::uint32_t> ReadTimes(const std::string& option) {
  if (!option.starts_with('@')) {
    TimesReader reader("");
    reader.Add(option);
    return reader.Finish();
  }
  const std::string path = option.substr(1);
  std::FILE* file = OpenForReading(path);
  if (!file) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(file, std::fclose);
  TimesReader reader(" in " + path);
  char block[4096];
  for (std::size_t read; (read = std::fread(block, 1, sizeof block, file)) > 0;)
    reader.Add(std::string_view(block, read));
  if (std::ferror(file)) throw ToolError("cannot read " + path);
  return reader.Finish();
}

namespace {

// A cell as the table shows it.
std::string Cell(std::uint32_t bits, bool as_bits) { return as_bits ? BitPattern(bits) : ShortestDecimal(bits); }

// Two passes over the module's results, the first for the widths of the
// columns and the second to print, so that a long list of times costs a few
// bytes a time and not a string a cell.
int PrintTable(Session& session, const TableOptions& options) {
  const std::vector<std::uint32_t> times = ReadTimes(options.times);
  const std::uint32_t overshoot = ReadSingleOrFail(options.overshoot);

  std::size_t name_width = std::string_view("curve").size();
  for (const Expression& expression : kExpressions) name_width = std::max(name_width, expression.curve.size());
  const int position_width = static_cast<int>(std::max<std::size_t>(3, std::to_string(kExpressionCount - 1).size()));
  std::vector<std::uint8_t> widths(times.size());
  for (std::size_t column = 0; column < times.size(); ++column) {
    std::size_t width = Cell(times[column], options.bits).size();
    for (const Expression& expression : kExpressions)
      width = std::max(width, Cell(session.Evaluate(expression, times[column], overshoot), options.bits).size());
    widths[column] = static_cast<std::uint8_t>(width);
  }

  std::printf("Results of the module; %s at overshoot %s.\n\n", CurvesOfShape(Shape::Overshoot).c_str(),
              ShortestDecimal(overshoot).c_str());
  // Numbers to the right, the curve's name to the left.
  std::printf("%*s  %-*s", position_width, "pos", static_cast<int>(name_width), "curve");
  for (std::size_t column = 0; column < times.size(); ++column)
    std::printf("  %*s", widths[column], Cell(times[column], options.bits).c_str());
  std::printf("\n");
  for (const Expression& expression : kExpressions) {
    std::printf("%*d  %-*s", position_width, expression.position, static_cast<int>(name_width),
                std::string(expression.curve).c_str());
    for (std::size_t column = 0; column < times.size(); ++column)
      std::printf("  %*s", widths[column],
                  Cell(session.Evaluate(expression, times[column], overshoot), options.bits).c_str());
    std::printf("\n");
  }
  return kExitDone;
}

}  // namespace

Command AddTableCommand(CLI::App& program, CommonOptions& common) {
  auto options = std::make_shared<TableOptions>();
  CLI::App* command = program.add_subcommand("table", "Tabulate all " + std::to_string(kExpressionCount) + " expressions at a list of times");
  command->add_option("--times", options->times,
                      "The times, apart by commas (decimals or bit patterns); @PATH reads them from a file")
      ->type_name("LIST")
      ->capture_default_str();
  command->add_option("--overshoot", options->overshoot, "The overshoot of the Back curves")
      ->type_name("S")
      ->capture_default_str();
  command->add_flag("--bits", options->bits, "Print each result's bit pattern instead of its decimal");
  AddCommonOptions(*command, common);
  command->footer(
      "Examples:\n"
      "  gradix table\n"
      "  gradix table --times 0,0.1,0.9,1 --overshoot 2.5\n"
      "  gradix table --times=-inf,-0,nan,inf --bits");
  return {command, [options, &common] {
            Session session(common.module);
            return PrintTable(session, *options);
          }};
}
