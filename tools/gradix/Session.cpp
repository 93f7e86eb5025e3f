// The module a command works on, opened and declared as the host does (Session.h).
#include "Session.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "Failures.h"
#include "Utf8Paths.h"

namespace {

// An absolute path keeps the loader from searching its own directories for
// a file that is not where the user said.
std::string Absolute(const std::string& path) {
#if defined(_WIN32)
  // The system's own rules: std::filesystem::absolute takes \\?\C:\x for
  // a relative path and puts the current folder before it.
  const std::filesystem::path wide = PathFromUtf8(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size ? GetFullPathNameW(wide.c_str(), size, full.data(), nullptr) : 0;
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return Utf8FromPath(full);
#else
  // dlopen searches only for a name without a slash, and LoadedModule gives
  // such a name one; a path made absolute could pass the system's length
  // limit.
  return path;
#endif
}

}  // namespace

Session::Session(const std::string& path) {
  const std::string wanted = path.empty() ? ModuleBesideThisProgram() : path;
  if (wanted.empty()) throw ToolError("cannot find the module beside gradix: the system does not say where gradix is");
#if defined(_WIN32)
  const std::string built = path.empty() ? " (Gradix.mfx must sit beside gradix.exe, or be named with --module PATH)" : "";
#else
  const std::string built = path.empty() ? " (build it with make, or name one with --module PATH)" : "";
#endif
  const std::filesystem::path file = PathFromUtf8(wanted);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (std::filesystem::is_directory(status)) throw ToolError("no module at " + wanted + ": it is a folder" + built);
  if (!std::filesystem::is_regular_file(status)) throw ToolError("no module at " + wanted + built);
  std::string why;
  module_ = LoadedModule::Open(Absolute(wanted), why);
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
