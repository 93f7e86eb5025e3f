#include "BatchLine.h"

#include <iterator>
#include <span>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ReadBatchLine(std::string_view line, Request& request, std::string& fault) {
  // Four words at most: a fourth is enough to say there are too many.
  std::string_view words[4];
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size() && count < std::size(words);) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    words[count++] = line.substr(start, i - start);
  }
  return ReadRequest(std::span<const std::string_view>(words, count), request, fault);
}
