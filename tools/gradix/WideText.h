// Windows text, UTF-16, as the UTF-8 that the program holds.
#pragma once

#if defined(_WIN32)
#include <string>
#include <string_view>

#include <windows.h>

// Calls the converter twice: without a buffer it returns the byte count that sizes the string,
// then it fills it; empty text or a zero count gives an empty string.
inline std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}
#endif
