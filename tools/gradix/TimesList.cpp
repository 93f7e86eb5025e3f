#include "TimesList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "Failures.h"
#include "Numbers.h"
#include "TextStart.h"
#include "Utf8Paths.h"

namespace {

// The most times a table takes (4 MiB of them), and the longest a time can
// be written: a list or a file beyond them is refused, not held.
constexpr std::size_t kMostTimes = 1 << 20;
constexpr std::size_t kLongestTime = 64;

// Reads "0,0.5 1" a piece at a time: times apart by commas, blanks or line
// ends, each read as it ends, so that memory holds the times and not the
// text they came in.
class TimesReader {
 public:
  explicit TimesReader(std::string source) : source_(std::move(source)) {}

  void Add(std::string_view text) {
    for (const char c : text) {
      if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        End();
      } else if (word_.size() == kLongestTime) {
        throw ToolError("cannot read '" + word_ + "...'" + source_ + " as a number: it is longer than any");
      } else {
        word_ += c;
      }
    }
  }

  std::vector<std::uint32_t> Finish() {
    End();
    if (times_.empty()) throw ToolError("--times names no time");
    return std::move(times_);
  }

 private:
  void End() {
    if (word_.empty()) return;
    if (times_.size() == kMostTimes)
      throw ToolError("--times lists more than " + std::to_string(kMostTimes) + " times" + source_);
    times_.push_back(ReadSingleOrFail(word_));
    word_.clear();
  }

  std::string source_;  // " in PATH", or empty for the command line
  std::string word_;
  std::vector<std::uint32_t> times_;
};

}  // namespace

std::vector<std::uint32_t> ReadTimes(const std::string& option) {
  if (!option.starts_with('@')) {
    TimesReader reader("");
    reader.Add(option);
    return reader.Finish();
  }
  const std::string path = option.substr(1);
  std::FILE* file = OpenForReading(path);
  if (!file) throw ToolError(CannotOpen(path));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(file, std::fclose);
  TimesReader reader(" in " + path);
  char block[4096];
  // fread fills the first block unless the file is shorter: a mark at the
  // start is whole in it.
  bool first = true;
  for (std::size_t read; (read = std::fread(block, 1, sizeof block, file)) > 0; first = false) {
    std::string_view text(block, read);
    if (first && StartsAsUtf16(text)) throw ToolError(Utf16Refusal(path));
    if (first && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    reader.Add(text);
  }
  if (std::ferror(file)) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
  return reader.Finish();
}

