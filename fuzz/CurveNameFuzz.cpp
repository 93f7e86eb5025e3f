// The curve-name lookup: a word names an expression exactly when it is the
// expression's name, or its name and an opening parenthesis (its title), in
// any letter case, or its position in decimal digits. Checked against a plain
// walk of the expression list, not the lookup's hash table; a word that names
// none gets a complaint.
#include <cstdint>

#include "CurveNames.h"
#include "Fuzzing.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

const Expression* Walk(std::string_view word) {
  if (!word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos) {
    std::size_t position = 0;
    for (char c : word) {
      position = position * 10 + static_cast<std::size_t>(c - '0');
      if (position >= kExpressionCount) return nullptr;
    }
    return &kExpressions[position];
  }
  if (word.ends_with('(')) word.remove_suffix(1);
  for (const Expression& expression : kExpressions)
    if (SameIgnoringCase(word, expression.curve)) return &expression;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view word = Text(data, size);
  const Expression* found = FindCurve(word);
  Require(found == Walk(word), "the lookup finds what a walk of the list finds");
  if (found) {
    Require(FindCurve(found->curve) == found && FindCurve(found->title) == found, "its name and title find it again");
  } else {
    const std::string complaint = DescribeUnknownCurve(word);
    Require(complaint.starts_with("unknown curve '") || complaint.starts_with("there is no curve at position "),
            "a word that names no curve is complained of");
  }
  return 0;
}
