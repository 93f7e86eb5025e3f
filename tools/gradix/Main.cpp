// gradix: a host of our own for the Gradix module. It loads the module the
// way the host runtime does and reaches the curves only through the module's
// entry points and expression routines.
//
// Its exit statuses are named in Failures.h.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "Commands.h"
#include "Help.h"
#include "LoadedModule.h"
#include "Printable.h"
#include "WideText.h"

namespace {

// What --version says: the release, the build and the module that a command
// loads without --module. GRADIX_VERSION, GRADIX_BUILD and GRADIX_COMPILER
// come from the project's one version, the build's target system and the
// compiler's full version as the build found it (the cross compiler's own
// macros say 12.0 for 12.2).
std::string VersionText() {
  const std::string module = ModuleBesideThisProgram();
  return "gradix " GRADIX_VERSION "\n"
         "build: " GRADIX_BUILD ", " GRADIX_COMPILER "\n"
         "default module: " + (module.empty() ? "none (the system does not say where gradix is)" : Printable(module, Keep::kUtf8));
}

}  // namespace

void AddCommonOptions(CLI::App& command, CommonOptions& common) {
  command.set_version_flag("--version", VersionText, "Show the version, the build and the module loaded by default");
  command.add_option("--module", common.module,
                     "The module to load (default: " + std::string(kModuleFile) + " beside " + std::string(kProgram) + ")")
      ->type_name("PATH")
      ->check(kNotEmpty);
}

namespace {

// The quiet end of a reader that has gone (| head -1) is no failure to
// report; anything else that standard output refuses is.
int ReportLostOutput(const std::string& name, const LostOutput& lost) {
  if (!lost.reader_gone)
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", name.c_str(),
                 lost.error != 0 ? std::strerror(lost.error) : "write error");
  return kExitFailure;
}

// Writes out what standard output still holds; status, or the status of a
// failure, said in one line.
int FinishOutput(const std::string& name, int status) {
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return status;
  return ReportLostOutput(name, LostOutput::Now());
}

// CLI11's words said plainly: an option given without its value ("--threads:
// 1 required UINT:UINT in [1 - 1024] missing"), too many or too few values
// ("--times: At Most 1 required but received 2") and an argument that no
// option takes ("The following argument was not expected: x", of which
// extras, the command's own list, is the reliable form); any other of its
// messages as it is.
std::string Plain(const CLI::ParseError& error, const std::vector<std::string>& extras) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) && !extras.empty())
    return "unexpected argument '" + extras[0] + "'";
  if (!dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return what;
  const std::size_t colon = what.find(": 1 required ");
  if (colon != std::string::npos && what.ends_with(" missing")) return what.substr(0, colon) + " needs a value";
  for (const std::string_view bound : {": At least ", ": At Most "}) {
    const std::size_t at = what.find(bound);
    const std::size_t required = what.find(" required but received ", at);
    if (at == std::string::npos || required == std::string::npos) continue;
    const std::string option = what.substr(0, at);
    const std::string wanted = what.substr(at + bound.size(), required - at - bound.size());
    const std::string received = what.substr(required + std::string_view(" required but received ").size());
    if (wanted == "1") return option + " is given more than once";
    return option + " takes " + wanted + " values, not " + received;
  }
  return what;
}

// The commands the program lists: all but those that this build hides
// (plot, on Windows).
std::vector<const Command*> Listed(const std::vector<Command>& commands) {
  std::vector<const Command*> listed;
  for (const Command& command : commands)
    if (!command.app->get_group().empty()) listed.push_back(&command);
  return listed;
}

std::string CommandNames(const std::vector<Command>& commands) {
  const std::vector<const Command*> listed = Listed(commands);
  std::string names;
  for (std::size_t i = 0; i < listed.size(); ++i)
    names += (i == 0 ? "" : i + 1 == listed.size() ? " and " : ", ") + listed[i]->app->get_name();
  return names;
}

// The program's help: what it does, its commands, how to reach a command's
// help, and the exit statuses.
void DescribeProgram(CLI::App& program) {
  const std::string gradix(kProgram);
#if defined(_WIN32)
  program.description(gradix + " evaluates, tabulates, explores, inspects and verifies Gradix.mfx, the module beside it, "
                      "through the module's entry points, as the runtime that loads it does.");
  program.footer("Run " + gradix + " help COMMAND, or " + gradix + " COMMAND /?, for a command's options and "
                 "examples. The examples work in cmd.exe and in PowerShell; in PowerShell, in the folder that "
                 "holds gradix.exe, type .\\gradix.exe where they say gradix.exe.\n\n"
                 "Exit status: 0 done; 1 eval --batch met a bad line, or verify --compare found a difference; "
                 "2 failed, for the reason given in one line.");
#else
  program.description(gradix + " evaluates, tabulates, plots, explores, inspects and verifies the Gradix module "
                      "through its entry points, as the host runtime does.");
  program.footer("Run " + gradix + " help COMMAND, or " + gradix + " COMMAND --help, for a command's options and "
                 "examples.\n\n"
                 "Exit status: 0 done; 1 eval --batch met a bad line, or verify --compare found a difference; "
                 "2 failed, for the reason given in one line.");
#endif
}

// gradix help [COMMAND]: the program's help or a command's, on standard
// output.
int Help(const CLI::App& program, const std::vector<Command>& commands, const std::vector<const char*>& arguments) {
  // help -h (or --help, or /? on Windows) asks the help of help: the program's.
  if (arguments.size() == 2 || (arguments.size() == 3 && (std::string_view(arguments[2]) == "-h" ||
                                                         std::string_view(arguments[2]) == "--help"))) {
    std::fputs(program.help().c_str(), stdout);
    return FinishOutput("gradix", kExitDone);
  }
  for (const Command& command : commands)
    if (arguments.size() == 3 && command.app->get_name() == arguments[2]) {
      std::fputs(command.app->help(std::string(kProgram)).c_str(), stdout);
      return FinishOutput("gradix", kExitDone);
    }
  const std::string asked = arguments.size() == 3 ? Printable(arguments[2], Keep::kUtf8) : "";
  std::fprintf(stderr, "gradix: help %s; the commands are %s\n",
               arguments.size() == 3 ? ("knows no command '" + asked + "'").c_str() : "takes one COMMAND",
               CommandNames(commands).c_str());
  return kExitFailure;
}

int Run(int argc, const char* const* argv) {
  CLI::App program("", std::string(kProgram));
  DescribeProgram(program);
  // Set before the commands are added, since each takes them from the
  // program: the help's layout, and options that start with - on every
  // build, /x being a path or a word (but /?, below).
  program.formatter(std::make_shared<HelpFormatter>());
  program.set_help_flag("-h,--help", "Show this help");
  program.allow_windows_style_options(false);
  CommonOptions common;
  AddCommonOptions(program, common);
  // One line a command; a new command adds its own.
  const std::vector<Command> commands = {
      AddEvalCommand(program, common),
      AddTableCommand(program, common),
      AddPlotCommand(program, common),
      AddInfoCommand(program, common),
      AddVerifyCommand(program, common),
      AddExploreCommand(program, common),
  };
  // A command that this build hides has left the group of the listed ones.
  for (const Command* command : Listed(commands)) command->app->group("Commands");
  program.require_subcommand(1);

  // What follows -- is the command's own, in its order; CLI11 would give it
  // to the program instead, reversed.
  std::vector<const char*> arguments(argv, argv + argc);
  const auto separator = std::find_if(arguments.begin() + 1, arguments.end(), [](const char* a) { return std::string_view(a) == "--"; });
  if (separator != arguments.end()) {
    common.after_separator.assign(separator + 1, arguments.end());
    arguments.erase(separator, arguments.end());
  }
#if defined(_WIN32)
  // /? is the help, as it is of Windows' own programs.
  for (std::size_t i = 1; i < arguments.size(); ++i)
    if (std::string_view(arguments[i]) == "/?") arguments[i] = "--help";
#endif
  if (arguments.size() > 1 && std::string_view(arguments[1]) == "help") return Help(program, commands, arguments);
  // CLI11 would take the next argument as the value of --name= .
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument.starts_with("--") && argument.find('=') == argument.size() - 1) {
      std::fprintf(stderr, "gradix: %s gives its option no value\n", Printable(argument, Keep::kUtf8).c_str());
      return kExitFailure;
    }
  }

  try {
    program.parse(static_cast<int>(arguments.size()), arguments.data());
  } catch (const CLI::CallForHelp& help) {
    return FinishOutput("gradix", program.exit(help));
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return FinishOutput("gradix", 0);
  } catch (const CLI::ParseError& error) {
    if (argc == 1) {
      std::fputs(program.help().c_str(), stderr);
      return kExitFailure;
    }
    std::string name = "gradix";
    const CLI::App* parsed = &program;
    for (const Command& command : commands)
      if (command.app->parsed()) {
        name += " " + command.app->get_name();
        parsed = command.app;
      }
    const std::vector<std::string> unknown = program.remaining();
    if (name == "gradix" && !unknown.empty() && !unknown[0].starts_with('-')) {
      std::fprintf(stderr, "gradix: unknown command '%s'; the commands are %s\n",
                   Printable(unknown[0], Keep::kUtf8).c_str(), CommandNames(commands).c_str());
      return kExitFailure;
    }
    if (name == "gradix" && unknown.empty() && dynamic_cast<const CLI::RequiredError*>(&error)) {
      std::fprintf(stderr, "gradix: no command given; the commands are %s\n", CommandNames(commands).c_str());
      return kExitFailure;
    }
    if (name == "gradix" && !unknown.empty()) {
      std::fprintf(stderr, "gradix: unknown option '%s'; see %s --help\n", Printable(unknown[0], Keep::kUtf8).c_str(),
                   std::string(kProgram).c_str());
      return kExitFailure;
    }
    std::fprintf(stderr, "%s: %s; see %s%s --help\n", name.c_str(),
                 Printable(Plain(error, parsed->remaining()), Keep::kUtf8).c_str(), std::string(kProgram).c_str(),
                 name.substr(std::string_view("gradix").size()).c_str());
    return kExitFailure;
  }
  const Command* chosen = nullptr;
  for (const Command& command : commands)
    if (command.app->parsed()) chosen = &command;
  const std::string name = "gradix " + chosen->app->get_name();
  // Only eval reads operands of its own.
  if (!common.after_separator.empty() && !chosen->app->get_allow_extras()) {
    std::fprintf(stderr, "%s: takes no arguments, but got '%s' after --\n", name.c_str(),
                 Printable(common.after_separator[0], Keep::kUtf8).c_str());
    return kExitFailure;
  }

  try {
    return FinishOutput(name, chosen->run());
  } catch (const LostOutput& lost) {
    return ReportLostOutput(name, lost);
  } catch (const std::exception& error) {
    // A ToolError, or a failure of the system (memory, files) said as well.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), Printable(error.what(), Keep::kUtf8).c_str());
  }
  return kExitFailure;
}

}  // namespace

#if defined(_WIN32)
// Ctrl-C or Ctrl-Break ends the program as a shell reports an interrupt,
// with status 130 (and a closed console with 129), not the 0 that Wine would
// give; nothing more of it runs. A file being written is deleted as its
// handle closes (OutputFile).
BOOL WINAPI EndOnInterrupt(DWORD event) {
  TerminateProcess(GetCurrentProcess(), event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 129);
  return TRUE;
}

// The command line as UTF-16 (wmain, linked with -municode), turned into the
// UTF-8 that the rest of the program holds. main's char arguments would be in
// the ANSI code page, which maps letters it lacks to look-alikes: infinity to
// 8, a minus sign to -, fullwidth digits to digits.
extern "C" int wmain(int argc, wchar_t** wide) {
  SetConsoleCtrlHandler(EndOnInterrupt, TRUE);
  // Every line ends in \n alone, as on the native build: text mode would
  // write \r\n for the commands that print through it and \n for those
  // that write bytes (eval --batch), two conventions in one program.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(Utf8FromWide(wide[i]));
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return Run(argc, argv.data());
}
#else
// A standard stream that the caller closed is opened on /dev/null, in the
// direction it cannot be used, before anything else is: otherwise the next
// file opened would take its descriptor, and what is written to standard
// error (a progress line) would land in that file. Writing to the output
// then still fails, and says so; reading the input still fails.
void HoldStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor)
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF &&
        open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY) != descriptor)
      _exit(kExitFailure);
}

int main(int argc, char** argv) {
  HoldStandardStreams();
  return Run(argc, argv);
}
#endif
