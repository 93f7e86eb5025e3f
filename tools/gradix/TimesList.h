// The times of gradix table --times: "0,0.5 1", apart by commas, blanks or
// both, or "@PATH", the times in that file, apart by line ends too, for lists
// longer than a command line can be (32767 characters on Windows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bits of each time, in order. Throws ToolError for an unreadable time,
// an unreadable file or a list that names no time.
std::vector<std::uint32_t> ReadTimes(const std::string& option);
