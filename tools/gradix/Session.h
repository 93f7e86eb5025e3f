// The module a command works on: loaded the way the host runtime loads it,
// declared through its entry points, and evaluated through its expression
// routines with a run object and fetch services of our own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ExpressionTable.h"
#include "Host.h"
#include "LoadedModule.h"

class Session {
 public:
  // Opens the module at path, or the one built beside this program if path
  // is empty. Throws ToolError if it is missing, cannot be loaded, lacks an
  // entry point or lacks a routine of the expression list.
  explicit Session(const std::string& path);

  const LoadedModule& Module() const { return *module_; }
  const ModuleDeclaration& Declaration() const { return declaration_; }

  // The result bits of one expression. The overshoot is offered to every
  // routine; only those that fetch a second parameter take it. Throws
  // ToolError if the routine does not mark its result as a float.
  std::uint32_t Evaluate(const Expression& expression, std::uint32_t time, std::uint32_t overshoot = 0);

 private:
  std::unique_ptr<LoadedModule> module_;
  ModuleDeclaration declaration_;
  std::unique_ptr<ExpressionHost> host_;
};
