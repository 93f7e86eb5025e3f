// A module file checked before the system loader sees it. The loaders trust
// what a file says of itself: a segment that runs past the end of the file
// is mapped anyway and faults when touched, a count of export names is
// believed and read past the image, a symbol's value is handed out as an
// address and called. These checks read the file's bytes, as read into
// memory once, and refuse anything that would send the loader, the symbol
// lookup or the host's own reading of the module outside the file or image.
//
// They hold the structures to their bounds, not the module's code to its
// meaning: a corrupted instruction, or a code pointer that still points into
// the code, loads and then misbehaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Each returns an empty string for a file the loader can take, otherwise why
// it cannot, as a phrase that follows "not a sound module file: ".
std::string CheckElfModule(std::span<const std::uint8_t> file);
std::string CheckPeModule(std::span<const std::uint8_t> file);

// Little-endian fields of a byte range, every read checked against its end.
class FileBytes {
 public:
  explicit FileBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t Size() const { return bytes_.size(); }
  // [offset, offset + length) lies inside, without overflow.
  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // A field at an offset the caller has checked with Holds.
  std::uint64_t Field(std::uint64_t offset, int width) const {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes_[offset + i];
    return value;
  }
  std::uint16_t U16(std::uint64_t offset) const { return static_cast<std::uint16_t>(Field(offset, 2)); }
  std::uint32_t U32(std::uint64_t offset) const { return static_cast<std::uint32_t>(Field(offset, 4)); }
  std::uint64_t U64(std::uint64_t offset) const { return Field(offset, 8); }
  std::uint8_t U8(std::uint64_t offset) const { return bytes_[offset]; }
  // A NUL within [offset, end): the string at offset ends before end.
  bool EndsBefore(std::uint64_t offset, std::uint64_t end) const {
    for (std::uint64_t i = offset; i < end && i < bytes_.size(); ++i)
      if (bytes_[i] == 0) return true;
    return false;
  }
  const char* Text(std::uint64_t offset) const { return reinterpret_cast<const char*>(bytes_.data() + offset); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The most of a name from the file that a message shows (Printable, Keep::kAscii).
constexpr std::size_t kLongestShownName = 64;

// The reason of the first failed check, kept by the checkers.
class Refusal {
 public:
  // Records the reason, if none is recorded yet, and returns false.
  bool Refuse(std::string reason) {
    if (reason_.empty()) reason_ = std::move(reason);
    return false;
  }
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// The largest module file the checks read: the module is tens of kilobytes.
constexpr std::uint64_t kLargestModuleFile = 64u << 20;
