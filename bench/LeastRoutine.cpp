// The least an expression routine can do under the host interface: fetch the
// time, mark the result as a float, return t * t. Compiled as the module's
// code is and called through a pointer whose value the compiler cannot know,
// it is the floor that the module's routines are measured against.
#include <bit>
#include <cstdint>

#include "HostInterface.h"

namespace {

std::uint32_t GRADIX_CALL LeastRoutine(RunObject* object, ParameterToken token) {
  HostContext* const host = object->Host;
  const float t = std::bit_cast<float>(host->FetchFirstParameter(object, ParameterTypeFloat, token));
  object->ObjectFlags |= ResultIsFloat;
  return std::bit_cast<std::uint32_t>(t * t);
}

}  // namespace

ExpressionRoutine volatile least_routine_pointer = LeastRoutine;
