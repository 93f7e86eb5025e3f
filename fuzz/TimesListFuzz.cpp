// table --times: a list on the command line, or with a leading @ the rest of
// the input as the list's file. Refused with ToolError, or read as times that
// read back the same from the list written again: bit patterns apart by
// commas, and, but for NaNs, shortest decimals apart by blanks and line ends.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"
#include "Fuzzing.h"
#include "Numbers.h"
#include "TimesList.h"

namespace {

MemoryFile* list_file = nullptr;

bool Read(const std::string& option, std::vector<std::uint32_t>& times) {
  try {
    times = ReadTimes(option);
    return true;
  } catch (const ToolError& error) {
    Require(*error.what() != '\0', "a refusal says why");
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  list_file = new MemoryFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = Text(data, size);
  // A path from the input is never opened: @ stands for the in-memory file.
  const std::string option =
      text.starts_with('@') ? "@" + list_file->Holding(text.substr(1)) : std::string(text);
  std::vector<std::uint32_t> times;
  if (!Read(option, times)) return 0;
  Require(!times.empty(), "an accepted list names a time");

  std::string patterns, decimals;
  bool nan = false;
  for (std::uint32_t time : times) {
    patterns += (patterns.empty() ? "" : ",") + BitPattern(time);
    decimals += (decimals.empty() ? "" : " \r\n\t") + ShortestDecimal(time);
    nan |= std::isnan(std::bit_cast<float>(time));
  }
  std::vector<std::uint32_t> again;
  Require(Read(patterns, again) && again == times, "the list of bit patterns reads back");
  if (!nan) {
    again.clear();
    Require(Read("@" + list_file->Holding(decimals), again) && again == times, "the file of decimals reads back");
  }
  return 0;
}
