// What the module needs of the host, in the host's own layout: the run
// object's header, the application's host context with its two parameter
// fetch services, and the shape of an expression routine. Shared by the
// module and by our own hosts (tests and tools).
//
// On 32-bit Windows the offsets are the host's and bind byte for byte; on a
// 64-bit build the same fields take natural pointer widths.
#pragma once

#include <cstddef>
#include <cstdint>

// The platform's convention for system interfaces on 32-bit Windows: the
// callee removes its arguments. Elsewhere there is only one convention.
#if defined(_WIN32) && !defined(_WIN64)
#define GRADIX_CALL __stdcall
#else
#define GRADIX_CALL
#endif

// Handed in by the host with every evaluation and handed back, unread, to
// every parameter fetch.
using ParameterToken = std::uint32_t;

// The parameter type code for a single-precision float.
inline constexpr std::int32_t ParameterTypeFloat = 2;

// In ObjectFlags: the 32 bits an expression routine returns are a single's.
inline constexpr std::uint16_t ResultIsFloat = 0x4000;

struct RunObject;

// Returns the next parameter's 32 bits; for ParameterTypeFloat a single's.
using FetchParameter = std::uint32_t(GRADIX_CALL*)(RunObject* object, std::int32_t type, ParameterToken token);

struct HostContext {
  std::byte host_fields[876];
  FetchParameter FetchFirstParameter;
  FetchParameter FetchNextParameter;
};

struct RunObject {
  std::byte host_header[8];
  HostContext* Host;
  std::byte host_fields[124 - 8 - sizeof(HostContext*)];
  std::uint16_t ObjectFlags;
  std::byte host_rest[58];
};

// An expression routine: fetches its parameters through the run object's
// host context and returns its result's 32 bits.
using ExpressionRoutine = std::uint32_t(GRADIX_CALL*)(RunObject* object, ParameterToken token);

#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(RunObject, Host) == 8);
static_assert(offsetof(RunObject, ObjectFlags) == 124);
static_assert(sizeof(RunObject) == 184);
static_assert(offsetof(HostContext, FetchFirstParameter) == 876);
static_assert(offsetof(HostContext, FetchNextParameter) == 880);
#endif
