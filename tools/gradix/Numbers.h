// Singles as a user writes them: a decimal (0.5, -0, 1e-30, inf, -inf, nan)
// or a bit pattern (0x3f000000); and as gradix prints them. nan is the quiet
// NaN 0x7fc00000 (-nan 0xffc00000); any other NaN is written as its pattern.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class NumberFault {
  kNone,
  kNotANumber,
  kPatternTooWide,  // a bit pattern of more than 32 bits
  kTooLarge,        // a finite decimal that would round to an infinity
  kTooSmall,        // a decimal other than zero that would round to zero
  kNanPayload,      // nan(...): the payload would be dropped; a pattern says it
};

// Reads text as a single; on kNone, bits holds it.
NumberFault ReadSingle(std::string_view text, std::uint32_t& bits);

// The one-line complaint about text, for a fault ReadSingle gave.
std::string DescribeNumberFault(NumberFault fault, std::string_view text);

// Reads text as a single, or throws ToolError.
std::uint32_t ReadSingleOrFail(std::string_view text);

// The shortest decimal that reads back as the same single: 0.765625, -0,
// 1e-30, inf, nan.
std::string ShortestDecimal(std::uint32_t bits);

// Writes 0x and eight lower-case hex digits to out, which has room for them.
inline constexpr std::size_t kBitPatternLength = 10;
void WriteBitPattern(std::uint32_t bits, char* out);
std::string BitPattern(std::uint32_t bits);
