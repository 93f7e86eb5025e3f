// gradix explore: one self-contained page of all the curves. The page
// computes every result itself, at any time and overshoot, with the curves
// compiled for the browser (embedded in it); it carries a set of this
// module's own results, which it checks them against as it opens, and shows
// nothing if one differs.
#include <bit>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "ExplorePage.h"
#include "Numbers.h"
#include "Printable.h"
#include "OutputFile.h"
#include "Session.h"
#include "Utf8Paths.h"

namespace {

// The times and overshoots of the check: the ends, the middle and on
// either side of the plot's view, where the curves pass their branches; the
// Back curves at no overshoot, the usual one and a large one.
constexpr const char* kCheckTimes[] = {"-0.25", "0", "0.1", "0.25", "0.5", "0.75", "0.9", "1", "1.25", "nan"};
constexpr const char* kCheckOvershoots[] = {"0", "1.70158", "3.5"};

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

std::string HexDigits(std::uint32_t bits) { return BitPattern(bits).substr(2); }

// What the page is told of its writer, and the module's results it checks
// its own curves against: [position, time, overshoot, result], bits in hex.
std::string PageData(Session& session, std::size_t& checks) {
  std::string data = "{";
#if defined(_WIN32)
  data += "\"program\":\"gradix.exe\",\"build\":\"the Windows build\"";
#else
  data += "\"program\":\"gradix\",\"build\":\"the native build\"";
#endif
  data += ",\n\"module\":" + JsonString(Utf8FromPath(PathFromUtf8(session.Module().Path()).filename()));
  data += ",\n\"checks\":[";
  checks = 0;
  for (const Expression& expression : kExpressions) {
    std::vector<std::uint32_t> overshoots{0};
    if (expression.shape == Shape::Overshoot) {
      overshoots.clear();
      for (const char* overshoot : kCheckOvershoots) overshoots.push_back(ReadSingleOrFail(overshoot));
    }
    for (const std::uint32_t overshoot : overshoots)
      for (const char* time_text : kCheckTimes) {
        const std::uint32_t time = ReadSingleOrFail(time_text);
        const std::uint32_t result = session.Evaluate(expression, time, overshoot);
        data += (checks++ == 0 ? "\n[" : ",\n[") + std::to_string(expression.position) + ",\"" + HexDigits(time) +
                "\",\"" + HexDigits(overshoot) + "\",\"" + HexDigits(result) + "\"]";
      }
  }
  return data + "\n]}";
}

}  // namespace

Command AddExploreCommand(CLI::App& program, CommonOptions& common) {
  auto out = std::make_shared<std::string>("gradix-explore.html");
  CLI::App* command =
      program.add_subcommand("explore", "Write a page that computes, shows, reads off and animates every curve");
  command->add_option("--out", *out, "The page to write")->type_name("FILE.html")->capture_default_str();
  AddCommonOptions(*command, common);
  command->footer(
      "Writes one self-contained page of the curves: it fetches nothing and needs no file beside "
      "it. It computes every result at any time and overshoot (1.70158 the usual) with the "
      "module's own curve source compiled for the browser, and checks it, as it opens, against "
      "results of the module that it carries. Open it in a browser: it shows the grid of all "
      "curves and the chosen one large with its formula, reads off the time, the result and its "
      "bits as eval prints them, moves objects by the curves, and exports CSS and CSV.\n\n"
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
            std::size_t checks = 0;
            const std::string data = PageData(session, checks);
            page.Write(kExplorePageHead);
            page.Write(data);
            page.Write(kExplorePageTail);
            page.Commit();
            std::printf("wrote %s (%zu bytes): %zu curves, checked at %zu results of the module\n",
                        Printable(page.Path(), Keep::kUtf8).c_str(),
                        kExplorePageHead.size() + data.size() + kExplorePageTail.size(), kExpressionCount, checks);
            return kExitDone;
          }};
}
