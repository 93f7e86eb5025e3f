// The help of gradix on each build: the program's name and the quoting of
// its examples, and a layout within 80 columns in plain words. The Windows
// build speaks as a Windows program does (gradix.exe, Gradix.mfx, examples
// for cmd.exe and PowerShell); the native one as a Unix program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#if defined(_WIN32)
inline constexpr std::string_view kProgram = "gradix.exe";
inline constexpr std::string_view kModuleFile = "Gradix.mfx";
#else
inline constexpr std::string_view kProgram = "gradix";
inline constexpr std::string_view kModuleFile = "Gradix.so";
#endif

// The widest line that the help prints.
inline constexpr std::size_t kHelpWidth = 80;

// A word of an example as its shell takes it whole, for a word that holds
// what a shell reads as its own syntax. On Windows it stands in double
// quotes, which cmd.exe and PowerShell both take off (cmd.exe keeps single
// quotes as letters; PowerShell reads ( and a leading @ as its own); a
// Unix shell takes it in single quotes where it holds a ( or the like, and
// as it is otherwise.
std::string ShellWord(std::string_view word);

// The text with each line that starts with a letter wrapped at word breaks
// to kHelpWidth columns; a line that starts with a blank (an example, a row
// of a table) is kept as it is.
std::string Wrapped(std::string_view text);

// The layout of every help text: option and command columns wrapped within
// kHelpWidth, an option's value named by its type name alone (never the
// parser's own words for its checks and exclusions), its default said in
// words, and usage lines of the command's own.
class HelpFormatter : public CLI::Formatter {
 public:
  // usages: what follows the command's name on each usage line; none gives
  // "[OPTIONS]", or "COMMAND [OPTIONS]" for a program of commands.
  explicit HelpFormatter(std::vector<std::string> usages = {});

  std::string make_usage(const CLI::App* app, std::string name) const override;
  std::string make_description(const CLI::App* app) const override;
  std::string make_footer(const CLI::App* app) const override;
  std::string make_subcommand(const CLI::App* command) const override;
  std::string make_option(const CLI::Option* option, bool is_positional) const override;
  std::string make_option_name(const CLI::Option* option, bool is_positional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_option_desc(const CLI::Option* option) const override;

 private:
  std::vector<std::string> usages_;
};
