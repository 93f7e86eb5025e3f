// Text from outside (arguments, input lines, file contents) made safe to
// show on a terminal: a NUL or an escape sequence must neither vanish nor
// act, and a message must show what was really there.
#pragma once

#include <string>
#include <string_view>

// text with every byte that is not printable written as \xNN: control
// characters, DEL, bytes that are not UTF-8, and the Unicode characters that
// are invisible or reorder text (C1 controls, bidirectional marks and
// overrides, zero-width spaces, line separators). Printable ASCII and other
// UTF-8 characters stay as they are, and so does a backslash.
std::string Printable(std::string_view text);
