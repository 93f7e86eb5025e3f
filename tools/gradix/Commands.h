// The commands of gradix. Each lives in a file of its own and adds itself to
// the program's parser; Main lists them. A command reports a failure by
// throwing ToolError (Failures.h): Main prints its one line and exits with
// kExitFailure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "Failures.h"

// What every command understands, whichever it is.
struct CommonOptions {
  std::string module;  // empty: the module built beside this program
  std::vector<const char*> after_separator;  // the arguments after --
};

// A command's subcommand in the parser, and what runs it once the command
// line is parsed. run returns the exit status.
struct Command {
  CLI::App* app;
  std::function<int()> run;
};

// An option's value that must not be empty: '' names no file, and taking it
// for "none given" would do other work than was asked (a full run on all
// cores, the default module).
inline const CLI::Validator kNotEmpty(
    [](const std::string& value) { return value.empty() ? std::string("an empty value names nothing") : std::string(); },
    "", "not empty");

// Adds the options that every command takes to one of them.
void AddCommonOptions(CLI::App& command, CommonOptions& common);

Command AddEvalCommand(CLI::App& program, CommonOptions& common);
Command AddTableCommand(CLI::App& program, CommonOptions& common);
Command AddPlotCommand(CLI::App& program, CommonOptions& common);
Command AddInfoCommand(CLI::App& program, CommonOptions& common);
Command AddVerifyCommand(CLI::App& program, CommonOptions& common);
Command AddExploreCommand(CLI::App& program, CommonOptions& common);

// plot draws the curves at the times i / kPlotSteps, i = 0 to kPlotSteps,
// and explore embeds the same times among its own.
inline constexpr int kPlotSteps = 480;

// The overshoot that table and plot give the Back curves unless told
// otherwise: the amount that makes the curve overshoot by about 10 %.
inline constexpr std::string_view kUsualOvershoot = "1.70158";
