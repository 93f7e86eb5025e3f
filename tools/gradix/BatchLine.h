// One line of eval --batch: the words CURVE TIME [OVERSHOOT], apart by blanks,
// read as a request. Apart from the stream it comes in, so that a line can be
// read (and fuzzed) on its own.
#pragma once

#include <string>
#include <string_view>

#include "Batch.h"

// Reads a line, its line end excluded; on a fault, says why and returns false.
bool ReadBatchLine(std::string_view line, Request& request, std::string& fault);
