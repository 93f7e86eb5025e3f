// The module's side of the host interface: the run-object declaration record
// that GetRunObjectInfos fills, and the shapes of the information entry points
// a host calls. Shared by the module and our own hosts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "HostInterface.h"

// A 32-bit argument (a number or a pointer) that the module never reads.
using Word = std::uintptr_t;

// Filled by the module into a record the host supplies. The offsets are the
// host's on 32-bit Windows.
struct RunObjectInfos {
  const void* Conditions;
  const void* Actions;
  const ExpressionRoutine* Expressions;
  std::uint16_t ConditionCount;
  std::uint16_t ActionCount;
  std::uint16_t ExpressionCount;
  std::uint16_t SizeValue;         // host-defined
  std::uint32_t ObjectFlags;       // host-defined
  std::uint8_t Byte24;             // host-defined
  std::uint8_t Byte25;             // never written: stays as the host supplied it
  std::uint16_t Field26;           // host-defined
  std::uint32_t Identifier;        // four characters in memory order
  std::uint16_t Field32;           // host-defined
};

// The identifier "QMTV" in memory order: the little-endian value whose lowest
// byte is 'Q'.
inline constexpr std::uint32_t kRunObjectIdentifier = 'Q' | 'M' << 8 | 'T' << 16 | 'V' << 24;

#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(RunObjectInfos, Conditions) == 0);
static_assert(offsetof(RunObjectInfos, Actions) == 4);
static_assert(offsetof(RunObjectInfos, Expressions) == 8);
static_assert(offsetof(RunObjectInfos, ConditionCount) == 12);
static_assert(offsetof(RunObjectInfos, ActionCount) == 14);
static_assert(offsetof(RunObjectInfos, ExpressionCount) == 16);
static_assert(offsetof(RunObjectInfos, SizeValue) == 18);
static_assert(offsetof(RunObjectInfos, ObjectFlags) == 20);
static_assert(offsetof(RunObjectInfos, Byte24) == 24);
static_assert(offsetof(RunObjectInfos, Byte25) == 25);
static_assert(offsetof(RunObjectInfos, Field26) == 26);
static_assert(offsetof(RunObjectInfos, Identifier) == 28);
static_assert(offsetof(RunObjectInfos, Field32) == 32);
#endif

// A condition routine: the run object and two 32-bit parameters.
using ConditionRoutine = std::int32_t(GRADIX_CALL*)(RunObject* object, Word first, Word second);

// The information entry points, as a host calls them.
using GetInfosEntry = std::uint32_t(GRADIX_CALL*)(std::uint32_t kind);
using GetRunObjectInfosEntry = std::uint16_t(GRADIX_CALL*)(Word unused, RunObjectInfos* infos);
using GetRunObjectDataSizeEntry = std::uint32_t(GRADIX_CALL*)(Word, Word);
using GetDependenciesEntry = const std::uint32_t*(GRADIX_CALL*)();
