// A whole eval --batch stream through the built module: whatever the bytes
// (line ends of either kind, NULs, lines of any length), the answers come in
// order, each line of them a bit pattern or an error naming its line, the
// line numbers rising, never more answers than the input has lines, and the
// status 1 exactly when there was an error.
//
// The input's first byte says where the rest starts: below 0xf0, at once;
// from 0xf0 on, after a line so long that the first 64 KiB block the stream
// is read in ends (byte - 0xf0) sixteenths of the way into the rest, so that
// lines cut by a block's end are met by inputs of a size that fuzzes quickly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Batch.h"
#include "Failures.h"
#include "Fuzzing.h"
#include "Session.h"
#include "TextStart.h"

namespace {

constexpr std::size_t kBlock = 64 << 10;  // as Batch reads

Session* session = nullptr;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool IsAnswer(std::string_view line) {
  if (line.size() != 10 || !line.starts_with("0x")) return false;
  for (char c : line.substr(2))
    if (!IsHexDigit(c)) return false;
  return true;
}

// The line number of an error line, or 0 if the line is none.
std::size_t ErrorLine(std::string_view line) {
  constexpr std::string_view kStart = "error: line ";
  if (!line.starts_with(kStart)) return 0;
  line.remove_prefix(kStart.size());
  std::size_t number = 0, digits = 0;
  for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits)
    number = number * 10 + static_cast<std::size_t>(line[digits] - '0');
  if (digits == 0 || !line.substr(digits).starts_with(": ") || line.size() == digits + 2) return 0;
  // Shown as the tool shows outside text: nothing that acts on a terminal.
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return 0;
  return number;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  session = new Session("");  // the module built beside the target
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string stream;
  if (size > 0) {
    const std::string_view rest = Text(data + 1, size - 1);
    if (data[0] >= 0xf0) {
      const std::size_t into_rest = rest.size() * (data[0] - 0xf0) / 16;
      stream.assign(kBlock - 1 - into_rest, 'x');
      stream += '\n';
    }
    stream += rest;
  }
  std::size_t line_ends = 0;
  for (char c : stream) line_ends += c == '\n' || c == '\r';

  std::FILE* in = stream.empty() ? std::fopen("/dev/null", "rb") : fmemopen(stream.data(), stream.size(), "rb");
  char* output = nullptr;
  std::size_t output_size = 0;
  std::FILE* out = open_memstream(&output, &output_size);
  Require(in && out, "the streams open");
  int status = 0;
  try {
    status = Batch(*session, in, out).Run();
  } catch (const ToolError&) {
    // The one refusal of a whole stream read from memory: text in UTF-16.
    std::string_view start(stream);
    if (start.starts_with(kByteOrderMark)) start.remove_prefix(kByteOrderMark.size());
    Require(StartsAsUtf16(start), "only a stream in UTF-16 is refused whole");
    status = -1;
  }
  std::fclose(in);
  std::fclose(out);

  const std::string_view answers(output, output_size);
  Require(answers.empty() || answers.back() == '\n', "the answers end with a line end");
  std::size_t lines = 0, last_error = 0;
  bool errors = false;
  for (std::size_t at = 0; at < answers.size();) {
    const std::size_t end = answers.find('\n', at);
    const std::string_view line = answers.substr(at, end - at);
    ++lines;
    if (!IsAnswer(line)) {
      const std::size_t number = ErrorLine(line);
      Require(number > last_error, "each answer a bit pattern, or an error of a later line");
      last_error = number;
      errors = true;
    }
    at = end + 1;
  }
  Require(lines <= line_ends + 1 && last_error <= line_ends + 1, "no more answers than lines");
  Require(status == -1 ? answers.empty() : status == (errors ? 1 : 0), "status 1 exactly when a line was bad");
  std::free(output);
  return 0;
}
