#include "TimesList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Commands.h"
#include "Numbers.h"
#include "OutputFile.h"

namespace {

// The text of the file at path, for --times @PATH.
std::string ReadListFile(const std::string& path) {
  std::FILE* file = OpenForReading(path);
  if (!file) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
  std::string text;
  char block[4096];
  for (std::size_t read; (read = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, read);
  const bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) throw ToolError("cannot read " + path);
  return text;
}

}  // namespace

std::vector<std::uint32_t> ReadTimes(const std::string& option) {
  const std::string list = option.starts_with('@') ? ReadListFile(option.substr(1)) : option;
  std::vector<std::uint32_t> times;
  for (std::size_t i = 0; i < list.size();) {
    const std::size_t end = std::min(list.find_first_of(", \t\r\n", i), list.size());
    if (end > i) times.push_back(ReadSingleOrFail(std::string_view(list).substr(i, end - i)));
    i = end + 1;
  }
  if (times.empty()) throw ToolError("--times names no time");
  return times;
}
