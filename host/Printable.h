// Text from outside (arguments, input lines, file contents, names inside a
// module file) made safe to show on a terminal: a NUL or an escape sequence
// must neither vanish nor act, and a message must show what was really there.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// What a message keeps of a text as it stands; everything else is \xNN.
enum class Keep {
  // Printable ASCII, the backslash, and the UTF-8 characters worth showing:
  // for what the user typed or gave, in any script.
  kUtf8,
  // Printable ASCII but the backslash: for names inside a module file, which
  // are ASCII when sound, so that anything else stands out.
  kAscii,
};

// text with every byte that is not kept written as \xNN. Under kUtf8 the
// escaped bytes are control characters, DEL, bytes that are not UTF-8, and
// the Unicode characters that are invisible, reorder text or pass for a
// plain space (C1 controls, bidirectional marks and overrides, zero-width
// and no-break spaces, spaces of other widths, line separators).
// A text longer than most bytes is cut there and ends in "...".
std::string Printable(std::string_view text, Keep keep, std::size_t most = std::string_view::npos);

// The same for a NUL-ended text, of which no more than most + 1 bytes are
// read: a name inside a file may run to its end.
inline std::string Printable(const char* text, Keep keep, std::size_t most) {
  return Printable(std::string_view(text, strnlen(text, most + 1)), keep, most);
}
