// Every curve's rows, keyed by its name: no expression of the list goes
// without its quarter values and the inputs where its steps show, and no row
// names a curve the list does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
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

// What is amiss between the curves of a list and the sets of rows: a curve
// with no set or with more than one, a set that neither has an input where a
// step shows nor says why, a set that names no curve of the list.
std::vector<std::string> RowFaults(std::span<const std::string_view> curves, std::span<const CurveRows* const> all) {
  std::vector<std::string> faults;
  for (std::string_view curve : curves) {
    const auto named = [&](const CurveRows* rows) { return curve == rows->curve; };
    const auto count = std::count_if(all.begin(), all.end(), named);
    if (count != 1) {
      faults.push_back(std::string(curve) + " has " + std::to_string(count) + " sets of rows (its quarter values and "
                       "the inputs where its steps show), not one: add them to its family's test file");
      continue;
    }
    const CurveRows& rows = **std::find_if(all.begin(), all.end(), named);
    if (rows.steps.empty() && rows.why_no_step_shows == nullptr)
      faults.push_back(std::string(curve) + " has no inputs where a step in another precision or order shows, "
                       "and says not why");
  }
  for (const CurveRows* rows : all)
    if (std::find(curves.begin(), curves.end(), rows->curve) == curves.end())
      faults.push_back(std::string(rows->curve) + " has rows but is no expression of the list");
  return faults;
}

TEST(CurveRows, EveryExpressionHasItsRows) {
  std::vector<std::string_view> curves;
  for (const Expression& e : kExpressions) curves.push_back(e.curve);
  for (const std::string& fault : RowFaults(curves, AllRows())) ADD_FAILURE() << fault;
}

// The counting itself, on rows made for each fault, so that a check that lets
// a curve without rows (or with two sets) through fails here.
TEST(CurveRows, TheCountingFindsEachFault) {
  const auto form = [](float t, float) { return t; };
  const CurveRows stepped{"A", form, {}, {{0, 0}}};
  const CurveRows told{"A", form, {}, {}, "no step can show"};
  const CurveRows bare{"A", form, {}, {}};
  const CurveRows other{"B", form, {}, {{0, 0}}};
  const std::string_view list[] = {"A"};
  struct Case {
    const char* what;
    std::vector<const CurveRows*> rows;
    std::vector<std::string> faults;  // each fault's start
  };
  const Case cases[] = {
      {"a set with a step", {&stepped}, {}},
      {"a set that says why no step shows", {&told}, {}},
      {"no set", {}, {"A has 0 sets of rows"}},
      {"two sets", {&stepped, &told}, {"A has 2 sets of rows"}},
      {"a set without steps or a reason", {&bare}, {"A has no inputs where a step"}},
      {"a set for a curve not listed", {&stepped, &other}, {"B has rows but is no expression"}},
      {"only a set for a curve not listed", {&other}, {"A has 0 sets of rows", "B has rows but is no expression"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> faults = RowFaults(list, c.rows);
    ASSERT_EQ(faults.size(), c.faults.size()) << c.what << ": " << ::testing::PrintToString(faults);
    for (std::size_t i = 0; i < faults.size(); ++i)
      EXPECT_EQ(faults[i].rfind(c.faults[i], 0), 0u) << c.what << ": " << faults[i];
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
