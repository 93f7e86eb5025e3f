#include "Help.h"

#include <utility>

namespace {

// Where an option's or a command's description starts.
constexpr std::size_t kColumn = 22;

// Appends text wrapped at word breaks to lines of at most width columns,
// each after indent blanks but the first, which continues the line already
// begun at column start. A word longer than a line stands on its own.
void AppendWrapped(std::string& out, std::string_view text, std::size_t start, std::size_t indent,
                   std::size_t width = kHelpWidth) {
  std::size_t column = start;
  bool line_begun = false;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (word.empty()) continue;
    if (line_begun && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      line_begun = false;
    }
    if (line_begun) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_begun = true;
  }
}

// A name in the left column and its text in the right, wrapped there; a
// name too wide for the column has the text start on the next line.
std::string Row(const std::string& name, std::string_view text) {
  std::string out = "  " + name;
  if (out.size() + 2 > kColumn) {
    out += "\n";
    out += std::string(kColumn, ' ');
  } else {
    out += std::string(kColumn - out.size(), ' ');
  }
  AppendWrapped(out, text, kColumn, kColumn);
  return out + "\n";
}

}  // namespace

std::string ShellWord(std::string_view word) {
#if defined(_WIN32)
  return "\"" + std::string(word) + "\"";
#else
  if (word.find_first_of(" \t()'\"\\|&;<>*?[]$`!#~{}") == std::string_view::npos) return std::string(word);
  return "'" + std::string(word) + "'";
#endif
}

std::string Wrapped(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with(' '))
      out += line;
    else
      AppendWrapped(out, line, 0, 0);
    if (end != std::string_view::npos) out += '\n';
  }
  return out;
}

HelpFormatter::HelpFormatter(std::vector<std::string> usages) : usages_(std::move(usages)) {}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
  std::vector<std::string> usages = usages_;
  if (usages.empty()) usages.push_back(app->get_subcommands({}).empty() ? "[OPTIONS]" : "COMMAND [OPTIONS]");
  std::string out;
  for (std::size_t i = 0; i < usages.size(); ++i) out += (i == 0 ? "Usage: " : "       ") + name + " " + usages[i] + "\n";
  return out;
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
  const std::string& description = app->get_description();
  return description.empty() ? std::string() : Wrapped(description) + "\n\n";
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
  const std::string& footer = app->get_footer();
  return footer.empty() ? std::string() : Wrapped(footer) + "\n";
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
  return Row(command->get_name(), command->get_description());
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool is_positional) const {
  return Row(make_option_name(option, is_positional) + make_option_opts(option), make_option_desc(option));
}

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool is_positional) const {
  std::string names = CLI::Formatter::make_option_name(option, is_positional);
  for (std::size_t comma = names.find(','); comma != std::string::npos; comma = names.find(',', comma + 2))
    names.insert(comma + 1, " ");
#if defined(_WIN32)
  // /? asks for the help as --help does (Main turns one into the other).
  if (names == "-h, --help") names += ", /?";
#endif
  return names;
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  if (!option->get_option_text().empty()) return " " + option->get_option_text();
  if (option->get_type_size() == 0) return "";
  // The type name alone: after a colon the parser would add the words of
  // its checks ("UINT:UINT in [1 - 1024]").
  const std::string type = option->get_type_name();
  return " " + type.substr(0, type.find(':'));
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
  std::string description = option->get_description();
  if (!option->get_default_str().empty()) description += " (default: " + option->get_default_str() + ")";
  return description;
}
