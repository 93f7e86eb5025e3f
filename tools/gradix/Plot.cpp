// gradix plot: every curve drawn from the module's own results, one SVG a
// curve and an overview of them all in a grid (PNG). The overview is drawn by
// cairo, which only the native build has; the Windows build says so.
#include <memory>
#include <string>

#include "Commands.h"
#include "Numbers.h"
#include "Printable.h"
#include "Session.h"

#if defined(GRADIX_WITH_CAIRO)
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "OutputFile.h"
#include "OutputPath.h"
#include "Utf8Paths.h"

namespace {

// The overview: a grid of panels, in position order, row by row; four to a
// row, so that the names stay legible where a page shows it 830 px wide.
constexpr int kColumns = 4;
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

// What a panel is drawn with: cairo for the overview's pixels, and SVG
// elements written out as they are, so that the SVG of a curve carries its
// words as text that can be selected and read aloud.
struct Colour {
  double r, g, b;
};
constexpr Colour kBand{1.0, 0.93, 0.84};
constexpr Colour kLevel{0.55, 0.55, 0.55};
constexpr Colour kInk{0.2, 0.2, 0.2};
constexpr Colour kCurve{0.1, 0.33, 0.72};

// A polyline's pieces: each a run of points drawn joined.
using Polyline = std::vector<std::vector<std::pair<double, double>>>;

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Fill(double x, double y, double w, double h, Colour colour) = 0;
  virtual void Stroke(const Polyline& lines, Colour colour, double width, double dash) = 0;
  // Text whose baseline starts at x, y; align 0.5 centres it there, 1 ends it there.
  virtual void Text(const std::string& text, double x, double y, double size, double align) = 0;
};

class CairoCanvas final : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {
    cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  }
  void Fill(double x, double y, double w, double h, Colour c) override {
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
  }
  void Stroke(const Polyline& lines, Colour c, double width, double dash) override {
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_set_line_width(cr_, width);
    cairo_set_dash(cr_, &dash, dash > 0 ? 1 : 0, 0);
    for (const auto& line : lines)
      for (std::size_t k = 0; k < line.size(); ++k)
        (k == 0 ? cairo_move_to : cairo_line_to)(cr_, line[k].first, line[k].second);
    cairo_stroke(cr_);
  }
  void Text(const std::string& text, double x, double y, double size, double align) override {
    cairo_set_source_rgb(cr_, kInk.r, kInk.g, kInk.b);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    cairo_move_to(cr_, x - align * extents.x_advance, y);
    cairo_show_text(cr_, text.c_str());
  }

 private:
  cairo_t* cr_;
};

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", x);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

std::string Rgb(Colour c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(c.r * 255)),
                static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
  return text;
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

class SvgCanvas final : public Canvas {
 public:
  SvgCanvas(double width, double height, std::string_view title) {
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           Number(width) + "pt\" height=\"" + Number(height) + "pt\" viewBox=\"0 0 " + Number(width) + " " +
           Number(height) + "\" font-family=\"sans-serif\">\n<title>" + Escaped(title) + "</title>\n";
    Fill(0, 0, width, height, {1, 1, 1});
  }
  void Fill(double x, double y, double w, double h, Colour c) override {
    out_ += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(w) + "\" height=\"" + Number(h) +
            "\" fill=\"" + Rgb(c) + "\"/>\n";
  }
  void Stroke(const Polyline& lines, Colour c, double width, double dash) override {
    out_ += "<path fill=\"none\" stroke=\"" + Rgb(c) + "\" stroke-width=\"" + Number(width) +
            "\" stroke-linejoin=\"round\"" + (dash > 0 ? " stroke-dasharray=\"" + Number(dash) + "\"" : "") + " d=\"";
    for (const auto& line : lines)
      for (std::size_t k = 0; k < line.size(); ++k)
        out_ += (k == 0 ? "M" : "L") + Number(line[k].first) + "," + Number(line[k].second);
    out_ += "\"/>\n";
  }
  void Text(const std::string& text, double x, double y, double size, double align) override {
    const char* anchor = align == 0 ? "start" : align == 1 ? "end" : "middle";
    out_ += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"" + Number(size) + "\" text-anchor=\"" +
            anchor + "\" fill=\"" + Rgb(kInk) + "\">" + Escaped(text) + "</text>\n";
  }
  std::string Finish() { return out_ + "</svg>\n"; }

 private:
  std::string out_;
};

// One curve in the box at (x, y) of width w and height h: the levels 0 and
// 1, the bands beyond them where a curve overshoots, the axes and the curve.
void DrawPanel(Canvas& canvas, double x, double y, double w, double h, const Expression& expression,
               const Results& results, const Range& range, const std::string& overshoot) {
  const double font = std::min(w, h) * 0.068;
  const double left = x + 2.2 * font, top = y + 2.0 * font;
  const double width = w - 3.0 * font, height = h - 4.0 * font;
  const auto X = [&](double t) { return left + t * width; };
  const auto Y = [&](double v) { return top + (range.high - v) / (range.high - range.low) * height; };

  canvas.Fill(left, Y(range.high), width, Y(1) - Y(range.high), kBand);
  canvas.Fill(left, Y(0), width, Y(range.low) - Y(0), kBand);
  canvas.Stroke({{{left, Y(0)}, {left + width, Y(0)}}, {{left, Y(1)}, {left + width, Y(1)}}}, kLevel,
                std::max(0.8, font * 0.07), font * 0.35);

  Polyline axes{{{left, top}, {left, top + height}, {left + width, top + height}}};
  for (double t : {0.25, 0.5, 0.75, 1.0}) axes.push_back({{X(t), top + height}, {X(t), top + height + 0.35 * font}});
  canvas.Stroke(axes, kInk, std::max(0.8, font * 0.07), 0);
  for (double t : {0.0, 0.5, 1.0})
    canvas.Text(ShortestDecimal(std::bit_cast<std::uint32_t>(static_cast<float>(t))), X(t), top + height + 1.35 * font,
                font, 0.5);
  for (double level : {0.0, 1.0}) canvas.Text(level == 0 ? "0" : "1", left - 0.4 * font, Y(level) + 0.35 * font, font, 1.0);

  canvas.Text(std::to_string(expression.position) + "  " + std::string(expression.curve), left, y + 1.35 * font,
              font * 1.15, 0);
  if (expression.shape == Shape::Overshoot) canvas.Text("s = " + overshoot, left + width, y + 1.35 * font, font * 0.9, 1.0);

  // The common range holds every result, so the curve stays in the box.
  Polyline curve;
  bool drawing = false;
  for (int i = 0; i <= kPlotSteps; ++i) {
    if (std::isnan(results[i])) {
      drawing = false;
      continue;
    }
    if (!drawing) curve.emplace_back();
    curve.back().emplace_back(X(static_cast<double>(i) / kPlotSteps), Y(results[i]));
    drawing = true;
  }
  canvas.Stroke(curve, kCurve, std::max(1.2, font * 0.14), 0);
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
  if (status == CAIRO_STATUS_SUCCESS)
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
    SvgCanvas canvas(kSvgWidth, kSvgHeight,
                     "The module's results of " + std::string(expression.title) + " at " +
                         std::to_string(kPlotSteps + 1) + " times from 0 to 1 (position " +
                         std::to_string(expression.position) +
                         (expression.shape == Shape::Overshoot ? ", overshoot " + overshoot_shown : "") +
                         "), drawn by gradix plot");
    DrawPanel(canvas, 0, 0, kSvgWidth, kSvgHeight, expression, curves[expression.position], range, overshoot_shown);
    file.Write(canvas.Finish());
    file.Commit();
  }

  OutputFile file(FileIn(directory, kOverviewName));
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kColumns * kPanelWidth, kRows * kPanelHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  CairoCanvas canvas(cr);
  for (const Expression& expression : kExpressions)
    DrawPanel(canvas, expression.position % kColumns * kPanelWidth, expression.position / kColumns * kPanelHeight,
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
  CLI::App* command = program.add_subcommand("plot", "Draw every curve from the module's results");
#if !defined(GRADIX_WITH_CAIRO)
  // Not listed where it cannot draw; asked for, it says what does.
  command->group("");
#endif
  command->add_option("--out", options->directory, "The folder to write to")->type_name("DIR")->capture_default_str();
  command->add_option("--overshoot", options->overshoot, "The overshoot of the Back curves")
      ->type_name("S")
      ->capture_default_str();
  AddCommonOptions(*command, common);
#if defined(GRADIX_WITH_CAIRO)
  command->footer(
      "Draws every curve from the module's own results at " + std::to_string(kPlotSteps + 1) +
      " times from 0 to 1: CURVE.svg for each of the " + std::to_string(kExpressionCount) +
      ", and curves.png, an overview of all " + std::to_string(kExpressionCount) + " in a grid. "
      "The shaded bands lie beyond the levels 0 and 1, where a curve overshoots.\n\n"
      "Example:\n"
      "  gradix plot --out plots");
#else
  command->footer("gradix.exe cannot plot: gradix.exe explore writes a page that shows every curve.");
#endif
  return {command, [options, &common]() -> int {
#if defined(GRADIX_WITH_CAIRO)
            Session session(common.module);
            return Plot(session, options->directory, options->overshoot);
#else
            throw ToolError("gradix.exe cannot plot; gradix.exe explore writes a page that shows every curve");
#endif
          }};
}
