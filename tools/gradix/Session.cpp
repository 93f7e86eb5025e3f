#include "Session.h"

#include <filesystem>
#include <system_error>

#include "Commands.h"
#include "Utf8Paths.h"

Session::Session(const std::string& path) {
  const std::string wanted = path.empty() ? ModuleBesideThisProgram() : path;
  if (wanted.empty()) throw ToolError("cannot find the module beside gradix: the system does not say where gradix is");
  const std::string built = path.empty() ? " (build it with make, or name one with --module PATH)" : "";
  const std::filesystem::path file = PathFromUtf8(wanted);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (std::filesystem::is_directory(status)) throw ToolError("no module at " + wanted + ": it is a folder" + built);
  if (!std::filesystem::is_regular_file(status)) throw ToolError("no module at " + wanted + built);
  // An absolute path keeps the loader from searching its own directories
  // for a file that is not where the user said.
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  std::string why;
  module_ = LoadedModule::Open(error ? wanted : Utf8FromPath(absolute), why);
  if (!module_) throw ToolError(why);
  if (!ReadDeclaration(*module_, declaration_, why)) throw ToolError(why);
  for (const Expression& expression : kExpressions)
    if (!declaration_.record.Expressions[expression.position])
      throw ToolError("module " + module_->Path() + " has no routine for expression " + std::to_string(expression.position));
  host_ = std::make_unique<ExpressionHost>(declaration_.record.Expressions);
}

std::uint32_t Session::Evaluate(const Expression& expression, std::uint32_t time, std::uint32_t overshoot) {
  const Evaluation evaluation = host_->Evaluate(expression.position, time, overshoot);
  if (!evaluation.is_float)
    throw ToolError("module " + module_->Path() + " did not mark the result of " + std::string(expression.title) +
                    " as a float");
  return evaluation.bits;
}
