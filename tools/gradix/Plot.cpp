// gradix plot: every curve drawn from the module's own results, one SVG a
// curve and an overview of them all in a grid (PNG). Drawing is done by cairo,
// which only the native build has; the Windows build says so.
#include <memory>
#include <string>

#include "Commands.h"
#include "Numbers.h"
#include "Printable.h"
#include "Session.h"

#if defined(GRADIX_WITH_CAIRO)
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "OutputFile.h"
#include "OutputPath.h"
#include "Utf8Paths.h"

namespace {

// The overview: a grid of panels, in position order, row by row.
constexpr int kColumns = 7;
constexpr int kRows = (kExpressionCount + kColumns - 1) / kColumns;
constexpr double kPanelWidth = 240;
constexpr double kPanelHeight = 200;

// A curve on its own, in points.
constexpr double kSvgWidth = 480;
constexpr double kSvgHeight = 360;

struct Range {
  double low, high;
};

// A curve's results, NaN where the module gave an infinity or a NaN.
using Results = std::vector<double>;

std::vector<Results> Evaluate(Session& session, std::uint32_t overshoot) {
  std::vector<Results> curves;
  for (const Expression& expression : kExpressions) {
    Results results;
    for (int i = 0; i <= kPlotSteps; ++i) {
      const float time = static_cast<float>(i) / static_cast<float>(kPlotSteps);
      const float result = std::bit_cast<float>(session.Evaluate(expression, std::bit_cast<std::uint32_t>(time), overshoot));
      results.push_back(std::isfinite(result) ? result : NAN);
    }
    curves.push_back(std::move(results));
  }
  return curves;
}

// One range for every panel, so that the 0 and 1 levels line up across the
// grid; wide enough for the furthest overshoot.
Range CommonRange(const std::vector<Results>& curves) {
  Range range{0, 1};
  for (const Results& results : curves)
    for (double result : results)
      if (!std::isnan(result)) range = {std::min(range.low, result), std::max(range.high, result)};
  const double margin = 0.08 * (range.high - range.low);
  return {range.low - margin, range.high + margin};
}

void Text(cairo_t* cr, const std::string& text, double x, double y, double align) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_move_to(cr, x - align * extents.x_advance, y);
  cairo_show_text(cr, text.c_str());
}

// One curve in the box at (x, y) of width w and height h: the levels 0 and
// 1, the bands beyond them where a curve overshoots, the axes and the curve.
void DrawPanel(cairo_t* cr, double x, double y, double w, double h, const Expression& expression, const Results& results,
               const Range& range, const std::string& overshoot) {
  const double font = std::min(w, h) * 0.068;
  const double left = x + 2.2 * font, top = y + 2.0 * font;
  const double width = w - 3.0 * font, height = h - 4.0 * font;
  const auto X = [&](double t) { return left + t * width; };
  const auto Y = [&](double v) { return top + (range.high - v) / (range.high - range.low) * height; };

  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, font);

  cairo_set_source_rgb(cr, 1.0, 0.93, 0.84);
  cairo_rectangle(cr, left, Y(range.high), width, Y(1) - Y(range.high));
  cairo_rectangle(cr, left, Y(0), width, Y(range.low) - Y(0));
  cairo_fill(cr);

  const double dash = font * 0.35;
  cairo_set_line_width(cr, std::max(0.8, font * 0.07));
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  cairo_set_dash(cr, &dash, 1, 0);
  for (double level : {0.0, 1.0}) {
    cairo_move_to(cr, left, Y(level));
    cairo_line_to(cr, left + width, Y(level));
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);

  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_move_to(cr, left, top);
  cairo_line_to(cr, left, top + height);
  cairo_line_to(cr, left + width, top + height);
  for (double t : {0.25, 0.5, 0.75, 1.0}) {
    cairo_move_to(cr, X(t), top + height);
    cairo_line_to(cr, X(t), top + height + 0.35 * font);
  }
  cairo_stroke(cr);
  for (double t : {0.0, 0.5, 1.0}) Text(cr, ShortestDecimal(std::bit_cast<std::uint32_t>(static_cast<float>(t))), X(t), top + height + 1.35 * font, 0.5);
  for (double level : {0.0, 1.0}) Text(cr, level == 0 ? "0" : "1", left - 0.4 * font, Y(level) + 0.35 * font, 1.0);

  cairo_set_font_size(cr, font * 1.15);
  Text(cr, std::to_string(expression.position) + "  " + std::string(expression.curve), left, y + 1.35 * font, 0);
  if (expression.shape == Shape::Overshoot) {
    cairo_set_font_size(cr, font * 0.9);
    Text(cr, "s = " + overshoot, left + width, y + 1.35 * font, 1.0);
  }

  cairo_save(cr);
  cairo_rectangle(cr, left, top, width, height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.1, 0.33, 0.72);
  cairo_set_line_width(cr, std::max(1.2, font * 0.14));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  bool drawing = false;
  for (int i = 0; i <= kPlotSteps; ++i) {
    if (std::isnan(results[i])) {
      drawing = false;
      continue;
    }
    const double t = static_cast<double>(i) / kPlotSteps;
    if (drawing)
      cairo_line_to(cr, X(t), Y(results[i]));
    else
      cairo_move_to(cr, X(t), Y(results[i]));
    drawing = true;
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// cairo's write callback: the bytes go to the OutputFile in closure.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<OutputFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Finishes a surface drawn for file and puts the file in place; throws
// ToolError if cairo could not draw or write it.
void Finish(cairo_surface_t* surface, cairo_t* cr, OutputFile& file) {
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
    status = cairo_surface_write_to_png_stream(surface, &WriteToFile, &file);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // A failed write is the file's to report, with the system's reason.
  if (status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR)
    throw ToolError("cannot draw " + file.Path() + ": " + cairo_status_to_string(status));
  file.Commit();
}

std::string FileIn(const std::string& directory, std::string_view name) {
  return Utf8FromPath(PathFromUtf8(directory) / PathFromUtf8(name));
}

std::string SvgName(const Expression& expression) { return std::string(expression.curve) + ".svg"; }

constexpr std::string_view kOverviewName = "curves.png";

int Plot(Session& session, const std::string& directory, const std::string& overshoot_text) {
  const std::uint32_t overshoot = ReadSingleOrFail(overshoot_text);
  const std::string overshoot_shown = ShortestDecimal(overshoot);
  // Every file's place is checked before the first is drawn.
  MakeOutputFolder(directory);
  for (const Expression& expression : kExpressions) CheckOutputPath(FileIn(directory, SvgName(expression)));
  CheckOutputPath(FileIn(directory, kOverviewName));
  const std::vector<Results> curves = Evaluate(session, overshoot);
  const Range range = CommonRange(curves);

  for (const Expression& expression : kExpressions) {
    OutputFile file(FileIn(directory, SvgName(expression)));
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(&WriteToFile, &file, kSvgWidth, kSvgHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    DrawPanel(cr, 0, 0, kSvgWidth, kSvgHeight, expression, curves[expression.position], range, overshoot_shown);
    Finish(surface, cr, file);
  }

  OutputFile file(FileIn(directory, kOverviewName));
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kColumns * kPanelWidth, kRows * kPanelHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (const Expression& expression : kExpressions)
    DrawPanel(cr, expression.position % kColumns * kPanelWidth, expression.position / kColumns * kPanelHeight,
              kPanelWidth, kPanelHeight, expression, curves[expression.position], range, overshoot_shown);
  Finish(surface, cr, file);
  std::printf("wrote %zu curves as SVG and the overview %s\n", kExpressionCount,
              Printable(file.Path(), Keep::kUtf8).c_str());
  return kExitDone;
}

}  // namespace
#endif

Command AddPlotCommand(CLI::App& program, CommonOptions& common) {
  struct PlotOptions {
    std::string directory = "gradix-plots";
    std::string overshoot{kUsualOvershoot};
  };
  auto options = std::make_shared<PlotOptions>();
  CLI::App* command = program.add_subcommand("plot", "Draw every curve from the module's results (native build only)");
  command->add_option("--out", options->directory, "The directory to write to")->type_name("DIR")->capture_default_str();
  command->add_option("--overshoot", options->overshoot, "The overshoot of the Back curves")
      ->type_name("S")
      ->capture_default_str();
  AddCommonOptions(*command, common);
  command->footer(
      "Draws every curve from the module's own results at " + std::to_string(kPlotSteps + 1) +
      " times from 0 to 1:\n"
      "CURVE.svg for each of the " + std::to_string(kExpressionCount) + ", and curves.png, an overview of all " +
      std::to_string(kExpressionCount) + " in a grid.\n"
      "The shaded bands lie beyond the levels 0 and 1, where a curve overshoots.\n\n"
      "Example:\n"
      "  gradix plot --out build/plots");
  return {command, [options, &common]() -> int {
#if defined(GRADIX_WITH_CAIRO)
            Session session(common.module);
            return Plot(session, options->directory, options->overshoot);
#else
            throw ToolError("this build cannot plot: drawing needs cairo, which only the native gradix has");
#endif
          }};
}
