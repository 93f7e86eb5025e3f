#include "DigestFile.h"

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Failures.h"
#include "Utf8Paths.h"

namespace {

constexpr char kMagic[8] = {'G', 'R', 'A', 'D', 'X', 'V', 'F', '2'};
constexpr std::size_t kPlatformSize = 32;

template <typename T>
void Put(std::string& bytes, T value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
void PutAll(std::string& bytes, const std::vector<T>& values) {
  bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// Reads a digest file in order, and says what is wrong with it in terms of
// its path.
class Reader {
 public:
  explicit Reader(const std::string& path) : path_(path), file_(OpenForReading(path)) {
    if (!file_) throw ToolError(CannotOpen(path));
  }
  ~Reader() { std::fclose(file_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void Read(void* data, std::size_t size) {
    if (std::fread(data, 1, size, file_) != size) {
      if (std::ferror(file_)) throw ToolError("cannot read " + path_ + ": " + std::strerror(errno));
      Fail("ends too soon");
    }
  }
  template <typename T>
  T Get() {
    T value;
    Read(&value, sizeof value);
    return value;
  }
  void ExpectEnd() {
    if (std::fgetc(file_) != EOF) Fail("has bytes after its end");
    if (std::ferror(file_)) throw ToolError("cannot read " + path_ + ": " + std::strerror(errno));
  }
  [[noreturn]] void Fail(const std::string& why) { throw ToolError(path_ + " is not a whole digest file: it " + why); }

 private:
  std::string path_;
  std::FILE* file_;
};

// "InQuad(, OutQuad(": the titles of the positions, for messages.
std::string Titles(const std::vector<int>& positions) {
  std::string text;
  for (int position : positions) text += (text.empty() ? "" : ", ") + std::string(kExpressions[position].title);
  return text;
}

}  // namespace

std::uint64_t BlockDigest(const std::vector<std::uint32_t>& values) {
  std::uint64_t h = 0xcbf29ce484222325u;  // FNV-1a over 32-bit words
  for (std::uint32_t v : values) h = (h ^ v) * 0x100000001b3u;
  return h;
}

std::uint64_t RangeDigest(const std::vector<std::uint64_t>& blocks, std::uint32_t range) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (std::uint32_t b = range * kBlocksPerRange; b < (range + 1) * kBlocksPerRange; ++b) h = Mix(h ^ blocks[b]);
  return h;
}

std::string DigestFileBytes(const DigestFile& digest) {
  std::string bytes(kMagic, sizeof kMagic);
  Put(bytes, static_cast<std::uint32_t>(digest.mode));
  Put(bytes, digest.inputs);
  std::string platform = digest.platform.substr(0, kPlatformSize - 1);
  platform.resize(kPlatformSize, '\0');
  bytes += platform;
  Put(bytes, static_cast<std::uint32_t>(digest.blocks.size()));
  for (const auto& [position, blocks] : digest.blocks) {
    Put(bytes, static_cast<std::uint32_t>(position));
    PutAll(bytes, blocks);
  }
  Put(bytes, static_cast<std::uint32_t>(digest.values.size()));
  for (const auto& [key, values] : digest.values) {
    Put(bytes, static_cast<std::uint32_t>(key.first));
    Put(bytes, key.second);
    Put(bytes, static_cast<std::uint32_t>(values.size()));
    PutAll(bytes, values);
  }
  return bytes;
}

DigestFile ReadDigestFile(const std::string& path) {
  Reader file(path);
  char magic[sizeof kMagic];
  file.Read(magic, sizeof magic);
  if (std::memcmp(magic, kMagic, sizeof magic) != 0) throw ToolError(path + " is not a digest file written by gradix verify");
  DigestFile digest;
  const std::uint32_t mode = file.Get<std::uint32_t>();
  if (mode > 1) file.Fail("names no mode");
  digest.mode = static_cast<Mode>(mode);
  digest.inputs = file.Get<std::uint64_t>();
  if (digest.inputs != InputsFingerprint())
    throw ToolError(path + " was made of other inputs than this gradix verify uses; make it again with this one");
  char platform[kPlatformSize];
  file.Read(platform, sizeof platform);
  const std::size_t length = std::find(platform, platform + kPlatformSize, '\0') - platform;
  if (length == kPlatformSize || !std::all_of(platform, platform + length, [](char c) { return c >= ' ' && c <= '~'; }) ||
      !std::all_of(platform + length, platform + kPlatformSize, [](char c) { return c == '\0'; }))
    file.Fail("names no platform");
  digest.platform.assign(platform, length);

  const std::uint32_t expressions = file.Get<std::uint32_t>();
  if (expressions == 0) file.Fail("holds no expressions");
  if (expressions > kExpressionCount) file.Fail("holds more expressions than there are");
  for (std::uint32_t i = 0; i < expressions; ++i) {
    const std::uint32_t position = file.Get<std::uint32_t>();
    if (position >= kExpressionCount || (!digest.blocks.empty() && static_cast<int>(position) <= digest.blocks.rbegin()->first))
      file.Fail("lists its expressions out of order");
    std::vector<std::uint64_t>& blocks = digest.blocks[static_cast<int>(position)];
    blocks.resize(kBlocks);
    file.Read(blocks.data(), blocks.size() * sizeof blocks[0]);
  }

  const std::uint32_t recorded = file.Get<std::uint32_t>();
  std::vector<Input> inputs;
  for (std::uint32_t i = 0; i < recorded; ++i) {
    const int position = static_cast<int>(file.Get<std::uint32_t>());
    const std::uint32_t block = file.Get<std::uint32_t>();
    const std::uint32_t count = file.Get<std::uint32_t>();
    const std::pair<int, std::uint32_t> key{position, block};
    if (!digest.blocks.contains(position) || block >= kBlocks || (!digest.values.empty() && key <= digest.values.rbegin()->first))
      file.Fail("records results out of order or of a block it does not digest");
    BlockInputs(digest.mode, kExpressions[position].shape, block, inputs);
    if (count != inputs.size()) file.Fail("records a block with another number of results than it has inputs");
    // In ascending order, the blocks of this position are the last ones read.
    if (std::distance(digest.values.lower_bound({position, 0}), digest.values.end()) >= kMostRecordedBlocks)
      file.Fail("records more blocks of " + std::string(kExpressions[position].title) + " than a run records");
    std::vector<std::uint32_t>& values = digest.values[key];
    values.resize(count);
    file.Read(values.data(), values.size() * sizeof values[0]);
    if (BlockDigest(values) != digest.blocks[position][block])
      file.Fail("records results of block " + std::to_string(block) + " of " +
                std::string(kExpressions[position].title) + " that do not hash to its digest");
  }
  file.ExpectEnd();
  return digest;
}

void CheckComparable(const DigestFile& a, const std::string& a_name, const DigestFile& b, const std::string& b_name) {
  if (a.mode != b.mode)
    throw ToolError(a_name + " holds a " + ModeName(a.mode) + " run and " + b_name + " a " + ModeName(b.mode) +
                    " run; they cannot be compared");
  std::vector<int> only_a, only_b;
  for (const auto& entry : a.blocks)
    if (!b.blocks.contains(entry.first)) only_a.push_back(entry.first);
  for (const auto& entry : b.blocks)
    if (!a.blocks.contains(entry.first)) only_b.push_back(entry.first);
  if (only_a.empty() && only_b.empty()) return;
  std::string why = a_name + " and " + b_name + " do not cover the same expressions:";
  if (!only_a.empty()) why += " only " + a_name + " has " + Titles(only_a) + (only_b.empty() ? "" : ";");
  if (!only_b.empty()) why += " only " + b_name + " has " + Titles(only_b);
  throw ToolError(why);
}
