// The least that an expression routine can do under the host interface, in
// the three kinds the module's routines come in:
//   one fetch     fetch the time, mark the result as a float, return t * t;
//   two fetches   the same, then fetch the overshoot: return t * s;
//   a library call
//                 fetch one single, mark the result, return the single of
//                 cos, sin or pow(2, a) of it, widened, through the binding
//                 the curves use (CRuntime.h), so that the call and its x87
//                 return on i686 are the curves' own.
// Compiled as the module's code is and called through pointers whose values
// the compiler cannot know, they are the floors that the module's routines
// are measured against: each routine against the least routine of its kind.
#include <bit>
#include <cstdint>

#include "CRuntime.h"
#include "HostInterface.h"
#include "LeastRoutines.h"

namespace {

float FetchTime(RunObject* object, ParameterToken token) {
  const float t = std::bit_cast<float>(object->Host->FetchFirstParameter(object, ParameterTypeFloat, token));
  object->ObjectFlags |= ResultIsFloat;
  return t;
}

std::uint32_t GRADIX_CALL OneFetch(RunObject* object, ParameterToken token) {
  const float t = FetchTime(object, token);
  return std::bit_cast<std::uint32_t>(t * t);
}

std::uint32_t GRADIX_CALL TwoFetches(RunObject* object, ParameterToken token) {
  HostContext* const host = object->Host;
  const std::uint32_t time = host->FetchFirstParameter(object, ParameterTypeFloat, token);
  object->ObjectFlags |= ResultIsFloat;
  const float s = std::bit_cast<float>(host->FetchNextParameter(object, ParameterTypeFloat, token));
  return std::bit_cast<std::uint32_t>(std::bit_cast<float>(time) * s);
}

template <double (*Call)(double)>
std::uint32_t GRADIX_CALL LibraryCall(RunObject* object, ParameterToken token) {
  const float a = FetchTime(object, token);
  return std::bit_cast<std::uint32_t>(static_cast<float>(Call(a)));
}

double PowerOfTwo(double g) { return CurveLibrary::CRuntime::Pow(2.0, g); }

}  // namespace

LeastRoutines volatile least_routines = {
    OneFetch,
    TwoFetches,
    LibraryCall<CurveLibrary::CRuntime::Cos>,
    LibraryCall<CurveLibrary::CRuntime::Sin>,
    LibraryCall<PowerOfTwo>,
};
