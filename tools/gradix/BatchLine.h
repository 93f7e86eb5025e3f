// The requests of gradix eval, the words CURVE TIME [OVERSHOOT]: from the
// command line, or from one line of eval --batch, those words apart by
// blanks. Apart from the stream a line comes in (Batch.h), so that a line can
// be read (and fuzzed) on its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ExpressionTable.h"

struct Request {
  const Expression* expression;
  std::uint32_t time;
  std::uint32_t overshoot;
};

inline constexpr std::string_view kOperands = "CURVE TIME [OVERSHOOT]";

// Reads the words CURVE TIME [OVERSHOOT]; on a fault, says why and returns
// false. Shared by the command line and the lines of --batch, so that both
// take and refuse the same things in the same words. The words are quoted
// as they are; whoever shows a fault makes it printable.
bool ReadRequest(std::span<const std::string_view> words, Request& request, std::string& fault);

// Reads a line, its line end excluded; on a fault, says why and returns false.
bool ReadBatchLine(std::string_view line, Request& request, std::string& fault);
