/*
 * Reads what a loaded module declares about itself and runs its expression routines one at a time.
 * A routine gets its arguments by calling back: Evaluate stores them in context_, and the fetch
 * callbacks reach them through the object's Host pointer. Evaluations on one ExpressionHost share
 * that state, so they must not overlap.
 */
#include "Host.h"

#include <cstring>

bool ReadDeclaration(const LoadedModule& module, ModuleDeclaration& declaration, std::string& error) {
  auto get_infos = reinterpret_cast<GetInfosEntry>(module.Symbol("GetInfos"));
  auto get_record = reinterpret_cast<GetRunObjectInfosEntry>(module.Symbol("GetRunObjectInfos"));
  auto get_size = reinterpret_cast<GetRunObjectDataSizeEntry>(module.Symbol("GetRunObjectDataSize"));
  auto get_dependencies = reinterpret_cast<GetDependenciesEntry>(module.Symbol("GetDependencies"));
  // The first absent name in this order is reported, and none of the four is called unless all
  // exist.
  const char* missing = !get_infos          ? "GetInfos"
                        : !get_record       ? "GetRunObjectInfos"
                        : !get_size         ? "GetRunObjectDataSize"
                        : !get_dependencies ? "GetDependencies"
                                            : nullptr;
  if (missing) {
    error = "module " + module.Path() + " has no entry point " + missing;
    return false;
  }
  for (std::uint32_t kind = 0; kind < 10; ++kind) declaration.infos[kind] = get_infos(kind);
  std::memset(&declaration.record, 0, sizeof declaration.record);
  get_record(0, &declaration.record);
  declaration.data_size = get_size(0, 0);
  declaration.dependencies = get_dependencies();
  // By now declaration is filled in, so a false return here leaves the rejected module's values in
  // it.
  if (!declaration.record.Expressions || declaration.record.ExpressionCount != kExpressionCount) {
    error = "module " + module.Path() + " does not declare the " + std::to_string(kExpressionCount) + " expressions";
    return false;
  }
  return true;
}

ExpressionHost::ExpressionHost(const ExpressionRoutine* routines) : routines_(routines) {
  std::memset(&context_, 0, sizeof context_);
  std::memset(&object_, 0, sizeof object_);
  context_.host.FetchFirstParameter = &FetchFirst;
  context_.host.FetchNextParameter = &FetchNext;
  // This points into the same ExpressionHost, so a memberwise copy would still fetch from the
  // original's context_.
  object_.Host = &context_.host;
}

// position indexes routines_ unchecked; the caller keeps it in range.
Evaluation ExpressionHost::Evaluate(int position, std::uint32_t time, std::uint32_t overshoot) {
  context_.parameters[0] = time;
  context_.parameters[1] = overshoot;
  // Cleared so that a float flag left by one routine does not mark the next one's integer result.
  object_.ObjectFlags = 0;
  const std::uint32_t bits = routines_[position](&object_, 0);
  return {bits, (object_.ObjectFlags & ResultIsFloat) != 0};
}

std::uint32_t GRADIX_CALL ExpressionHost::FetchFirst(RunObject* object, std::int32_t, ParameterToken) {
  // The cast back holds only while host sits at the very start of Context.
  return reinterpret_cast<Context*>(object->Host)->parameters[0];
}

std::uint32_t GRADIX_CALL ExpressionHost::FetchNext(RunObject* object, std::int32_t, ParameterToken) {
  return reinterpret_cast<Context*>(object->Host)->parameters[1];
}
