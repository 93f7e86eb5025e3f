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

// The text of the file at path, for --times @PATH.
std::string ReadListFile(const std::string& path) {
  std::FILE* file = OpenForReading(path);
  if (!file) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
  std::string text;
  char block[4096];
  for (std::size_t read; (read = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, read);
  const bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) throw ToolError("cannot read " + path);
  return text;
}

// "0,0.5 1": times apart by commas, blanks or both; "@PATH": the times in
// that file, apart by line ends too, for lists longer than a command line
// can be (32767 characters on Windows).
std::vector<std::uint32_t> ReadTimes(const std::string& option) {
  const std::string list = option.starts_with('@') ? ReadListFile(option.substr(1)) : option;
  std::vector<std::uint32_t> times;
  for (std::size_t i = 0; i < list.size();) {
    const std::size_t end = std::min(list.find_first_of(", \t\r\n", i), list.size());
    if (end > i) times.push_back(ReadSingleOrFail(std::string_view(list).substr(i, end - i)));
    i = end + 1;
  }
  if (times.empty()) throw ToolError("--times names no time");
  return times;
}

int PrintTable(Session& session, const TableOptions& options) {
  const std::vector<std::uint32_t> times = ReadTimes(options.times);
  const std::uint32_t overshoot = ReadSingleOrFail(options.overshoot);

  // The cells first, to size the columns to them.
  std::vector<std::string> header = {"pos", "curve"};
  for (std::uint32_t time : times) header.push_back(options.bits ? BitPattern(time) : ShortestDecimal(time));
  std::vector<std::vector<std::string>> rows;
  for (const Expression& expression : kExpressions) {
    std::vector<std::string> row = {std::to_string(expression.position), std::string(expression.curve)};
    for (std::uint32_t time : times) {
      const std::uint32_t result = session.Evaluate(expression, time, overshoot);
      row.push_back(options.bits ? BitPattern(result) : ShortestDecimal(result));
    }
    rows.push_back(std::move(row));
  }
  std::vector<std::size_t> widths(header.size());
  for (std::size_t column = 0; column < header.size(); ++column) {
    widths[column] = header[column].size();
    for (const auto& row : rows) widths[column] = std::max(widths[column], row[column].size());
  }

  std::printf("Results of the module; %s at overshoot %s.\n\n", CurvesOfShape(Shape::Overshoot).c_str(),
              ShortestDecimal(overshoot).c_str());
  rows.insert(rows.begin(), header);
  for (const auto& row : rows) {
    // Numbers to the right, the curve's name to the left.
    std::printf("%*s  %-*s", static_cast<int>(widths[0]), row[0].c_str(), static_cast<int>(widths[1]), row[1].c_str());
    for (std::size_t column = 2; column < row.size(); ++column)
      std::printf("  %*s", static_cast<int>(widths[column]), row[column].c_str());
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
