// The ELF module check, fed whole files (seeded with built modules). Whatever
// the bytes, it reads only inside the file (the sanitizer sees to that) and
// ends; a file it accepts has every range its headers name inside the file:
// the program and section header tables, each segment's file part (a
// segment without one names no place in the file), each section that has bytes. The ranges are read here on their own, from the
// ELF layout, not through the check.
#include <cstdint>
#include <span>

#include "Fuzzing.h"
#include "ModuleFile.h"

namespace {

constexpr std::uint32_t kNoBits = 8;

bool Inside(const FileBytes& file, std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  return count == 0 || (size <= ~std::uint64_t{0} / count && file.Holds(offset, count * size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (!CheckElfModule(bytes).empty()) return 0;
  const FileBytes file(bytes);
  Require(file.Holds(0, 64), "an accepted file holds its header");
  const std::uint64_t programs = file.U64(32), sections = file.U64(40);
  const std::uint16_t program_count = file.U16(56), section_count = file.U16(60);
  Require(program_count > 0 && Inside(file, programs, program_count, 56), "the program headers inside the file");
  for (std::uint64_t at = programs; at < programs + 56u * program_count; at += 56)
    Require(file.U64(at + 32) == 0 || file.Holds(file.U64(at + 8), file.U64(at + 32)),
            "each segment's file part inside the file");
  Require(Inside(file, sections, section_count, 64), "the section headers inside the file");
  for (std::uint64_t at = sections + 64; at < sections + 64u * section_count; at += 64)
    Require(file.U32(at + 4) == kNoBits || file.Holds(file.U64(at + 24), file.U64(at + 32)),
            "each section's bytes inside the file");
  return 0;
}
