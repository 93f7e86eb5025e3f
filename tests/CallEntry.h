// Calls an entry point with a given number of 32-bit arguments. On 32-bit
// Windows it also measures how far the stack pointer moved: a __stdcall
// callee removes exactly its own arguments, so the difference must be 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct EntryCall {
  std::uintptr_t result;       // the full result register
  std::ptrdiff_t imbalance;    // stack bytes the callee left or took (i686 only)
};

EntryCall CallEntry(void* entry, std::span<const std::uintptr_t> words);
