#include "Numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "Failures.h"

NumberFault ReadSingle(std::string_view text, std::uint32_t& bits) {
  const char* const end = text.data() + text.size();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const auto [stop, error] = std::from_chars(text.data() + 2, end, bits, 16);
    if (error == std::errc::result_out_of_range) return NumberFault::kPatternTooWide;
    return error == std::errc() && stop == end ? NumberFault::kNone : NumberFault::kNotANumber;
  }
  // from_chars takes a minus but no plus; a plus before anything but a
  // second sign is allowed.
  const char* begin = text.data();
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') ++begin;
  // Straight to a single: going through a double would round twice.
  float value;
  const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
  if (stop != end || begin == end) return NumberFault::kNotANumber;
  if (error == std::errc::result_out_of_range) {
    // Only the magnitude is wanted here, to say which way it went; strtod
    // gives it even where a double is out of range too (as 0 or HUGE_VAL).
    const double magnitude = std::fabs(std::strtod(std::string(begin, end).c_str(), nullptr));
    return magnitude < 1 ? NumberFault::kTooSmall : NumberFault::kTooLarge;
  }
  if (error != std::errc()) return NumberFault::kNotANumber;
  // from_chars reads nan(123) as a NaN without the payload.
  if (value != value && end[-1] == ')') return NumberFault::kNanPayload;
  bits = std::bit_cast<std::uint32_t>(value);
  return NumberFault::kNone;
}

std::string DescribeNumberFault(NumberFault fault, std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  switch (fault) {
    case NumberFault::kNone:
      break;
    case NumberFault::kPatternTooWide:
      return "the bit pattern " + quoted + " is wider than the 32 bits of a single";
    case NumberFault::kTooLarge:
      return quoted + " is beyond the largest single (3.4028235e+38); write " +
             (text.starts_with('-') ? "-inf" : "inf") + " for an infinity";
    case NumberFault::kTooSmall:
      return quoted + " is below the smallest single (1e-45) and would round to zero; write 0 for a zero";
    case NumberFault::kNanPayload:
      return "cannot read " + quoted + ": a NaN other than nan (0x7fc00000) is written as its bit pattern, such as 0x7fc0007b";
    case NumberFault::kNotANumber:
      // 0,5 as a decimal comma writes it: said so, if the point reads.
      if (std::count(text.begin(), text.end(), ',') == 1) {
        std::string pointed(text);
        std::replace(pointed.begin(), pointed.end(), ',', '.');
        std::uint32_t ignored;
        if (ReadSingle(pointed, ignored) == NumberFault::kNone)
          return "cannot read " + quoted + " as a number: a decimal takes a point, not a comma: " + pointed;
      }
      break;
  }
  return "cannot read " + quoted +
         " as a number: write a decimal such as 0.5, -0, 1e-30, inf or nan, or a bit pattern such as 0x3f000000";
}

std::uint32_t ReadSingleOrFail(std::string_view text) {
  std::uint32_t bits;
  const NumberFault fault = ReadSingle(text, bits);
  if (fault != NumberFault::kNone) throw ToolError(DescribeNumberFault(fault, text));
  return bits;
}

std::string ShortestDecimal(std::uint32_t bits) {
  // Without a precision, to_chars writes the fewest digits that read back
  // as the same single, in fixed or scientific notation, whichever is shorter.
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<float>(bits));
  return std::string(buffer, written.ptr);
}

void WriteBitPattern(std::uint32_t bits, char* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out[0] = '0';
  out[1] = 'x';
  for (int i = 0; i < 8; ++i) out[2 + i] = kDigits[(bits >> (28 - 4 * i)) & 0xF];
}

std::string BitPattern(std::uint32_t bits) {
  std::string text(kBitPatternLength, '0');
  WriteBitPattern(bits, text.data());
  return text;
}
