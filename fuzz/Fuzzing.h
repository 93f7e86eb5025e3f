// What the fuzz targets share: a failed expectation that libFuzzer reports as
// a crash, with the input that caused it, and an in-memory file for the
// readers that take a path.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Stops the run, naming what did not hold; libFuzzer keeps the input.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz target expectation failed: %s\n", what);
  std::abort();
}

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A file that lives in memory, rewritten for each input and read through its
// path under /proc/self/fd: the readers of files see a real file, and nothing
// lands on disk.
class MemoryFile {
 public:
  MemoryFile() : descriptor_(memfd_create("fuzz-input", 0)) {
    Require(descriptor_ >= 0, "memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
  }

  // The file's path, once it holds exactly these bytes.
  const std::string& Holding(std::string_view bytes) {
    Require(ftruncate(descriptor_, 0) == 0, "ftruncate");
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t written = pwrite(descriptor_, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
      Require(written > 0, "pwrite");
      at += static_cast<std::size_t>(written);
    }
    return path_;
  }

 private:
  int descriptor_;
  std::string path_;
};
