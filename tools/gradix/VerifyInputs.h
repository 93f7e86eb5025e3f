// The inputs of gradix verify: which (time, overshoot) bits each expression
// is evaluated at, in which blocks and in which order.
//
// Each expression's inputs fall into 65,536 blocks. A one-parameter
// expression's block b holds the time patterns b << 16 to (b << 16) + 65535:
// all of them in a full run (2^32 in all); in a sampled run every 4096th,
// plus the special values that fall in the block. The Back curves take
// seeded (time, overshoot) pairs instead: 4,096 a block in a full run (2^28
// in all), 16 in a sampled one, and the special pairs in block 0.
#pragma once

#include <cstdint>
#include <vector>

#include "ExpressionTable.h"

inline constexpr std::uint32_t kBlocks = 65536;
inline constexpr std::uint32_t kTimesPerBlock = 65536;  // the low 16 bits of the time
inline constexpr std::uint32_t kRanges = 256;           // by the top eight bits of the block
inline constexpr std::uint32_t kBlocksPerRange = kBlocks / kRanges;

enum class Mode : std::uint32_t { kFull = 0, kSampled = 1 };

// splitmix64's finaliser: it spreads the seeded pairs and mixes the digests.
inline std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9u;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// "full" or "sampled".
const char* ModeName(Mode mode);

struct Input {
  std::uint32_t time;
  std::uint32_t overshoot;
};

// The inputs of one block, in the order they are digested.
void BlockInputs(Mode mode, Shape shape, std::uint32_t block, std::vector<Input>& inputs);

// How many inputs all blocks of an expression of this shape hold.
std::uint64_t InputCount(Mode mode, Shape shape);

// A hash of what decides the inputs: the block layout and every input of a
// sampled run, the seeded pairs included. Two digests can be compared only if
// they were made of the same inputs.
std::uint64_t InputsFingerprint();
