// The checks of a 32-bit x86 Windows library, as the loader and the
// resource functions will read it: the DOS and NT headers, the section
// table, the data directories, and in depth the directories they follow
// (exports, imports, base relocations, resources, with the string tables and
// the version block that a host reads, and thread storage). The
// directories a module of this kind never has (load configuration, bound or
// delayed imports, a runtime header) are refused rather than followed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ModuleFile.h"
#include "Printable.h"

namespace {

constexpr std::uint16_t kI386 = 0x14c, kPe32 = 0x10b;
constexpr std::uint16_t kExecutableImage = 0x2, kDll = 0x2000;
constexpr std::uint32_t kSectionCode = 0x20, kSectionExecute = 0x20000000;
enum Directory { kExports = 0, kImports = 1, kResources = 2, kSecurity = 4, kRelocations = 5, kTls = 9,
                 kLoadConfig = 10, kBoundImports = 11, kDelayImports = 13, kRuntimeHeader = 14 };
constexpr std::uint32_t kStringTable = 6, kVersion = 16;
constexpr std::uint32_t kHighBit = 0x80000000;

struct Section {
  std::uint32_t vaddr, vsize, raw_offset, raw_size, flags;
};

class PeCheck : Refusal {
 public:
  explicit PeCheck(std::span<const std::uint8_t> bytes) : file_(bytes) {}

  std::string Run() {
    if (Headers() && SectionTable() && Directories() && Exports() && Imports() && Relocations() &&
        ThreadStorage() && Resources())
      return {};
    return Reason().empty() ? "refused for no stated reason" : Reason();
  }

 private:
  bool Headers() {
    if (!file_.Holds(0, 64) || file_.U16(0) != 0x5a4d) return Refuse("no DOS header");
    nt_ = file_.U32(0x3c);
    if (!file_.Holds(nt_, 24) || file_.U32(nt_) != 0x4550) return Refuse("no NT headers where the DOS header says");
    if (file_.U16(nt_ + 4) != kI386) return Refuse("not for 32-bit x86 (machine " + std::to_string(file_.U16(nt_ + 4)) + ")");
    sections_ = file_.U16(nt_ + 6);
    const std::uint16_t optional = file_.U16(nt_ + 20), characteristics = file_.U16(nt_ + 22);
    if ((characteristics & (kExecutableImage | kDll)) != (kExecutableImage | kDll)) return Refuse("not a library image");
    optional_ = nt_ + 24;
    if (optional < 96 || !file_.Holds(optional_, optional)) return Refuse("optional header cut short");
    if (file_.U16(optional_) != kPe32) return Refuse("not a 32-bit optional header");
    entry_ = file_.U32(optional_ + 16);
    section_alignment_ = file_.U32(optional_ + 32);
    const std::uint32_t file_alignment = file_.U32(optional_ + 36);
    image_size_ = file_.U32(optional_ + 56);
    headers_size_ = file_.U32(optional_ + 60);
    directories_ = file_.U32(optional_ + 92);
    auto power_of_two = [](std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; };
    if (!power_of_two(section_alignment_) || !power_of_two(file_alignment) || file_alignment > section_alignment_)
      return Refuse("section and file alignments out of order");
    // Windows places images on 64 KB boundaries; the base relocations and
    // the thread storage directory hold addresses at this base.
    if (file_.U32(optional_ + 28) % 0x10000 != 0) return Refuse("a preferred base off the 64 KB grain");
    if (directories_ > 16 || 96 + 8 * directories_ > optional) return Refuse("more data directories than its header holds");
    table_ = optional_ + optional;
    if (sections_ == 0 || sections_ > 96) return Refuse(std::to_string(sections_) + " sections");
    if (!file_.Holds(table_, 40u * sections_) || table_ + 40u * sections_ > headers_size_)
      return Refuse("section table outside the headers");
    if (headers_size_ > file_.Size() || headers_size_ > image_size_) return Refuse("headers larger than the file or image");
    return true;
  }

  bool SectionTable() {
    std::uint64_t end = headers_size_;
    for (std::uint32_t i = 0; i < sections_; ++i) {
      const std::uint64_t at = table_ + 40u * i;
      Section s{file_.U32(at + 12), file_.U32(at + 8), file_.U32(at + 20), file_.U32(at + 16), file_.U32(at + 36)};
      if (s.vsize == 0) s.vsize = s.raw_size;
      const std::string which = "section " + std::to_string(i + 1);
      if (s.vaddr % section_alignment_ != 0 || s.vaddr < end) return Refuse(which + " out of place in the image");
      if (std::uint64_t{s.vaddr} + s.vsize > image_size_) return Refuse(which + " runs past the end of the image");
      if (s.raw_size > 0 && !file_.Holds(s.raw_offset, s.raw_size)) return Refuse(which + " runs past the end of the file");
      end = std::uint64_t{s.vaddr} + (s.vsize + section_alignment_ - 1) / section_alignment_ * section_alignment_;
      list_.push_back(s);
    }
    if (entry_ != 0 && !InCode(entry_)) return Refuse("entry point outside the module's code");
    return true;
  }

  // The file offset of [rva, rva + size) if it lies in the file data of one
  // section, so that what the loader reads there is in the file.
  bool InFile(std::uint64_t rva, std::uint64_t size, std::uint64_t& offset) const {
    for (const Section& s : list_) {
      const std::uint64_t data = std::min(s.vsize, s.raw_size);
      if (rva >= s.vaddr && rva - s.vaddr <= data && size <= data - (rva - s.vaddr)) {
        offset = s.raw_offset + (rva - s.vaddr);
        return true;
      }
    }
    return false;
  }

  bool InCode(std::uint64_t rva) const {
    for (const Section& s : list_)
      if (rva >= s.vaddr && rva - s.vaddr < s.vsize) return (s.flags & (kSectionCode | kSectionExecute)) != 0;
    return false;
  }

  // A NUL-terminated string at rva in the file data of one section.
  bool String(std::uint64_t rva, std::uint64_t& offset) const {
    for (const Section& s : list_) {
      const std::uint64_t data = std::min(s.vsize, s.raw_size);
      if (rva >= s.vaddr && rva - s.vaddr < data) {
        offset = s.raw_offset + (rva - s.vaddr);
        return file_.EndsBefore(offset, s.raw_offset + data);
      }
    }
    return false;
  }

  std::uint32_t DirectoryRva(std::uint32_t index) const { return index < directories_ ? file_.U32(optional_ + 96 + 8 * index) : 0; }
  std::uint32_t DirectorySize(std::uint32_t index) const { return index < directories_ ? file_.U32(optional_ + 100 + 8 * index) : 0; }

  // The loader follows a directory's address even where its size is 0.
  bool Absent(std::uint32_t index) const { return DirectoryRva(index) == 0 && DirectorySize(index) == 0; }

  bool Directories() {
    for (int index : {kLoadConfig, kBoundImports, kDelayImports, kRuntimeHeader})
      if (DirectoryRva(index) || DirectorySize(index))
        return Refuse("data directory " + std::to_string(index) + ", which the module never has");
    for (std::uint32_t index = 0; index < directories_; ++index) {
      const std::uint32_t rva = DirectoryRva(index), size = DirectorySize(index);
      if (index == kSecurity ? !file_.Holds(rva, size) : std::uint64_t{rva} + size > image_size_)
        return Refuse("data directory " + std::to_string(index) + " outside the image");
    }
    for (int index : {kExports, kImports, kResources, kRelocations, kTls})
      if (std::uint64_t at = 0; !Absent(index) && !InFile(DirectoryRva(index), DirectorySize(index), at))
        return Refuse("data directory " + std::to_string(index) + " outside the file data of its section");
    return true;
  }

  // Counts within 16-bit ordinals, every array and name inside the file,
  // names in the order a lookup's binary search needs, each a module's own
  // function.
  bool Exports() {
    if (Absent(kExports)) return true;
    std::uint64_t at = 0, name = 0;
    if (DirectorySize(kExports) < 40 || !InFile(DirectoryRva(kExports), 40, at)) return Refuse("export directory cut short");
    const std::uint64_t base = file_.U32(at + 16), functions = file_.U32(at + 20), names = file_.U32(at + 24);
    if (!String(file_.U32(at + 12), name)) return Refuse("export directory's library name outside the file");
    if (base == 0 || functions > 0x10000 || base + functions > 0x10000) return Refuse("export ordinals beyond 16 bits");
    if (names > functions) return Refuse(std::to_string(names) + " export names for " + std::to_string(functions) + " slots");
    std::uint64_t addresses = 0, name_table = 0, ordinals = 0;
    if (!InFile(file_.U32(at + 28), 4 * functions, addresses) || !InFile(file_.U32(at + 32), 4 * names, name_table) ||
        !InFile(file_.U32(at + 36), 2 * names, ordinals))
      return Refuse("export tables outside the file");
    for (std::uint64_t i = 0; i < functions; ++i) {
      const std::uint32_t rva = file_.U32(addresses + 4 * i);
      if (rva != 0 && !InCode(rva))
        return Refuse("export at ordinal " + std::to_string(base + i) + " outside the module's code");
    }
    const char* previous = nullptr;
    for (std::uint64_t i = 0; i < names; ++i) {
      if (!String(file_.U32(name_table + 4 * i), name)) return Refuse("export name " + std::to_string(i) + " outside the file");
      const char* text = file_.Text(name);
      const std::string shown = Printable(text, Keep::kAscii, kLongestShownName);
      if (previous && std::strcmp(previous, text) >= 0) return Refuse("export names out of order at " + shown);
      if (file_.U16(ordinals + 2 * i) >= functions) return Refuse("export " + shown + " at no ordinal");
      previous = text;
    }
    return true;
  }

  // Each descriptor, library name, name table and address table inside the
  // file, ending where the loader stops.
  bool Imports() {
    if (Absent(kImports)) return true;
    for (std::uint64_t rva = DirectoryRva(kImports);; rva += 20) {
      std::uint64_t at = 0, name = 0;
      if (!InFile(rva, 20, at)) return Refuse("import descriptors without an end");
      const std::uint32_t lookup = file_.U32(at), library = file_.U32(at + 12), addresses = file_.U32(at + 16);
      if (lookup == 0 && library == 0 && addresses == 0) return true;
      if (!String(library, name)) return Refuse("imported library name outside the file");
      const std::string from = Printable(file_.Text(name), Keep::kAscii, kLongestShownName);
      for (std::uint64_t i = 0;; ++i) {
        std::uint64_t thunk = 0, slot = 0;
        if (!InFile((lookup ? lookup : addresses) + 4 * i, 4, thunk) || !InFile(addresses + 4 * i, 4, slot))
          return Refuse("imports from " + from + " without an end");
        const std::uint32_t entry = file_.U32(thunk);
        if (entry == 0) break;
        if (!(entry & kHighBit) && !String(entry + 2ull, name)) return Refuse("an import from " + from + " named outside the file");
      }
    }
  }

  // Every block and every address it adjusts inside the image.
  bool Relocations() {
    const std::uint64_t size = DirectorySize(kRelocations), base = file_.U32(optional_ + 28);
    std::uint64_t at = 0;
    if (Absent(kRelocations)) return true;
    InFile(DirectoryRva(kRelocations), size, at);
    for (std::uint64_t block = 0; block < size;) {
      if (size - block < 8) return Refuse("base relocations cut short");
      const std::uint64_t page = file_.U32(at + block), length = file_.U32(at + block + 4);
      if (length < 8 || length % 2 != 0 || length > size - block) return Refuse("base relocation block of a wrong length");
      for (std::uint64_t e = 8; e < length; e += 2) {
        const std::uint16_t entry = file_.U16(at + block + e);
        const std::uint64_t type = entry >> 12, target = page + (entry & 0xfff);
        if (type == 0) continue;  // padding
        if (type != 3) return Refuse("base relocation of type " + std::to_string(type) + ", not of 32 bits");
        if (target + 4 > image_size_) return Refuse("base relocation outside the image");
        // What it adjusts is an address in the image at the preferred base:
        // with another base in the header, every adjusted address is wrong.
        std::uint64_t slot = 0;
        if (!InFile(target, 4, slot) || file_.U32(slot) - base > image_size_)
          return Refuse("base relocation of an address outside the image");
      }
      block += length;
    }
    return true;
  }

  // The loader copies the initial data, writes the index and calls each
  // callback: each inside the image, the callbacks in code. The directory
  // holds addresses at the preferred base, as the relocations leave them.
  bool ThreadStorage() {
    if (Absent(kTls)) return true;
    std::uint64_t at = 0, data = 0, list = 0;
    if (DirectorySize(kTls) < 24 || !InFile(DirectoryRva(kTls), 24, at)) return Refuse("thread storage directory cut short");
    const std::uint64_t base = file_.U32(optional_ + 28);
    auto rva = [&](std::uint64_t address) { return address >= base ? address - base : std::uint64_t{1} << 40; };
    const std::uint64_t start = rva(file_.U32(at)), end = rva(file_.U32(at + 4));
    if (end < start || !InFile(start, end - start, data) || rva(file_.U32(at + 8)) + 4 > image_size_)
      return Refuse("thread storage outside the image");
    for (std::uint64_t callback = rva(file_.U32(at + 12));; callback += 4) {
      if (!InFile(callback, 4, list)) return Refuse("thread storage callbacks without an end");
      if (file_.U32(list) == 0) return true;
      if (!InCode(rva(file_.U32(list)))) return Refuse("thread storage callback outside the module's code");
    }
  }

  // The tree of type, name and language inside the directory, each
  // directory visited once, each item's data inside the file; the string
  // tables and the version block whole.
  bool Resources() {
    resources_size_ = DirectorySize(kResources);
    if (Absent(kResources)) return true;
    InFile(DirectoryRva(kResources), resources_size_, resources_);
    return ResourceDirectory(0, 0, 0);
  }

  bool ResourceDirectory(std::uint64_t offset, int level, std::uint32_t type) {
    if (!visited_.insert(offset).second) return Refuse("resource directories that loop or join");
    if (offset + 16 > resources_size_) return Refuse("resource directory outside the resources");
    const std::uint64_t count = std::uint64_t{file_.U16(resources_ + offset + 12)} + file_.U16(resources_ + offset + 14);
    if (offset + 16 + 8 * count > resources_size_) return Refuse("resource entries outside the resources");
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t entry = resources_ + offset + 16 + 8 * i;
      const std::uint32_t name = file_.U32(entry), target = file_.U32(entry + 4);
      if (name & kHighBit) {
        const std::uint64_t text = name & ~kHighBit;
        if (text + 2 > resources_size_ || text + 2 + 2ull * file_.U16(resources_ + text) > resources_size_)
          return Refuse("resource name outside the resources");
      }
      // Type, name, language: directories above, data at the third level.
      if (((target & kHighBit) != 0) != (level < 2)) return Refuse("resource tree not of three levels");
      if (level < 2) {
        if (!ResourceDirectory(target & ~kHighBit, level + 1, level == 0 ? name : type)) return false;
      } else if (!ResourceData(target, type)) {
        return false;
      }
    }
    return true;
  }

  bool ResourceData(std::uint64_t offset, std::uint32_t type) {
    std::uint64_t data = 0;
    if (offset + 16 > resources_size_) return Refuse("resource item outside the resources");
    const std::uint64_t size = file_.U32(resources_ + offset + 4);
    if (!InFile(file_.U32(resources_ + offset), size, data)) return Refuse("resource data outside the file");
    if (type == kStringTable) {
      // Sixteen strings, each a length and that many UTF-16 units.
      std::uint64_t at = 0;
      for (int i = 0; i < 16; ++i) {
        if (at + 2 > size) return Refuse("string table block cut short");
        at += 2 + 2ull * file_.U16(data + at);
      }
      if (at > size) return Refuse("string table block cut short");
    } else if (type == kVersion) {
      if (size < 6 || file_.U16(data) > size) return Refuse("version block longer than its resource");
      return VersionNode(data, data + file_.U16(data), 0);
    }
    return true;
  }

  // A node of the version block: its length, key, value and children, each
  // inside its parent.
  bool VersionNode(std::uint64_t at, std::uint64_t end, int depth) {
    const std::uint64_t length = file_.U16(at), value = file_.U16(at + 2), text = file_.U16(at + 4);
    if (depth > 4 || length < 6 || at + length > end) return Refuse("version block of a wrong shape");
    end = at + length;
    std::uint64_t p = at + 6;
    while (p + 2 <= end && file_.U16(p) != 0) p += 2;
    if (p + 2 > end) return Refuse("version block key without an end");
    p = (p + 2 - at + 3) / 4 * 4 + at;
    p += text ? 2 * value : value;
    if (p > end) return Refuse("version block value outside its node");
    for (p = (p - at + 3) / 4 * 4 + at; p + 6 <= end; p = (p - at + 3) / 4 * 4 + at) {
      if (!VersionNode(p, end, depth + 1)) return false;
      p += file_.U16(p);
    }
    return true;
  }

  FileBytes file_;
  std::uint64_t nt_ = 0, optional_ = 0, table_ = 0, resources_ = 0, resources_size_ = 0;
  std::uint32_t sections_ = 0, entry_ = 0, section_alignment_ = 1, image_size_ = 0, headers_size_ = 0, directories_ = 0;
  std::vector<Section> list_;
  std::set<std::uint64_t> visited_;
};

}  // namespace

std::string CheckPeModule(std::span<const std::uint8_t> file) { return PeCheck(file).Run(); }
