// gradix eval: one expression at one time, or a stream of them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Batch.h"
#include "BatchLine.h"
#include "Commands.h"
#include "CurveNames.h"
#include "Help.h"
#include "Numbers.h"
#include "Session.h"

namespace {

int EvaluateOne(Session& session, const std::vector<std::string>& operands) {
  const std::vector<std::string_view> words(operands.begin(), operands.end());
  Request request;
  std::string fault;
  if (!ReadRequest(words, request, fault)) {
#if defined(_WIN32)
    // 'InBack(' as a Unix shell quotes it: cmd.exe passes the quotes on.
    const std::string_view curve = words.empty() ? std::string_view() : words[0];
    const bool quoted = curve.size() > 2 && curve.front() == '\'' && curve.back() == '\'';
    if (quoted && FindCurve(curve.substr(1, curve.size() - 2)))
      fault = "unknown curve '" + std::string(curve) + "'; cmd.exe keeps single quotes as letters: write \"" +
              std::string(curve.substr(1, curve.size() - 2)) + "\" in double quotes";
#endif
    throw ToolError(fault);
  }
  const std::uint32_t bits = session.Evaluate(*request.expression, request.time, request.overshoot);
  std::printf("%s %s\n", ShortestDecimal(bits).c_str(), BitPattern(bits).c_str());
  return kExitDone;
}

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
  // The usage lines that CLI11 cannot derive: the operands are read by the
  // command itself, since CLI11 would take -inf and -nan for options.
  command->formatter(std::make_shared<HelpFormatter>(
      std::vector<std::string>{"[OPTIONS] " + std::string(kOperands), "[OPTIONS] --batch < LINES"}));
  command->allow_extras();
  auto batch = std::make_shared<bool>(false);
  command->add_flag("--batch", *batch,
                    "Read lines CURVE TIME [OVERSHOOT] from standard input and answer each with its result's "
                    "bits, or error: and why; exit status 1 if any line was bad");
  AddCommonOptions(*command, common);
  const std::string gradix(kProgram);
  command->footer(
      "Prints the result as the shortest decimal that reads back as the same single, then its bits. "
      "TIME and OVERSHOOT are decimals (0.5, -0, 1e-30, inf, -inf, nan) or bit patterns (0x3f000000). "
      "nan is the quiet NaN 0x7fc00000 and -nan 0xffc00000; nan(123) is refused: any other NaN is written "
      "as its bit pattern, such as 0x7fc0007b or the signalling 0x7f800001. "
      "The Back curves need an OVERSHOOT; the others take none.\n\n" +
      CurveList() +
#if defined(_WIN32)
      "\nExamples, in cmd.exe and PowerShell alike:\n"
#else
      "\nExamples:\n"
#endif
      "  " + gradix + " eval OutBounce 0.5          prints 0.765625 0x3f440000\n"
      "  " + gradix + " eval " + ShellWord("InBack(") + " 0.5 2        prints -0.125 0xbe000000\n"
      "  " + gradix + " eval 26 -0                  prints 0 0x00000000\n"
      "  " + gradix + " eval inquad 0x3f000000      prints 0.25 0x3e800000\n"
#if defined(_WIN32)
      "Lines from a file, as lines.txt holding OutBounce 0.5 and InBack 0.5 2 on two lines, "
      "in cmd.exe:\n"
      "  gradix.exe eval --batch < lines.txt\n"
      "and in PowerShell:\n"
      "  Get-Content lines.txt | gradix.exe eval --batch");
#else
      "  printf 'OutBounce 0.5\\nInBack 0.5 2\\n' | gradix eval --batch");
#endif
  return {command, [command, batch, &common] {
            if (std::find(common.after_separator.begin(), common.after_separator.end(), std::string_view("--")) !=
                common.after_separator.end())
              throw ToolError("-- comes once, before the operands " + std::string(kOperands));
            std::vector<std::string> operands = command->remaining();
            operands.insert(operands.end(), common.after_separator.begin(), common.after_separator.end());
            if (*batch && !operands.empty())
              throw ToolError("--batch reads its lines from standard input and takes no " + std::string(kOperands) +
                              " (got '" + operands[0] + "')");
            Session session(common.module);
            return *batch ? Batch(session, stdin, stdout).Run() : EvaluateOne(session, operands);
          }};
}
