// The digests of gradix verify and the file that holds them.
//
// A block's digest is a 64-bit hash of its result bits in input order; a
// range's digest is the hash of its 256 block digests. The file (all numbers
// little-endian, as both builds write them):
//   "GRADXVF2"                    8 bytes
//   mode                          u32: 0 full, 1 sampled
//   inputs                        u64: InputsFingerprint() of the writer
//   platform                      32 bytes, printable ASCII, NUL-padded
//   expressions                   u32, at least 1; then for each, by
//                                 ascending position:
//     position                    u32
//     block digests               65,536 u64
//   recorded blocks               u32; then for each, by ascending
//                                 (position, block), of an expression above
//                                 (at most kMostRecordedBlocks of each):
//     position, block, count      u32 each; count is the block's inputs
//     result bits                 count u32
// and nothing after.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "VerifyInputs.h"

std::uint64_t BlockDigest(const std::vector<std::uint32_t>& values);

// A run given a reference records the results of this many of each
// expression's differing blocks at most: a block of a full run is 256 KiB.
inline constexpr std::uint32_t kMostRecordedBlocks = 16;
std::uint64_t RangeDigest(const std::vector<std::uint64_t>& blocks, std::uint32_t range);

// What one run wrote: the block digests of each expression it evaluated and
// the result bits of the blocks it was asked to record.
struct DigestFile {
  Mode mode = Mode::kFull;
  std::uint64_t inputs = 0;
  std::string platform;
  std::map<int, std::vector<std::uint64_t>> blocks;                            // by position
  std::map<std::pair<int, std::uint32_t>, std::vector<std::uint32_t>> values;  // by position, block
};

// The file's bytes.
std::string DigestFileBytes(const DigestFile& digest);

// Reads and checks a digest file. Throws ToolError, naming path, if it is not
// one, is damaged (recorded results that do not hash to their block's digest
// among the damage), or was made of other inputs than this program's.
DigestFile ReadDigestFile(const std::string& path);

// Throws ToolError, with the reason in one line, unless the digests a (from
// a_name) and b (from b_name) cover the same expressions in the same mode.
// (ReadDigestFile has refused a file made of other inputs.)
void CheckComparable(const DigestFile& a, const std::string& a_name, const DigestFile& b, const std::string& b_name);
