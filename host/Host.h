// Our own host: drives a loaded module's expressions exactly as the host
// runtime would. It declares the run object through GetRunObjectInfos, hands
// parameters over through its own fetch services in a host context at the
// real offsets, and reads the ResultIsFloat flag. It never calls a curve.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ExpressionTable.h"
#include "LoadedModule.h"
#include "ModuleInterface.h"

// What a module declares of itself through its entry points.
struct ModuleDeclaration {
  std::uint32_t infos[10];  // GetInfos for kinds 0 to 9
  RunObjectInfos record;
  std::uint32_t data_size;
  const std::uint32_t* dependencies;
};

// Reads the declaration; on a missing entry point returns false and names it.
bool ReadDeclaration(const LoadedModule& module, ModuleDeclaration& declaration, std::string& error);

// One evaluation as the host sees it.
struct Evaluation {
  std::uint32_t bits;   // the routine's 32-bit result
  bool is_float;        // ResultIsFloat was set in ObjectFlags
};

// Evaluates expressions through one run object. Not shared between threads:
// give each thread its own.
class ExpressionHost {
 public:
  explicit ExpressionHost(const ExpressionRoutine* routines);

  // Evaluates the expression at position with these parameter bits; the
  // overshoot is handed over only if the routine asks for a second parameter.
  Evaluation Evaluate(int position, std::uint32_t time, std::uint32_t overshoot = 0);

 private:
  static std::uint32_t GRADIX_CALL FetchFirst(RunObject* object, std::int32_t type, ParameterToken token);
  static std::uint32_t GRADIX_CALL FetchNext(RunObject* object, std::int32_t type, ParameterToken token);

  // The host context comes first, so the run object's context pointer leads
  // back to the whole host.
  struct Context {
    HostContext host;
    std::uint32_t parameters[2];  // time, overshoot
  };

  const ExpressionRoutine* routines_;
  Context context_;
  RunObject object_;
};
