// The checks of a 64-bit little-endian x86-64 shared library, as the dynamic
// linker will read it: its program headers and segments, its dynamic
// section, the string, symbol, hash and version tables and the relocations
// it applies, and the symbols a host looks up. Section headers are not read
// by the linker but are held to the file as well.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ModuleFile.h"
#include "Printable.h"

namespace {

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(value));
  return text;
}

// Program header types and flags, dynamic tags, symbol and relocation kinds.
constexpr std::uint32_t kLoad = 1, kDynamic = 2, kNote = 4, kTls = 7, kRelro = 0x6474e552, kProperty = 0x6474e553,
                        kInterpreter = 3, kHeaders = 6, kUnwindTable = 0x6474e550, kStack = 0x6474e551;
constexpr std::uint32_t kExecutable = 1, kWritable = 2;
constexpr std::uint64_t kNull = 0, kNeeded = 1, kPltRelSize = 2, kPltGot = 3, kHash = 4, kStrTab = 5, kSymTab = 6,
                        kRela = 7, kRelaSize = 8, kRelaEntry = 9, kStrSize = 10, kSymEntry = 11, kInit = 12,
                        kFini = 13, kSoName = 14, kRPath = 15, kSymbolic = 16, kPltRel = 20, kDebug = 21,
                        kJmpRel = 23, kBindNow = 24, kInitArray = 25, kFiniArray = 26, kInitArraySize = 27,
                        kFiniArraySize = 28, kRunPath = 29, kFlags = 30, kGnuHash = 0x6ffffef5,
                        kVerSym = 0x6ffffff0, kRelaCount = 0x6ffffff9, kFlags1 = 0x6ffffffb, kVerDef = 0x6ffffffc,
                        kVerDefCount = 0x6ffffffd, kVerNeed = 0x6ffffffe, kVerNeedCount = 0x6fffffff;
constexpr std::uint64_t kTextRelocations = 4;  // in DT_FLAGS
constexpr std::uint32_t kNoBits = 8;
constexpr std::uint64_t kSectionWrite = 1, kSectionLoaded = 2, kSectionCode = 4;
// Section types, with the dynamic tags of their address and size (0: the
// dynamic segment's address; kSymEntry: the symbol count's table size).
constexpr std::tuple<std::uint32_t, std::uint64_t, std::uint64_t> kTableSections[] = {
    {6, 0, 0},          {11, kSymTab, kSymEntry},  {14, kInitArray, kInitArraySize}, {15, kFiniArray, kFiniArraySize},
    {5, kHash, 0},      {0x6ffffff6, kGnuHash, 0}, {0x6fffffff, kVerSym, 0},         {0x6ffffffe, kVerNeed, 0},
    {0x6ffffffd, kVerDef, 0}};
constexpr std::uint32_t kRelocNone = 0, kReloc64 = 1, kGlobData = 6, kJumpSlot = 7, kRelative = 8;
constexpr int kSymbolSize = 24, kRelaSize24 = 24, kDynamicEntry = 16;
constexpr std::uint8_t kNoType = 0, kObject = 1, kFunction = 2, kSectionSymbol = 3, kFileSymbol = 4, kCommon = 5;
constexpr std::uint16_t kUndefined = 0;
constexpr std::uint8_t kDefaultVisibility = 0, kProtectedVisibility = 3;

struct Segment {
  std::uint64_t offset, vaddr, filesz, memsz;
  std::uint32_t flags;
};

class ElfCheck : Refusal {
 public:
  explicit ElfCheck(std::span<const std::uint8_t> bytes) : file_(bytes) {}

  std::string Run() {
    if (Header() && ProgramHeaders() && DynamicSection() && Strings() && HashTables() && Symbols() && Versions() &&
        Relocations() && Initialisers() && Sections())
      return {};
    return Reason().empty() ? "refused for no stated reason" : Reason();
  }

 private:
  bool Header() {
    static const std::uint8_t kIdent[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    if (!file_.Holds(0, 64)) return Refuse("shorter than an ELF header");
    for (std::size_t i = 0; i < sizeof kIdent; ++i)
      if (file_.U8(i) != kIdent[i]) return Refuse("not a 64-bit little-endian ELF file");
    if (file_.U16(16) != 3) return Refuse("not a shared library (ELF type " + std::to_string(file_.U16(16)) + ")");
    if (file_.U16(18) != 62) return Refuse("not for x86-64 (ELF machine " + std::to_string(file_.U16(18)) + ")");
    if (file_.U32(20) != 1 || file_.U16(52) != 64) return Refuse("an ELF header of an unknown version");
    return true;
  }

  bool Sections() {
    const std::uint64_t offset = file_.U64(40);
    const std::uint16_t entry = file_.U16(58), count = file_.U16(60), names = file_.U16(62);
    if (count == 0) return offset == 0 || Refuse("section header table with no count");
    if (entry != 64) return Refuse("section headers of " + std::to_string(entry) + " bytes, not 64");
    if (!file_.Holds(offset, std::uint64_t{count} * 64)) return Refuse("section header table outside the file");
    std::set<std::uint64_t> starts;  // of the sections of code
    if (names >= count) return Refuse("section names in section " + std::to_string(names) + " of " + std::to_string(count));
    const std::uint64_t names_size = file_.U64(offset + 64 * names + 32);
    for (std::uint16_t i = 1; i < count; ++i) {
      const std::uint64_t header = offset + 64 * std::uint64_t{i};
      const std::uint32_t type = file_.U32(header + 4);
      if (file_.U32(header) >= std::max<std::uint64_t>(names_size, 1))
        return Refuse("section " + std::to_string(i) + " named outside the section names");
      const std::uint64_t flags = file_.U64(header + 8), vaddr = file_.U64(header + 16), size = file_.U64(header + 32);
      if (type != kNoBits && !file_.Holds(file_.U64(header + 24), size))
        return Refuse("section " + std::to_string(i) + " runs outside the file");
      // What the sections say is loaded, and how, agrees with the segments.
      const std::uint32_t needs = (flags & kSectionWrite ? kWritable : 0) | (flags & kSectionCode ? kExecutable : 0);
      if ((flags & kSectionLoaded) && !InMemory(vaddr, size, needs))
        return Refuse("section " + std::to_string(i) + " outside the segments that would load it");
      // The sections of the dynamic linker's tables are where the dynamic
      // section says those tables are.
      for (const auto& [section, tag, size_tag] : kTableSections)
        if (type == section && (vaddr != (tag ? tags_[tag] : dynamic_.vaddr) ||
                                (size_tag && size != (size_tag == kSymEntry ? symbols_ * kSymbolSize : tags_[size_tag]))))
          return Refuse("section " + std::to_string(i) + " not where the dynamic section has its table");
      if (flags & kSectionCode) starts.insert(vaddr);
    }
    for (std::uint64_t tag : {kInit, kFini})
      if (tags_.count(tag) && !starts.count(tags_[tag])) return Refuse("load or unload code at no section of code");
    return true;
  }

  bool ProgramHeaders() {
    const std::uint64_t offset = file_.U64(32);
    const std::uint16_t entry = file_.U16(54), count = file_.U16(56);
    if (entry != 56) return Refuse("program headers of " + std::to_string(entry) + " bytes, not 56");
    if (count == 0 || count == 0xffff) return Refuse("no program headers");
    if (!file_.Holds(offset, std::uint64_t{count} * 56)) return Refuse("program header table outside the file");
    int dynamics = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint64_t header = offset + 56 * std::uint64_t{i};
      const std::uint32_t type = file_.U32(header);
      const Segment segment{file_.U64(header + 8), file_.U64(header + 16), file_.U64(header + 32),
                            file_.U64(header + 40), file_.U32(header + 4)};
      const std::uint64_t align = file_.U64(header + 48);
      const std::string which = "segment " + std::to_string(i);
      if (segment.filesz > 0 && !file_.Holds(segment.offset, segment.filesz))
        return Refuse(which + " runs past the end of the file");
      if (type == kLoad) {
        if (segment.filesz > segment.memsz) return Refuse(which + " has more file than memory");
        if (segment.vaddr + segment.memsz < segment.vaddr) return Refuse(which + " wraps around the address space");
        if (align & (align - 1)) return Refuse(which + " aligned to " + Hex(align) + ", not a power of two");
        if (align > 1 && (segment.offset - segment.vaddr) % align != 0)
          return Refuse(which + " placed off its alignment");
        if (!loads_.empty() && (segment.vaddr < loads_.back().vaddr + loads_.back().memsz ||
                                segment.offset < loads_.back().offset + loads_.back().filesz))
          return Refuse(which + " overlaps or precedes the one before");
        loads_.push_back(segment);
      } else if (type == kDynamic) {
        ++dynamics;
        dynamic_ = segment;
      } else if (type == kTls) {
        return Refuse("thread-local storage, which the module never has");
      } else if ((type == kNote || type == kProperty) && !Notes(segment, align, which)) {
        return false;
      } else if (type == kNote || type == kProperty) {
        notes_.push_back(segment);
      } else if (type == kRelro) {
        relro_ = segment;
      } else if (type != kInterpreter && type != kHeaders && type != kUnwindTable && type != kStack) {
        return Refuse(which + " of type " + Hex(type) + ", which the module never has");
      }
    }
    if (loads_.empty()) return Refuse("no loadable segment");
    if (dynamics != 1) return Refuse(std::to_string(dynamics) + " dynamic segments, not one");
    // The linker reads the notes of a loaded library from its memory.
    for (const Segment& note : notes_)
      if (std::uint64_t offset = 0; !InFile(note.vaddr, note.filesz, offset))
        return Refuse("notes outside the loaded file");
    if (relro_.memsz && !InMemory(relro_.vaddr, relro_.memsz, kWritable))
      return Refuse("read-only-after-relocation range outside the writable segments");
    return true;
  }

  // Each note's name and description lie within the note segment. A note is
  // a 12-byte header, its name and its description; the description starts
  // where header and name, padded to the segment's alignment (8 for property
  // notes, else 4), end, and the next note where the description so padded
  // ends. Padding the name alone to 8 would count 4 bytes too many.
  bool Notes(const Segment& segment, std::uint64_t align, const std::string& which) {
    const std::uint64_t step = align == 8 ? 8 : 4;
    auto padded = [step](std::uint64_t n) { return (n + step - 1) / step * step; };
    for (std::uint64_t at = 0; at < segment.filesz;) {
      if (segment.filesz - at < 12) return Refuse(which + ": a note cut short");
      const std::uint64_t name = file_.U32(segment.offset + at), description = file_.U32(segment.offset + at + 4);
      const std::uint64_t length = padded(padded(12 + name) + description);
      if (length > segment.filesz - at) return Refuse(which + ": a note longer than its segment");
      at += length;
    }
    return true;
  }

  // [vaddr, vaddr + size) in the memory of one loaded segment with these flags.
  bool InMemory(std::uint64_t vaddr, std::uint64_t size, std::uint32_t flags) const {
    for (const Segment& load : loads_)
      if (vaddr >= load.vaddr && vaddr - load.vaddr <= load.memsz && size <= load.memsz - (vaddr - load.vaddr))
        return (load.flags & flags) == flags;
    return false;
  }

  // The file offset of [vaddr, vaddr + size) if it lies in the file part of
  // one loaded segment, so that what the linker reads there is in the file.
  bool InFile(std::uint64_t vaddr, std::uint64_t size, std::uint64_t& offset) const {
    for (const Segment& load : loads_)
      if (vaddr >= load.vaddr && vaddr - load.vaddr <= load.filesz && size <= load.filesz - (vaddr - load.vaddr)) {
        offset = load.offset + (vaddr - load.vaddr);
        return true;
      }
    return false;
  }

  bool Table(std::uint64_t tag, std::uint64_t size, std::uint64_t& offset, const char* what) {
    return InFile(tags_[tag], size, offset) || Refuse(std::string(what) + " outside the loaded file");
  }

  bool DynamicSection() {
    if (dynamic_.filesz % kDynamicEntry != 0 || !InFile(dynamic_.vaddr, dynamic_.filesz, dynamic_offset_))
      return Refuse("dynamic section outside the loaded file");
    static const std::uint64_t kKnown[] = {
        kNeeded, kPltRelSize, kPltGot, kHash, kStrTab, kSymTab, kRela, kRelaSize, kRelaEntry, kStrSize, kSymEntry,
        kInit, kFini, kSoName, kRPath, kSymbolic, kPltRel, kDebug, kJmpRel, kBindNow, kInitArray, kFiniArray,
        kInitArraySize, kFiniArraySize, kRunPath, kFlags, kGnuHash, kVerSym, kRelaCount, kFlags1, kVerDef,
        kVerDefCount, kVerNeed, kVerNeedCount};
    for (std::uint64_t at = 0; at < dynamic_.filesz; at += kDynamicEntry) {
      const std::uint64_t tag = file_.U64(dynamic_offset_ + at), value = file_.U64(dynamic_offset_ + at + 8);
      if (tag == kNull) return true;
      if (std::find(std::begin(kKnown), std::end(kKnown), tag) == std::end(kKnown))
        return Refuse("dynamic entry of tag " + Hex(tag) + ", which the module never has");
      if (tag == kNeeded || tag == kSoName || tag == kRPath || tag == kRunPath)
        names_.push_back(value);
      else if (tags_.count(tag))
        return Refuse("dynamic entry of tag " + Hex(tag) + " twice");
      else
        tags_[tag] = value;
    }
    return Refuse("dynamic section with no end");
  }

  bool Strings() {
    if (!tags_.count(kStrTab) || !tags_.count(kSymTab)) return Refuse("no symbol or string table");
    string_size_ = tags_[kStrSize];
    if (string_size_ == 0) return Refuse("an empty string table");
    if (!Table(kStrTab, string_size_, string_offset_, "string table")) return false;
    if (file_.U8(string_offset_ + string_size_ - 1) != 0) return Refuse("string table without a final NUL");
    for (std::uint64_t name : names_)
      if (name >= string_size_) return Refuse("library name outside the string table");
    if (tags_.count(kSymEntry) && tags_[kSymEntry] != kSymbolSize) return Refuse("symbols of an unknown size");
    return true;
  }

  // The symbol count follows from the hash tables: the linker looks up
  // names only through them, and nothing in the file states it otherwise.
  bool HashTables() {
    if (!tags_.count(kHash) && !tags_.count(kGnuHash)) return Refuse("no hash table to look names up");
    if (tags_.count(kHash)) {
      std::uint64_t at = 0;
      if (!Table(kHash, 8, at, "hash table")) return false;
      const std::uint64_t buckets = file_.U32(at), chains = file_.U32(at + 4);
      if (buckets == 0) return Refuse("hash table of no buckets");
      if (!Table(kHash, 8 + 4 * (buckets + chains), at, "hash table")) return false;
      // Each symbol sits in one chain; a second visit is a loop or a shared
      // tail, and a lookup would walk it for ever.
      std::vector<bool> seen(chains);
      for (std::uint64_t b = 0; b < buckets; ++b)
        for (std::uint64_t s = file_.U32(at + 8 + 4 * b); s != 0; s = file_.U32(at + 8 + 4 * (buckets + s))) {
          if (s >= chains) return Refuse("hash chain beyond the symbols");
          if (seen[s]) return Refuse("hash chains that loop or join");
          seen[s] = true;
        }
      symbols_ = chains;
    }
    if (tags_.count(kGnuHash)) {
      std::uint64_t at = 0;
      if (!Table(kGnuHash, 16, at, "hash table")) return false;
      const std::uint64_t buckets = file_.U32(at), first = file_.U32(at + 4), bloom = file_.U32(at + 8);
      // The lookup masks its filter index with bloom - 1.
      if (buckets == 0 || bloom == 0 || (bloom & (bloom - 1))) return Refuse("hash table of no buckets or filter");
      const std::uint64_t chains = 16 + 8 * bloom + 4 * buckets;
      if (!Table(kGnuHash, chains, at, "hash table")) return false;
      // Chains follow one another in bucket order; each ends at a value with
      // its lowest bit set.
      std::uint64_t end = first;
      for (std::uint64_t b = 0; b < buckets; ++b) {
        std::uint64_t s = file_.U32(at + 16 + 8 * bloom + 4 * b);
        if (s == 0) continue;
        if (s < end) return Refuse("hash chains that overlap");
        for (std::uint64_t chain = 0;; ++s) {
          if (!Table(kGnuHash, chains + 4 * (s - first + 1), chain, "hash chain")) return false;
          if (file_.U32(chain + chains + 4 * (s - first)) & 1) break;
        }
        end = s + 1;
      }
      symbols_ = std::max(symbols_, end);
    }
    return true;
  }

  // Every symbol is named in the string table; every defined function, and
  // so every entry point a host calls, lies wholly inside executable code,
  // and every other defined symbol inside the module.
  bool Symbols() {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> functions;  // value, size, name
    if (!Table(kSymTab, symbols_ * kSymbolSize, symbol_offset_, "symbol table")) return false;
    for (std::uint64_t i = 1; i < symbols_; ++i) {
      const std::uint64_t at = symbol_offset_ + i * kSymbolSize;
      const std::uint64_t value = file_.U64(at + 8), size = file_.U64(at + 16);
      if (file_.U32(at) >= string_size_) return Refuse("symbol " + std::to_string(i) + " named outside the string table");
      const std::uint8_t visibility = file_.U8(at + 5) & 3;
      if (file_.U16(at + 6) == kUndefined) {
        if (visibility != kDefaultVisibility) return Refuse("symbol " + std::to_string(i) + " wanted from nowhere");
        continue;
      }
      if (visibility != kDefaultVisibility && visibility != kProtectedVisibility)
        return Refuse("symbol " + std::to_string(i) + " exported but hidden");
      const std::string name = Printable(file_.Text(string_offset_ + file_.U32(at)), Keep::kAscii, kLongestShownName);
      const std::uint8_t type = file_.U8(at + 4) & 0xf;
      if (type == kSectionSymbol || type == kFileSymbol) continue;  // never looked up by name
      if (type != kFunction && type != kObject && type != kNoType && type != kCommon)
        return Refuse("exports " + name + " of symbol type " + std::to_string(type) + ", which the module never has");
      if (file_.U16(at + 6) >= 0xff00) return Refuse("exports " + name + " at an absolute address");
      if (type != kFunction) {
        if (!InMemory(value, size, 0)) return Refuse("exports " + name + " at " + Hex(value) + ", outside the module");
        continue;
      }
      if (!InMemory(value, std::max<std::uint64_t>(size, 1), kExecutable))
        return Refuse("entry point " + name + " at " + Hex(value) + ", outside the module's code");
      functions.emplace_back(value, size, name);
    }
    // Two names of one function share its place; others do not overlap.
    std::sort(functions.begin(), functions.end());
    for (std::size_t i = 1; i < functions.size(); ++i) {
      const auto& [value, size, name] = functions[i];
      const auto& [before, before_size, before_name] = functions[i - 1];
      if (value < before + before_size && (value != before || size != before_size))
        return Refuse("entry points " + before_name + " and " + name + " overlap");
    }
    return true;
  }

  bool Versions() {
    std::uint64_t highest = 1;  // 0 and 1 are local and global
    std::vector<bool> known(2, true);
    auto define = [&](std::uint64_t index) {
      index &= 0x7fff;
      if (index >= known.size()) known.resize(index + 1);
      known[index] = true;
      highest = std::max(highest, index);
    };
    // Version records are chained by offsets and counted; a chain that
    // comes back on itself uses up the budget of one step per 8 bytes.
    std::uint64_t budget = file_.Size() / 8 + 1;
    for (const auto& [tag, count_tag, entry, aux] : {std::tuple{kVerNeed, kVerNeedCount, 16, 16},
                                                   std::tuple{kVerDef, kVerDefCount, 20, 8}}) {
      if (!tags_.count(tag)) continue;
      std::uint64_t vaddr = tags_[tag], at = 0;
      for (std::uint64_t n = tags_[count_tag]; n > 0; --n) {
        if (!InFile(vaddr, entry, at)) return Refuse("version record outside the loaded file");
        if (--budget == 0) return Refuse("version records that loop");
        const std::uint64_t aux_count = file_.U16(at + (tag == kVerNeed ? 2 : 6));
        if (tag == kVerNeed && file_.U32(at + 4) >= string_size_) return Refuse("version file outside the strings");
        if (tag == kVerDef) define(file_.U16(at + 4));
        std::uint64_t aux_vaddr = vaddr + file_.U32(at + (tag == kVerNeed ? 8 : 12)), aux_at = 0;
        for (std::uint64_t a = 0; a < aux_count; ++a) {
          if (--budget == 0) return Refuse("version records that loop");
          if (!InFile(aux_vaddr, aux, aux_at)) return Refuse("version record outside the loaded file");
          if (file_.U32(aux_at + (tag == kVerNeed ? 8 : 0)) >= string_size_)
            return Refuse("version name outside the strings");
          if (tag == kVerNeed) define(file_.U16(aux_at + 6));
          // The linker follows the chain to its end, whatever the count.
          const std::uint64_t next = file_.U32(aux_at + (tag == kVerNeed ? 12 : 4));
          if ((next == 0) != (a + 1 == aux_count)) return Refuse("version names not as many as counted");
          aux_vaddr += next;
        }
        const std::uint64_t next = file_.U32(at + (tag == kVerNeed ? 12 : 16));
        if ((next == 0) != (n == 1)) return Refuse("version records not as many as counted");
        vaddr += next;
      }
    }
    if (!tags_.count(kVerSym)) return true;
    std::uint64_t at = 0;
    if (!Table(kVerSym, 2 * symbols_, at, "symbol versions")) return false;
    for (std::uint64_t i = 0; i < symbols_; ++i) {
      const std::uint64_t index = file_.U16(at + 2 * i) & 0x7fff;
      if (index > highest || !known[index]) return Refuse("symbol " + std::to_string(i) + " of an unknown version");
    }
    return true;
  }

  // What the linker writes goes into writable memory of the module, and
  // each symbol it binds is one of the table's.
  bool Relocations() {
    if (tags_.count(kFlags) && (tags_[kFlags] & kTextRelocations)) return Refuse("relocations of its code");
    if (tags_.count(kRelaEntry) && tags_[kRelaEntry] != kRelaSize24) return Refuse("relocations of an unknown size");
    if (tags_.count(kPltRelSize) && tags_[kPltRel] != kRela) return Refuse("procedure relocations of an unknown kind");
    if (tags_.count(kPltGot) && !InMemory(tags_[kPltGot], 24, kWritable))
      return Refuse("procedure table outside the writable segments");
    for (const auto& [tag, size_tag] : {std::pair{kRela, kRelaSize}, std::pair{kJmpRel, kPltRelSize}}) {
      if (!tags_.count(tag)) continue;
      const std::uint64_t size = tags_[size_tag];
      std::uint64_t at = 0;
      if (size % kRelaSize24 != 0) return Refuse("relocations of " + std::to_string(size) + " bytes, no whole number");
      if (!Table(tag, size, at, "relocations")) return false;
      for (std::uint64_t r = at; r < at + size; r += kRelaSize24) {
        const std::uint64_t target = file_.U64(r), info = file_.U64(r + 8), addend = file_.U64(r + 16);
        const std::uint32_t type = static_cast<std::uint32_t>(info), symbol = static_cast<std::uint32_t>(info >> 32);
        if (type == kRelocNone) continue;
        if (type != kReloc64 && type != kGlobData && type != kJumpSlot && type != kRelative)
          return Refuse("relocation of type " + std::to_string(type) + ", which the module never has");
        if (!InMemory(target, 8, kWritable) || target % 8 != 0 ||
            (target >= dynamic_.vaddr && target - dynamic_.vaddr < dynamic_.memsz))
          return Refuse("relocation at " + Hex(target) + ", outside the module's writable data");
        if (!targets_.insert(target).second) return Refuse("two relocations at " + Hex(target));
        if (type == kRelative ? !InMemory(addend, 0, 0) : symbol == 0 || symbol >= symbols_)
          return Refuse("relocation at " + Hex(target) + " to nothing in the module");
        if (type == kRelative) relative_[target] = addend;
      }
    }
    return true;
  }

  // The code run at load and unload lies in executable code, and each slot
  // of an initialiser array is relocated to such code.
  bool Initialisers() {
    for (std::uint64_t tag : {kInit, kFini})
      if (tags_.count(tag) && !InMemory(tags_[tag], 1, kExecutable))
        return Refuse("load or unload code outside the module's code");
    for (const auto& [tag, size_tag] : {std::pair{kInitArray, kInitArraySize}, std::pair{kFiniArray, kFiniArraySize}}) {
      if (!tags_.count(tag)) continue;
      const std::uint64_t start = tags_[tag], size = tags_[size_tag];
      if (size % 8 != 0 || !InMemory(start, size, kWritable)) return Refuse("initialiser array outside the writable segments");
      for (std::uint64_t slot = start; slot < start + size; slot += 8) {
        const auto found = relative_.find(slot);
        if (found == relative_.end() || !InMemory(found->second, 1, kExecutable))
          return Refuse("initialiser at " + Hex(slot) + " that is not the module's code");
      }
    }
    return true;
  }

  FileBytes file_;
  std::vector<Segment> loads_, notes_;
  Segment dynamic_{}, relro_{};
  std::uint64_t dynamic_offset_ = 0, string_offset_ = 0, string_size_ = 0, symbol_offset_ = 0, symbols_ = 0;
  std::map<std::uint64_t, std::uint64_t> tags_;
  std::vector<std::uint64_t> names_;
  std::map<std::uint64_t, std::uint64_t> relative_;
  std::set<std::uint64_t> targets_;  // target of each relative relocation, and its addend
};

}  // namespace

std::string CheckElfModule(std::span<const std::uint8_t> file) { return ElfCheck(file).Run(); }
