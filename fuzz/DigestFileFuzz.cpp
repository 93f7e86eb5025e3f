// The digest file reader (verify --compare, --reference, --ranges). A file it
// accepts writes back as the same bytes, and its range digests and its
// comparison with itself can be made; any other file is refused with
// ToolError.
//
// An expression's block digests take 512 KiB, more than a fuzzer's input can
// usefully be, so the input comes in one of two forms, told apart by its first
// byte. Odd: the rest is the file as it is. Even: the rest is a file whose
// expressions are written without their block digests, and the target puts
// them back (a pattern of their own for each expression) after each position
// before the reader sees the file.
#include <cstdint>
#include <cstring>
#include <string>

#include "Commands.h"
#include "DigestFile.h"
#include "Fuzzing.h"

namespace {

// The header before the count of expressions: magic, mode, inputs, platform.
constexpr std::size_t kHeader = 8 + 4 + 8 + 32;

MemoryFile* digest_file = nullptr;

std::uint32_t U32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string WithBlockDigests(std::string_view compact) {
  if (compact.size() < kHeader + 4) return std::string(compact);
  std::string file(compact.substr(0, kHeader + 4));
  const std::uint32_t expressions = U32(compact, kHeader);
  std::size_t at = kHeader + 4;
  for (std::uint32_t i = 0; i < expressions && i < kExpressionCount && at + 4 <= compact.size(); ++i, at += 4) {
    const std::uint32_t position = U32(compact, at);
    file.append(compact.substr(at, 4));
    for (std::uint64_t b = 0; b < kBlocks; ++b) {
      const std::uint64_t digest = Mix(std::uint64_t{position} << 32 | b);
      file.append(reinterpret_cast<const char*>(&digest), sizeof digest);
    }
  }
  file.append(compact.substr(std::min(at, compact.size())));
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InputsFingerprint();  // made once, not in the first input's time
  digest_file = new MemoryFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = Text(data + 1, size - 1);
  const std::string bytes = data[0] & 1 ? std::string(rest) : WithBlockDigests(rest);
  DigestFile digest;
  try {
    digest = ReadDigestFile(digest_file->Holding(bytes));
  } catch (const ToolError& error) {
    Require(*error.what() != '\0', "a refusal says why");
    return 0;
  }
  Require(!digest.blocks.empty(), "an accepted file digests an expression");
  Require(DigestFileBytes(digest) == bytes, "an accepted file writes back as the same bytes");
  CheckComparable(digest, "a", digest, "b");
  const auto& [position, blocks] = *digest.blocks.begin();
  Require(position >= 0 && position < static_cast<int>(kExpressionCount) && blocks.size() == kBlocks,
          "an expression's blocks are whole");
  for (std::uint32_t range = 0; range < kRanges; ++range) RangeDigest(blocks, range);
  return 0;
}
