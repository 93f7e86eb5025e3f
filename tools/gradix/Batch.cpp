// The stream reader of gradix eval --batch (Batch.h).
#include "Batch.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "BatchLine.h"
#include "Commands.h"
#include "Numbers.h"
#include "Printable.h"
#include "TextStart.h"

Batch::Batch(Session& session, std::FILE* in, std::FILE* out)
    : session_(session), in_(in), out_(out), input_(kBlock + kByteOrderMark.size() + kLongestLine) {
  output_.reserve(2 * kBlock);
}

// What the input holds now, up to size bytes; 0 at its end or on a failure,
// which read_error_ then names. A terminal or a pipe gives what has come so
// far, so that each line is answered as it comes; a file gives whole blocks.
std::size_t Batch::ReadSome(char* data, std::size_t size) {
  const int descriptor = fileno(in_);
  if (descriptor < 0) {  // a stream in memory
    const std::size_t got = std::fread(data, 1, size, in_);
    if (got == 0 && std::ferror(in_)) read_error_ = errno != 0 ? errno : EIO;
    return got;
  }
  for (;;) {
#if defined(_WIN32)
    const int got = _read(descriptor, data, static_cast<unsigned>(size));
#else
    const ssize_t got = read(descriptor, data, size);
#endif
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    read_error_ = errno != 0 ? errno : EIO;
    return 0;
  }
}

namespace {

// The first line end in [from, end): \n, \r\n or a lone \r; null if none.
// Two memchr, the second within the line the first found, are quicker than a
// loop over the bytes.
const char* LineEnd(const char* from, const char* end) {
  const char* const lf = static_cast<const char*>(std::memchr(from, '\n', end - from));
  const char* const cr = static_cast<const char*>(std::memchr(from, '\r', (lf ? lf : end) - from));
  return cr ? cr : lf;
}

}  // namespace

int Batch::Run() {
#if defined(_WIN32)
  // Line ends are read as they are; a text-mode stream would look at every
  // byte for \r and ^Z.
  _setmode(_fileno(in_), _O_BINARY);
  _setmode(_fileno(out_), _O_BINARY);
#endif
  std::size_t held = 0;    // the start of a line, at the start of input_
  bool too_long = false;   // in a line already too long, whose bytes are passed over
  bool after_cr = false;   // the last block ended in \r, which a \n may follow
  for (;;) {
    const std::size_t read = ReadSome(input_.data() + held, kBlock);
    if (read == 0) break;
    const char* next = input_.data();
    const char* const end = next + held + read;
    if (after_cr && held == 0 && *next == '\n') ++next;
    after_cr = false;
    while (const char* line_end = LineEnd(next, end)) {
      if (too_long)
        LongLine();
      else
        Line(std::string_view(next, line_end - next));
      too_long = false;
      next = line_end + 1;
      if (*line_end == '\r') {
        if (next == end) after_cr = true;
        else if (*next == '\n') ++next;
      }
    }
    held = end - next;
    // The first line may come after a byte order mark, which is no part of
    // it: held so, it is as long as it may be when it comes whole.
    const bool marked = line_number_ == 0 && std::string_view(next, held).starts_with(kByteOrderMark);
    if (too_long || held > kLongestLine + (marked ? kByteOrderMark.size() : 0)) {
      too_long = true;
      held = 0;
    } else {
      std::memmove(input_.data(), next, held);
    }
    // The input has nothing more for now: what is answered goes out.
    if (read < kBlock || output_.size() >= kBlock) Flush();
  }
  if (read_error_ != 0) {
    Flush();
    throw ToolError("cannot read standard input: " + std::string(std::strerror(read_error_)));
  }
  if (too_long)
    LongLine();
  else if (held > 0)
    Line(std::string_view(input_.data(), held));
  Flush();
  return bad_lines_ ? kExitFound : kExitDone;
}

void Batch::Line(std::string_view line) {
  // A byte order mark before the first line is no part of it.
  if (line_number_ == 0 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  if (line_number_ == 0 && StartsAsUtf16(line)) throw ToolError(Utf16Refusal("standard input"));
  if (line.size() > kLongestLine) return LongLine();
  ++line_number_;
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;  // a blank line asks nothing
  Request request;
  if (ReadBatchLine(line, request, fault_)) {
    const std::uint32_t bits = session_.Evaluate(*request.expression, request.time, request.overshoot);
    char answer[kBitPatternLength + 1];
    WriteBitPattern(bits, answer);
    answer[kBitPatternLength] = '\n';
    output_.append(answer, sizeof answer);
  } else {
    Error(fault_);
  }
}

void Batch::LongLine() {
  ++line_number_;
  Error("longer than " + std::to_string(kLongestLine) + " bytes");
}

void Batch::Error(const std::string& fault) {
  ++bad_lines_;
  output_ += "error: line " + std::to_string(line_number_) + ": " + Printable(fault, Keep::kUtf8) + "\n";
}

void Batch::Flush() {
  if (std::fwrite(output_.data(), 1, output_.size(), out_) != output_.size() || std::fflush(out_) != 0)
    throw LostOutput::Now();
  output_.clear();
}

