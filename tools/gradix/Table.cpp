// gradix table: every expression, by position, at a list of times.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "CurveNames.h"
#include "Numbers.h"
#include "Session.h"
#include "TimesList.h"

namespace {

struct TableOptions {
  std::string times = "0,0.25,0.5,0.75,1";
  std::string overshoot{kUsualOvershoot};
  bool bits = false;
};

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
  return 0;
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
