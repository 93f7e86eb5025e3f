#include "Batch.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "BatchLine.h"
#include "Commands.h"
#include "CurveNames.h"
#include "Numbers.h"
#include "OutputFile.h"
#include "Printable.h"

bool ReadRequest(std::span<const std::string_view> words, Request& request, std::string& fault) {
  if (words.empty()) {
    fault = "expected " + std::string(kOperands);
    return false;
  }
  request.expression = FindCurve(words[0]);
  if (!request.expression) {
    fault = words[0].starts_with('-') ? "unknown option '" + std::string(words[0]) + "'" : DescribeUnknownCurve(words[0]);
    return false;
  }
  const std::string_view curve = request.expression->curve;
  const bool takes_overshoot = request.expression->shape == Shape::Overshoot;
  if (words.size() == 1) {
    fault = std::string(curve) + (takes_overshoot ? " needs a TIME and an OVERSHOOT" : " needs a TIME");
    return false;
  }
  if (words.size() > 3) {
    fault = "too many values after " + std::string(curve) + ": expected " + std::string(kOperands);
    return false;
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].starts_with("--")) {
      fault = "unknown option '" + std::string(words[i]) + "'";
      return false;
    }
    std::uint32_t& value = i == 1 ? request.time : request.overshoot;
    const NumberFault number = ReadSingle(words[i], value);
    if (number != NumberFault::kNone) {
      fault = DescribeNumberFault(number, words[i]);
      return false;
    }
  }
  if (takes_overshoot && words.size() == 2) {
    fault = std::string(curve) + " needs an OVERSHOOT after the time (" + std::string(kUsualOvershoot) + " is the usual one)";
    return false;
  }
  if (!takes_overshoot && words.size() == 3) {
    fault = std::string(curve) + " takes no overshoot; only " + CurvesOfShape(Shape::Overshoot) + " do";
    return false;
  }
  if (!takes_overshoot) request.overshoot = 0;
  return true;
}


Batch::Batch(Session& session, std::FILE* in, std::FILE* out)
    : session_(session), in_(in), out_(out), input_(kBlock + kLongestLine) {
  output_.reserve(2 * kBlock);
}

int Batch::Run() {
#if defined(_WIN32)
  // Lines end in \n on both targets, and a text-mode stream would look
  // at every byte for \r and ^Z.
  _setmode(_fileno(in_), _O_BINARY);
  _setmode(_fileno(out_), _O_BINARY);
#endif
  std::size_t held = 0;    // the start of a line, at the start of input_
  bool too_long = false;   // in a line already too long, whose bytes are passed over
  for (;;) {
    const std::size_t read = std::fread(input_.data() + held, 1, kBlock, in_);
    if (read == 0) break;
    const char* next = input_.data();
    const char* const end = next + held + read;
    while (const char* line_end = static_cast<const char*>(std::memchr(next, '\n', end - next))) {
      if (too_long)
        LongLine();
      else
        Line(std::string_view(next, line_end - next));
      too_long = false;
      next = line_end + 1;
    }
    held = end - next;
    if (too_long || held > kLongestLine) {
      too_long = true;
      held = 0;
    } else {
      std::memmove(input_.data(), next, held);
    }
  }
  if (std::ferror(in_)) {
    const int error = errno;
    Flush();
    throw ToolError("cannot read standard input: " + std::string(error != 0 ? std::strerror(error) : "read error"));
  }
  if (too_long)
    LongLine();
  else if (held > 0)
    Line(std::string_view(input_.data(), held));
  Flush();
  return bad_lines_ ? 1 : 0;
}

void Batch::Line(std::string_view line) {
  if (line.size() > kLongestLine) return LongLine();
  ++line_number_;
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
  if (output_.size() >= kBlock) Flush();
}

void Batch::LongLine() {
  ++line_number_;
  Error("longer than " + std::to_string(kLongestLine) + " bytes");
  if (output_.size() >= kBlock) Flush();
}

void Batch::Error(const std::string& fault) {
  ++bad_lines_;
  output_ += "error: line " + std::to_string(line_number_) + ": " + Printable(fault) + "\n";
}

void Batch::Flush() {
  if (std::fwrite(output_.data(), 1, output_.size(), out_) != output_.size() || std::fflush(out_) != 0)
    throw LostOutput::Now();
  output_.clear();
}

