// gradix table: every expression, by position, at a list of times.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "CurveNames.h"
#include "Help.h"
#include "Numbers.h"
#include "Session.h"
#include "TimesList.h"

namespace {

struct TableOptions {
  std::string times = "0,0.25,0.5,0.75,1";
  std::string overshoot{kUsualOvershoot};
  bool bits = false;
};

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
                      "The times, apart by commas: decimals or bit patterns; @FILE reads them from a file "
                      "(apart by commas, blanks or line ends)")
      ->type_name("LIST")
      ->capture_default_str();
  command->add_option("--overshoot", options->overshoot, "The overshoot of the Back curves")
      ->type_name("S")
      ->capture_default_str();
  command->add_flag("--bits", options->bits, "Show each result's bit pattern instead of its decimal");
  AddCommonOptions(*command, common);
  const std::string gradix(kProgram);
  command->footer(
#if defined(_WIN32)
      "Examples, in cmd.exe and PowerShell alike (PowerShell reads a leading @ as its own unless it "
      "stands in double quotes):\n"
#else
      "Examples:\n"
#endif
      "  " + gradix + " table\n"
      "  " + gradix + " table --times 0,0.1,0.9,1 --overshoot 2.5\n"
      "  " + gradix + " table --times=-inf,-0,nan,inf --bits\n"
      "  " + gradix + " table --times " + ShellWord("@times.txt"));
  return {command, [options, &common] {
            Session session(common.module);
            return PrintTable(session, *options);
          }};
}
