// How a text that gradix reads (eval --batch's lines, a --times file) may
// begin. A UTF-8 byte order mark, which Windows' editors may write, is no
// part of its first line. A UTF-16 one says the text is in an encoding that
// gradix does not read (PowerShell 5's > and Notepad's "Unicode" write it):
// the text is refused as a whole, not read as odd words a line.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

inline bool StartsAsUtf16(std::string_view text) {
  return text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff");
}

// The refusal of such a text, named by what: "standard input", a path.
inline std::string Utf16Refusal(const std::string& what) {
  return what + " is UTF-16 text, which gradix does not read; save it as UTF-8";
}
