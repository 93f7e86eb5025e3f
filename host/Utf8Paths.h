// Paths as the programs hold them, in UTF-8, and as the file system takes
// them: std::filesystem::path, which on Windows is UTF-16. Going through
// std::string or a plain char path would use the ANSI code page there, which
// turns letters it lacks into look-alikes or '?'.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Opens an existing file for reading (mode "rb" or "r") by its UTF-8 path;
// null with errno set if it cannot.
inline std::FILE* OpenForReading(const std::string& path, const char* mode = "rb") {
#if defined(_WIN32)
  const std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(PathFromUtf8(path).c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}
