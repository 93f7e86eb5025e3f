// The files that gradix commands write. A file is written beside its target
// under a temporary name and renamed into place only once it is whole, so
// that a failed, full or interrupted write leaves the target as it was and
// never a part of a file under its name.
//
// The target is checked (OutputPath.h) before the temporary file is made, so
// that a command that opens its output first learns of a bad path before any
// work. Paths are UTF-8 on both builds.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

class OutputFile {
 public:
  // Checks path and opens a temporary file beside it. Throws ToolError.
  explicit OutputFile(std::string path);
  // Removes the temporary file unless Commit has put it in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends bytes. After a failure, writes nothing more and returns false;
  // Commit then reports the first failure. Never throws, so that it can serve
  // as the write callback of a C library.
  bool Write(const void* data, std::size_t size) noexcept;
  bool Write(std::string_view text) noexcept { return Write(text.data(), text.size()); }

  // Writes out what is buffered, closes the file and renames it over the
  // target. Throws ToolError ("cannot write PATH: why") on any failure, and
  // the temporary file is removed.
  void Commit();

  const std::string& Path() const { return path_; }

 private:
  [[noreturn]] void Fail(const std::string& why);

  std::string path_;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  int error_ = 0;  // the errno of the first failed write
  bool committed_ = false;
};
