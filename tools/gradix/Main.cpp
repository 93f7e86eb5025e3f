// gradix: a host of our own for the Gradix module. It loads the module the
// way the host runtime does and reaches the curves only through the module's
// entry points and expression routines.
//
// Exit status: 0 done; 1 eval --batch met a bad line, or verify --compare
// found a difference; 2 nothing done, for
// the reason given on standard error.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Commands.h"

void AddCommonOptions(CLI::App& command, CommonOptions& common) {
  command.add_option("--module", common.module, "The module to load (default: Gradix.mfx or Gradix.so beside gradix)")
      ->type_name("PATH");
}

int main(int argc, char** argv) {
  CLI::App program("Evaluates, tabulates, plots and inspects the Gradix module through its entry points.", "gradix");
  CommonOptions common;
  AddCommonOptions(program, common);
  // One line a command; a new command adds its own.
  const Command commands[] = {
      AddEvalCommand(program, common),
      AddTableCommand(program, common),
      AddPlotCommand(program, common),
      AddInfoCommand(program, common),
      AddVerifyCommand(program, common),
  };
  program.require_subcommand(1);
  program.footer("Run gradix COMMAND --help for the options and examples of a command.");

  try {
    program.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return program.exit(help);
  } catch (const CLI::ParseError& error) {
    if (argc == 1) {
      std::fputs(program.help().c_str(), stderr);
      return kExitFailure;
    }
    std::string name = "gradix";
    for (const Command& command : commands)
      if (command.app->parsed()) name += " " + command.app->get_name();
    const std::vector<std::string> unknown = program.remaining();
    if (name == "gradix" && !unknown.empty() && !unknown[0].starts_with('-')) {
      std::string known;
      for (std::size_t i = 0; i < std::size(commands); ++i)
        known += (i == 0 ? "" : i + 1 == std::size(commands) ? " and " : ", ") + commands[i].app->get_name();
      std::fprintf(stderr, "gradix: unknown command '%s'; the commands are %s\n", unknown[0].c_str(), known.c_str());
      return kExitFailure;
    }
    std::fprintf(stderr, "%s: %s; see %s --help\n", name.c_str(), error.what(), name.c_str());
    return kExitFailure;
  }
  const Command* chosen = nullptr;
  for (const Command& command : commands)
    if (command.app->parsed()) chosen = &command;

  try {
    const int status = chosen->run();
    return std::fflush(stdout) == 0 ? status : kExitFailure;
  } catch (const std::exception& error) {
    // A ToolError, or a failure of the system (memory, files) said as well.
    std::fflush(stdout);
    std::fprintf(stderr, "gradix %s: %s\n", chosen->app->get_name().c_str(), error.what());
  }
  return kExitFailure;
}
