// The number reader (eval's TIME and OVERSHOOT, table's times): a single as
// a decimal, a bit pattern, inf or nan. What it accepts reads back as the
// same bits from its bit pattern and, unless it is a NaN other than nan and
// -nan, from its shortest decimal; a decimal it accepts is the single that
// the C library's strtof reads from the same text, and a decimal it refuses
// as too large or too small is one that strtof takes to an infinity or zero.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Fuzzing.h"
#include "Numbers.h"

namespace {

bool IsPattern(std::string_view text) { return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// strtof's reading of the whole text, if it reads the whole text.
bool LibraryReading(std::string_view text, float& value) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return false;
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtof(copy.c_str(), &end);
  return end == copy.c_str() + copy.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = Text(data, size);
  std::uint32_t bits = 0;
  const NumberFault fault = ReadSingle(text, bits);
  float library = 0;
  const bool decimal = !IsPattern(text) && LibraryReading(text, library);
  if (fault != NumberFault::kNone) {
    Require(!DescribeNumberFault(fault, text).empty(), "a refusal says why");
    if (fault == NumberFault::kTooLarge) Require(decimal && std::isinf(library), "too large: strtof reads an infinity");
    if (fault == NumberFault::kTooSmall) Require(decimal && library == 0, "too small: strtof reads a zero");
    return 0;
  }
  std::uint32_t again = ~bits;
  Require(ReadSingle(BitPattern(bits), again) == NumberFault::kNone && again == bits, "its bit pattern reads back");
  const float value = std::bit_cast<float>(bits);
  if (!std::isnan(value) || bits == 0x7fc00000u || bits == 0xffc00000u) {
    again = ~bits;
    Require(ReadSingle(ShortestDecimal(bits), again) == NumberFault::kNone && again == bits,
            "its shortest decimal reads back");
  }
  if (!IsPattern(text)) {
    // strtof takes no second plus; the reader takes one plus and then a digit,
    // a dot, inf or nan, which strtof reads the same.
    Require(decimal, "strtof reads the whole of an accepted decimal");
    Require(std::bit_cast<std::uint32_t>(library) == bits, "an accepted decimal is strtof's single");
  }
  return 0;
}
