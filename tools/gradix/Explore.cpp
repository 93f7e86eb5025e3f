// gradix explore: one self-contained page of all the curves, from the
// module's own results. The page holds every curve at the times of plot and
// on a wider view, and the Back curves at a range of overshoots; it draws
// them, reads them off and animates them, and computes none of them.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Commands.h"
#include "ExplorePage.h"
#include "Numbers.h"
#include "Printable.h"
#include "OutputFile.h"
#include "Session.h"
#include "Utf8Paths.h"

namespace {

// The times (kFirst + i) / kSteps as singles, i = 0 .. kTimeCount - 1: plot's
// times i / kPlotSteps from 0 to 1, and on to -0.25 and 1.25 on either side.
constexpr int kSteps = kPlotSteps;
constexpr int kFirst = -kSteps / 4;
constexpr int kLast = kSteps + kSteps / 4;
constexpr int kTimeCount = kLast - kFirst + 1;

// The Back curves' overshoots: the singles nearest k / 10 for k = 0 to 40,
// with the usual overshoot in its place between 1.7 and 1.8.
constexpr int kOvershootTenths = 40;

std::uint32_t Time(int i) {
  return std::bit_cast<std::uint32_t>(static_cast<float>(kFirst + i) / static_cast<float>(kSteps));
}

std::vector<std::uint32_t> Overshoots(std::size_t& usual) {
  const std::uint32_t usual_bits = ReadSingleOrFail(kUsualOvershoot);
  std::vector<std::uint32_t> overshoots;
  for (int k = 0; k <= kOvershootTenths; ++k) {
    // Read from the decimal, so that 0.3 is the single nearest 3/10 and not
    // the rounding of a double quotient.
    const std::string decimal = std::to_string(k / 10) + "." + std::to_string(k % 10);
    const std::uint32_t bits = ReadSingleOrFail(decimal);
    if (std::bit_cast<float>(usual_bits) < std::bit_cast<float>(bits) && usual == 0) {
      usual = overshoots.size();
      overshoots.push_back(usual_bits);
    }
    overshoots.push_back(bits);
  }
  return overshoots;
}

// Appends a single as the page reads it back: its shortest decimal, which
// the page reads as the nearest double and rounds to the nearest single.
// Where that would not give back these bits (a NaN, whose sign and payload no
// decimal carries, an infinity, which the page's reading does not take, or a
// reading that rounds otherwise), the bits follow the decimal after a colon.
void AppendSingle(std::string& out, std::uint32_t bits) {
  const std::string decimal = ShortestDecimal(bits);
  out += decimal;
  double value = 0;
  const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  const bool reads_back = error == std::errc() && end == decimal.data() + decimal.size() && std::isfinite(value) &&
                          std::bit_cast<std::uint32_t>(static_cast<float>(value)) == bits;
  if (!reads_back) out += ":" + BitPattern(bits).substr(2);
}

// A JSON string that no </script> in it can end.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A series of singles as a JSON string, apart by spaces.
std::string Series(const std::vector<std::uint32_t>& singles) {
  std::string out = "\"";
  for (std::size_t i = 0; i < singles.size(); ++i) {
    if (i > 0) out += ' ';
    AppendSingle(out, singles[i]);
  }
  return out + "\"";
}

// The results of an expression at every time, as a series.
std::string Results(Session& session, const Expression& expression, const std::vector<std::uint32_t>& times,
                    std::uint32_t overshoot) {
  std::vector<std::uint32_t> results;
  for (std::uint32_t time : times) results.push_back(session.Evaluate(expression, time, overshoot));
  return Series(results);
}

// The results the page embeds, as JSON.
std::string PageData(Session& session) {
  std::vector<std::uint32_t> times;
  for (int i = 0; i < kTimeCount; ++i) times.push_back(Time(i));
  std::size_t usual = 0;
  const std::vector<std::uint32_t> overshoots = Overshoots(usual);

  std::string data = "{";
#if defined(_WIN32)
  data += "\"program\":\"gradix.exe\",\"build\":\"the Windows build\"";
#else
  data += "\"program\":\"gradix\",\"build\":\"the native build\"";
#endif
  data += ",\n\"module\":" + JsonString(Utf8FromPath(PathFromUtf8(session.Module().Path()).filename()));
  data += ",\n\"steps\":" + std::to_string(kSteps) + ",\"first\":" + std::to_string(kFirst);
  data += ",\n\"times\":" + Series(times);
  data += ",\n\"overshoots\":" + Series(overshoots) + ",\"usualOvershoot\":" + std::to_string(usual);
  data += ",\n\"curves\":[";
  for (const Expression& expression : kExpressions) {
    data += expression.position == 0 ? "\n" : ",\n";
    data += "{\"position\":" + std::to_string(expression.position) + ",\"curve\":" + JsonString(expression.curve) +
            ",\"title\":" + JsonString(expression.title) + ",\"results\":";
    if (expression.shape == Shape::Overshoot) {
      data += "[";
      for (std::size_t k = 0; k < overshoots.size(); ++k)
        data += (k == 0 ? "\n" : ",\n") + Results(session, expression, times, overshoots[k]);
      data += "]";
    } else {
      data += Results(session, expression, times, 0);
    }
    data += "}";
  }
  return data + "\n]}";
}

}  // namespace

Command AddExploreCommand(CLI::App& program, CommonOptions& common) {
  auto out = std::make_shared<std::string>("gradix-explore.html");
  CLI::App* command = program.add_subcommand("explore", "Write a page that shows every curve from the module's results");
  command->add_option("--out", *out, "The page to write")->type_name("FILE.html")->capture_default_str();
  AddCommonOptions(*command, common);
  command->footer(
      "Writes one self-contained page of the module's own results: it fetches nothing and needs no "
      "file beside it. It holds every curve at the " + std::to_string(kSteps + 1) + " times from 0 to 1 and on from " +
      ShortestDecimal(Time(0)) + " to " + ShortestDecimal(Time(kTimeCount - 1)) + ", and the Back curves at overshoots 0 to " +
      std::to_string(kOvershootTenths / 10) + " by tenths and at " + std::string(kUsualOvershoot) +
      ". Open it in a browser: it shows the "
      "grid of all curves and the chosen one large with its formula, reads off the time, the result "
      "and its bits as eval prints them, and moves a marker with the curve.\n\n"
      "Example:\n"
#if defined(_WIN32)
      "  gradix.exe explore --out curves.html");
#else
      "  gradix explore --out explore.html");
#endif
  return {command, [out, &common]() -> int {
            // The page is checked and opened before the module is.
            OutputFile page(*out);
            Session session(common.module);
            const std::string data = PageData(session);
            page.Write(kExplorePageHead);
            page.Write(data);
            page.Write(kExplorePageTail);
            page.Commit();
            std::printf("wrote %s (%zu bytes): %zu curves at %d times\n", Printable(page.Path(), Keep::kUtf8).c_str(),
                        kExplorePageHead.size() + data.size() + kExplorePageTail.size(), kExpressionCount, kTimeCount);
            return kExitDone;
          }};
}
