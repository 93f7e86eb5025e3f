// The PE module check, fed whole files (seeded with built modules). Whatever
// the bytes, it reads only inside the file (the sanitizer sees to that) and
// ends; a file it accepts has every range its headers name inside the file or
// the image: the NT and optional headers and the section table, each
// section's raw data, the headers' size, each data directory. The ranges are
// read here on their own, from the PE layout, not through the check.
#include <cstdint>
#include <span>

#include "Fuzzing.h"
#include "ModuleFile.h"

namespace {

constexpr std::uint32_t kSecurityDirectory = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (!CheckPeModule(bytes).empty()) return 0;
  const FileBytes file(bytes);
  Require(file.Holds(0, 64), "an accepted file holds its DOS header");
  const std::uint64_t nt = file.U32(0x3c);
  Require(file.Holds(nt, 24), "the NT headers inside the file");
  const std::uint64_t optional = nt + 24, optional_size = file.U16(nt + 20), sections = file.U16(nt + 6);
  Require(optional_size >= 96 && file.Holds(optional, optional_size), "the optional header inside the file");
  const std::uint64_t image = file.U32(optional + 56), headers = file.U32(optional + 60);
  Require(headers <= file.Size() && headers <= image, "the headers inside the file and the image");
  const std::uint64_t table = optional + optional_size;
  Require(sections > 0 && file.Holds(table, 40 * sections) && table + 40 * sections <= headers,
          "the section table inside the headers");
  for (std::uint64_t at = table; at < table + 40 * sections; at += 40) {
    const std::uint64_t raw_size = file.U32(at + 16), raw_offset = file.U32(at + 20);
    const std::uint64_t vaddr = file.U32(at + 12), vsize = file.U32(at + 8);
    Require(raw_size == 0 || file.Holds(raw_offset, raw_size), "each section's raw data inside the file");
    Require(vaddr + (vsize ? vsize : raw_size) <= image, "each section inside the image");
  }
  const std::uint64_t directories = file.U32(optional + 92);
  Require(directories <= 16 && 96 + 8 * directories <= optional_size, "the data directories inside the header");
  for (std::uint64_t i = 0; i < directories; ++i) {
    const std::uint64_t rva = file.U32(optional + 96 + 8 * i), length = file.U32(optional + 100 + 8 * i);
    Require(i == kSecurityDirectory ? file.Holds(rva, length) : rva + length <= image,
            "each data directory inside the image (the security directory inside the file)");
  }
  return 0;
}
