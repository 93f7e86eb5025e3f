// Every curve's rows, keyed by its name: no expression of the list goes
// without its quarter values and the inputs where its steps show, and no row
// names a curve the list does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "CurveForms.h"
#include "ExpressionTable.h"

namespace {

using namespace testing_bits;

// Pointers refer to the families' own rows, so those arrays must outlive the vector, as the static
// one in PowerCurveRows does. A family left out of this list fails the first test below and drops
// silently out of the other two.
std::vector<const CurveRows*> AllRows() {
  std::vector<const CurveRows*> all;
  for (std::span<const CurveRows> family : {PowerCurveRows(), SineExpCircCurveRows(), BackBounceCurveRows()})
    for (const CurveRows& rows : family) all.push_back(&rows);
  return all;
}

TEST(CurveRows, EveryExpressionHasItsRows) {
  const std::vector<const CurveRows*> all = AllRows();
  for (const Expression& e : kExpressions) {
    const auto named = [&](const CurveRows* rows) { return e.curve == rows->curve; };
    const auto count = std::count_if(all.begin(), all.end(), named);
    if (count != 1) {
      ADD_FAILURE() << e.curve << " has " << count << " sets of rows (its quarter values and the inputs where its "
                    << "steps show), not one: add them to its family's test file";
      // With a count of 0, find_if below would return end() and be dereferenced; skipping here
      // still lets the later expressions be checked.
      continue;
    }
    const CurveRows& rows = **std::find_if(all.begin(), all.end(), named);
    // Empty steps pass only with a stated reason, as for Linear, which rounds nowhere.
    EXPECT_TRUE(!rows.steps.empty() || rows.why_no_step_shows != nullptr)
        << e.curve << " has no inputs where a step in another precision or order shows, and says not why";
  }
  // The reverse direction catches a misspelled or stale name, which the loop above never looks up.
  for (const CurveRows* rows : all) {
    const bool listed = std::any_of(kExpressions.begin(), kExpressions.end(),
                                    [&](const Expression& e) { return e.curve == rows->curve; });
    EXPECT_TRUE(listed) << rows->curve << " has rows but is no expression of the list";
  }
}

TEST(CurveRows, QuarterValues) {
  const float times[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  const float two = FromBits(kOvershootTwo);
  for (const CurveRows* rows : AllRows())
    for (std::size_t i = 0; i < std::size(times); ++i)
      EXPECT_EQ(Show(Bits(rows->form(FromBits(Bits(times[i])), two))), Show(Bits(rows->quarter_values[i])))
          << rows->curve << " at " << times[i];
}

// No tolerance is allowed, since a step done in another precision may move only the last bit.
TEST(CurveRows, EachStepInItsPrecisionAndOrder) {
  for (const CurveRows* rows : AllRows())
    for (const StepPoint& p : rows->steps)
      EXPECT_EQ(Show(Bits(rows->form(FromBits(p.time), FromBits(p.overshoot)))), Show(p.expected))
          << rows->curve << " at " << Show(p.time) << (p.overshoot != 0 ? " with overshoot " : "")
          << (p.overshoot != 0 ? Show(p.overshoot) : "");
}

}  // namespace
