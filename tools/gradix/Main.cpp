// gradix: a host of our own for the Gradix module. It loads the module the
// way the host runtime does and reaches the curves only through the module's
// entry points and expression routines.
//
// Exit status: 0 done; 1 eval --batch met a bad line, or verify --compare
// found a difference; 2 failed, for the one reason given on standard error.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "Commands.h"

void AddCommonOptions(CLI::App& command, CommonOptions& common) {
  command.add_option("--module", common.module, "The module to load (default: Gradix.mfx or Gradix.so beside gradix)")
      ->type_name("PATH");
}

namespace {

int Run(int argc, const char* const* argv) {
  CLI::App program("Evaluates, tabulates, plots and inspects the Gradix module through its entry points.", "gradix");
  // Options start with - on every build; /x is a path or a word. Set before
  // the commands are added, since each takes the setting from the program.
  program.allow_windows_style_options(false);
  CommonOptions common;
  AddCommonOptions(program, common);
  // One line a command; a new command adds its own.
  const Command commands[] = {
      AddEvalCommand(program, common),
      AddTableCommand(program, common),
      AddPlotCommand(program, common),
      AddInfoCommand(program, common),
      AddVerifyCommand(program, common),
      AddExploreCommand(program, common),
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

}  // namespace

#if defined(_WIN32)
// The command line as UTF-16 (wmain, linked with -municode), turned into the
// UTF-8 that the rest of the program holds. main's char arguments would be in
// the ANSI code page, which maps letters it lacks to look-alikes: infinity to
// 8, a minus sign to -, fullwidth digits to digits.
extern "C" int wmain(int argc, wchar_t** wide) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);
    arguments.push_back(std::move(argument));
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
