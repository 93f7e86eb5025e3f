#include "CurveNames.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <vector>

#include "Failures.h"
#include "Help.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view word) {
  std::string lowered(word);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
  return lowered;
}

// A title is its curve's name and an opening parenthesis.
std::string_view WithoutParenthesis(std::string_view word) {
  if (!word.empty() && word.back() == '(') word.remove_suffix(1);
  return word;
}

bool IsPosition(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of single-letter insertions, deletions and substitutions that
// turn a into b.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "a", "a or b", "a, b or c".
std::string Alternatives(const std::vector<std::string_view>& names, const char* last_joint) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? last_joint : ", ";
    text += names[i];
  }
  return text;
}

// Names are found through a hash in a table made at compile time: eval
// --batch looks up a name a line, and a walk through the list would compare
// every name each time.
//
// A name of up to 16 bytes is held as a key: its bytes with bit 5 set, in
// two words, zero beyond its end. Setting bit 5 turns A to Z into a to z and
// no other byte into a letter, and every byte into one that is not zero; the
// curve names are letters only, so two keys are equal exactly when the words
// are the same name in any letter case.
struct NameKey {
  std::uint64_t low, high;
  constexpr bool operator==(const NameKey&) const = default;
};

constexpr std::size_t kLongestKey = sizeof(NameKey);

constexpr NameKey KeyOf(std::string_view name) {
  std::array<unsigned char, kLongestKey> bytes{};
  for (std::size_t i = 0; i < name.size(); ++i) bytes[i] = static_cast<unsigned char>(name[i]) | 0x20;
  return std::bit_cast<NameKey>(bytes);
}

constexpr std::array<NameKey, kExpressionCount> kKeys = [] {
  std::array<NameKey, kExpressionCount> keys{};
  for (const Expression& expression : kExpressions) keys[expression.position] = KeyOf(expression.curve);
  return keys;
}();
static_assert([] {
  for (const Expression& expression : kExpressions)
    if (expression.curve.size() > kLongestKey) return false;
  return true;
}(), "every curve name fits a key");

constexpr std::size_t kSlotBits = std::bit_width(2 * kExpressionCount - 1);  // at most half full
constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;

constexpr std::size_t SlotOf(const NameKey& key) {
  return static_cast<std::size_t>((key.low * 0x9e3779b97f4a7c15u ^ key.high * 0xc2b2ae3d27d4eb4fu) >> (64 - kSlotBits));
}

// The position at each slot, or -1; a name that finds its slot taken goes
// to the next free one.
constexpr auto kSlots = [] {
  std::array<int, kSlotCount> slots{};
  slots.fill(-1);
  for (const Expression& expression : kExpressions) {
    std::size_t slot = SlotOf(kKeys[expression.position]);
    while (slots[slot] >= 0) slot = (slot + 1) % kSlotCount;
    slots[slot] = expression.position;
  }
  return slots;
}();

}  // namespace

const Expression* FindCurve(std::string_view word) {
  if (IsPosition(word)) {
    int position = -1;
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), position);
    if (error != std::errc() || position < 0 || position >= static_cast<int>(kExpressionCount)) return nullptr;
    return &kExpressions[position];
  }
  const std::string_view name = WithoutParenthesis(word);
  if (name.size() > kLongestKey) return nullptr;
  const NameKey key = KeyOf(name);
  for (std::size_t slot = SlotOf(key); kSlots[slot] >= 0; slot = (slot + 1) % kSlotCount)
    if (kKeys[kSlots[slot]] == key) return &kExpressions[kSlots[slot]];
  return nullptr;
}

std::string DescribeUnknownCurve(std::string_view word) {
  if (IsPosition(word))
    return "there is no curve at position " + std::string(word) + "; positions run from 0 to " +
           std::to_string(kExpressionCount - 1);
  // Near in spelling, or one name inside the other (Bounce, EaseOutBounce).
  const std::string wanted = Lowered(WithoutParenthesis(word));
  struct Candidate {
    std::size_t distance;
    std::string_view name;
  };
  std::vector<Candidate> candidates;
  for (const Expression& expression : kExpressions) {
    const std::string name = Lowered(expression.curve);
    const std::size_t distance = EditDistance(wanted, name);
    const bool contained = wanted.size() >= 3 && (name.find(wanted) != std::string::npos || wanted.find(name) != std::string::npos);
    if (contained || distance <= std::max<std::size_t>(2, name.size() / 4)) candidates.push_back({distance, expression.curve});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  std::vector<std::string_view> nearest;
  for (std::size_t i = 0; i < candidates.size() && i < 4; ++i) nearest.push_back(candidates[i].name);
  std::string text = "unknown curve '" + std::string(word) + "'";
  if (nearest.empty())
    return text + "; " + std::string(kProgram) + " eval --help lists the " + std::to_string(kExpressionCount) +
           " curves";
  return text + "; did you mean " + Alternatives(nearest, " or ") + "?";
}

const Expression& FindCurveOrFail(std::string_view word) {
  const Expression* expression = FindCurve(word);
  if (!expression) throw ToolError(DescribeUnknownCurve(word));
  return *expression;
}

std::string CurvesOfShape(Shape shape) {
  std::vector<std::string_view> names;
  for (const Expression& expression : kExpressions)
    if (expression.shape == shape) names.push_back(expression.curve);
  return Alternatives(names, " and ");
}
