// The module's entry points as a host meets them: loaded from the built
// module, found by name and by ordinal, called with their argument counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "CallEntry.h"
#include "FloatingPointState.h"
#include "ModuleFixture.h"
#include "ModuleInterface.h"

namespace {

// What an entry point answers: a fixed value, a null pointer, nothing (its
// result register is not read), or an answer tested on its own below.
struct Answer {
  enum Kind { kValue, kNull, kNothing, kOwn } kind;
  std::int32_t value;
};
constexpr Answer Value(std::int32_t v) { return {Answer::kValue, v}; }
constexpr Answer Null() { return {Answer::kNull, 0}; }
constexpr Answer Nothing() { return {Answer::kNothing, 0}; }
constexpr Answer Own() { return {Answer::kOwn, 0}; }

struct EntryPoint {
  const char* name;
  int ordinal;
  int arguments;
  Answer answer;
};

const EntryPoint kEntryPoints[] = {
    {"GetInfos", 2, 1, Own()},
    {"LoadObject", 6, 4, Value(0)},
    {"UnloadObject", 7, 3, Nothing()},
    {"PutObject", 8, 4, Nothing()},
    {"RemoveObject", 9, 4, Nothing()},
    {"CreateObject", 14, 3, Value(-1)},
    {"GetHelpFileName", 16, 0, Null()},
    {"EditObject", 18, 4, Value(0)},
    {"GetObjectRect", 19, 4, Nothing()},
    {"IsTransparent", 21, 5, Value(0)},
    {"PrepareToWriteObject", 22, 3, Nothing()},
    {"UpdateFileNames", 23, 4, Nothing()},
    {"Initialize", 25, 2, Value(0)},
    {"Free", 26, 1, Value(0)},
    {"UsesFile", 30, 2, Value(0)},
    {"CreateFromFile", 31, 3, Nothing()},
    {"DuplicateObject", 32, 3, Nothing()},
    {"GetObjInfos", 36, 7, Nothing()},
    {"GetTextCaps", 37, 2, Value(0)},
    {"GetTextAlignment", 38, 2, Value(0)},
    {"SetTextAlignment", 39, 3, Nothing()},
    {"GetTextFont", 40, 5, Value(1)},
    {"SetTextFont", 41, 4, Value(1)},
    {"GetTextClr", 42, 2, Value(0)},
    {"SetTextClr", 43, 3, Nothing()},
    {"GetDependencies", 44, 0, Own()},
    {"GetFilters", 45, 4, Value(0)},
    {"CreateRunObject", 50, 3, Value(0)},
    {"DestroyRunObject", 51, 2, Value(0)},
    {"HandleRunObject", 52, 1, Value(0)},
    {"DisplayRunObject", 53, 1, Value(0)},
    {"PauseRunObject", 57, 1, Value(0)},
    {"ContinueRunObject", 58, 1, Value(0)},
    {"GetRunObjectInfos", 59, 2, Own()},
    {"GetConditionMenu", 60, 3, Value(0)},
    {"GetActionMenu", 61, 3, Value(0)},
    {"GetExpressionMenu", 62, 3, Value(0)},
    {"GetConditionCodeFromMenu", 63, 2, Value(-1)},
    {"GetActionCodeFromMenu", 64, 2, Value(-1)},
    {"GetExpressionCodeFromMenu", 65, 2, Value(-1)},
    {"GetConditionString", 66, 4, Nothing()},
    {"GetActionString", 67, 4, Nothing()},
    {"GetExpressionString", 68, 4, Nothing()},
    {"InitParameter", 69, 3, Nothing()},
    {"EditParameter", 70, 3, Nothing()},
    {"GetParameterString", 71, 5, Nothing()},
    {"GetConditionTitle", 72, 5, Nothing()},
    {"GetActionTitle", 73, 5, Nothing()},
    {"GetExpressionTitle", 74, 4, Nothing()},
    {"GetConditionInfos", 75, 2, Value(0)},
    {"GetActionInfos", 76, 2, Value(0)},
    {"GetExpressionInfos", 77, 2, Value(0)},
    {"UpdateEditStructure", 78, 2, Value(0)},
    {"GetRunObjectDataSize", 80, 2, Value(184)},
    {"StartApp", 85, 2, Nothing()},
    {"EndApp", 86, 2, Nothing()},
    {"StartFrame", 87, 3, Nothing()},
    {"EndFrame", 88, 3, Nothing()},
    {"GetExpressionParam", 89, 5, Nothing()},
    {"GetProperties", 100, 3, Value(1)},
    {"ReleaseProperties", 101, 3, Nothing()},
    {"GetPropValue", 102, 3, Value(0)},
    {"SetPropValue", 103, 4, Nothing()},
    {"IsPropEnabled", 104, 3, Value(1)},
    {"GetPropCheck", 105, 3, Value(0)},
    {"SetPropCheck", 106, 4, Nothing()},
    {"GetPropCreateParam", 107, 3, Value(0)},
    {"ReleasePropCreateParam", 108, 4, Nothing()},
    {"EditProp", 109, 3, Value(0)},
    {"GetDebugTree", 110, 1, Null()},
    {"GetDebugItem", 111, 3, Nothing()},
    {"EditDebugItem", 112, 2, Nothing()},
    {"SaveRunObject", 113, 2, Value(1)},
    {"LoadRunObject", 114, 2, Value(1)},
};

class EntryPoints : public ModuleFixture {
 protected:

  static void* Entry(const char* name) {
    void* entry = module_->Symbol(name);
    EXPECT_NE(entry, nullptr) << name;
    return entry;
  }

};

TEST_F(EntryPoints, ExportsEveryNameAtItsOrdinal) {
  ASSERT_EQ(std::size(kEntryPoints), 74u);
  for (const EntryPoint& e : kEntryPoints) {
    void* by_name = Entry(e.name);
#if defined(_WIN32)
    EXPECT_EQ(module_->Ordinal(e.ordinal), by_name) << e.name << " at ordinal " << e.ordinal;
#endif
  }
#if defined(_WIN32)
  for (int ordinal = 0; ordinal <= 120; ++ordinal) {
    const bool listed = std::any_of(std::begin(kEntryPoints), std::end(kEntryPoints),
                                    [&](const EntryPoint& e) { return e.ordinal == ordinal; });
    if (!listed) EXPECT_EQ(module_->Ordinal(ordinal), nullptr) << "ordinal " << ordinal << " is empty";
  }
#endif
  // The load notification is not an export.
  EXPECT_EQ(module_->Symbol("DllMain"), nullptr);
}

// Every entry point called with its argument count: it removes exactly its
// own arguments, gives its fixed answer, and leaves the caller's
// floating-point state as it found it.
TEST_F(EntryPoints, FixedAnswers) {
  const std::vector<std::uintptr_t> words(7, 0);
  for (const EntryPoint& e : kEntryPoints) {
    if (e.answer.kind == Answer::kOwn) continue;
    const FloatingPointState before = ReadFloatingPointState();
    const EntryCall call = CallEntry(Entry(e.name), {words.data(), static_cast<std::size_t>(e.arguments)});
    EXPECT_EQ(ReadFloatingPointState(), before) << e.name;
    EXPECT_EQ(call.imbalance, 0) << e.name;
    if (e.answer.kind == Answer::kValue)
      EXPECT_EQ(static_cast<std::uint32_t>(call.result), static_cast<std::uint32_t>(e.answer.value)) << e.name;
    if (e.answer.kind == Answer::kNull) EXPECT_EQ(call.result, 0u) << e.name;
  }
}

TEST_F(EntryPoints, GetInfosAnswersByKind) {
  const struct {
    std::uint32_t kind, answer;
  } cases[] = {{0, 768}, {1, 0}, {2, 256}, {3, 0}, {4, 0}, {5, 0}, {6, 2}, {7, 249}, {8, 1}, {9, 0}, {0x80000000u, 0}, {0xffffffffu, 0}};
  void* entry = Entry("GetInfos");
  for (const auto& c : cases) {
    const std::uintptr_t kind = c.kind;
    const EntryCall call = CallEntry(entry, {&kind, 1});
    EXPECT_EQ(static_cast<std::uint32_t>(call.result), c.answer) << "kind " << c.kind;
    EXPECT_EQ(call.imbalance, 0);
  }
#if defined(_WIN32) && !defined(_WIN64)
  // The measure itself: given two words, a one-argument callee leaves one.
  const std::uintptr_t two[] = {0, 0};
  EXPECT_EQ(CallEntry(entry, two).imbalance, -4);
#endif
}

// The record is filled field by field into a buffer prefilled with a
// pattern: the byte at offset 25 and everything past the last field keep it.
TEST_F(EntryPoints, GetRunObjectInfosFillsTheRecord) {
  constexpr std::uint8_t kPattern = 0xa5;
  alignas(8) std::array<std::uint8_t, 96> buffer;
  buffer.fill(kPattern);
  const std::uintptr_t words[] = {0x12345678, reinterpret_cast<std::uintptr_t>(buffer.data())};
  const FloatingPointState before = ReadFloatingPointState();
  const EntryCall call = CallEntry(Entry("GetRunObjectInfos"), words);
  EXPECT_EQ(ReadFloatingPointState(), before);
  EXPECT_EQ(call.imbalance, 0);
  EXPECT_EQ(call.result & 0xffff, 1u);

  RunObjectInfos record;
  std::memcpy(&record, buffer.data(), sizeof record);
  ASSERT_NE(record.Conditions, nullptr);
  EXPECT_NE(record.Actions, nullptr);
  EXPECT_NE(record.Expressions, nullptr);
  EXPECT_EQ(record.ConditionCount, 1);
  EXPECT_EQ(record.ActionCount, 0);
  EXPECT_EQ(record.ExpressionCount, 28);
  EXPECT_EQ(record.SizeValue, 20);
  EXPECT_EQ(record.ObjectFlags, 0x2000u);
  EXPECT_EQ(record.Byte24, 100);
  EXPECT_EQ(record.Byte25, kPattern);
  EXPECT_EQ(record.Field26, 0);
  EXPECT_EQ(std::memcmp(buffer.data() + offsetof(RunObjectInfos, Identifier), "QMTV", 4), 0);
  EXPECT_EQ(record.Field32, 1);
  for (std::size_t i = offsetof(RunObjectInfos, Field32) + 2; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], kPattern) << "byte " << i;

  // The tables: actions empty; the declared condition answers "never"; the
  // expression table ends in a null after its 28 routines.
  const void* const* actions = static_cast<const void* const*>(record.Actions);
  EXPECT_EQ(actions[0], nullptr);
  const ConditionRoutine* conditions = static_cast<const ConditionRoutine*>(record.Conditions);
  ASSERT_NE(conditions[0], nullptr);
  EXPECT_EQ(conditions[1], nullptr);
  RunObject object{};
  const std::uintptr_t condition_words[] = {reinterpret_cast<std::uintptr_t>(&object), 7, 9};
  const EntryCall condition = CallEntry(reinterpret_cast<void*>(conditions[0]), condition_words);
  EXPECT_EQ(static_cast<std::uint32_t>(condition.result), 0u);
  EXPECT_EQ(condition.imbalance, 0);
  for (int i = 0; i < 28; ++i) EXPECT_NE(record.Expressions[i], nullptr) << i;
  EXPECT_EQ(record.Expressions[28], nullptr);
}

TEST_F(EntryPoints, DependenciesAreOneStableEmptyList) {
  void* entry = Entry("GetDependencies");
  const EntryCall first = CallEntry(entry, {});
  const EntryCall second = CallEntry(entry, {});
  EXPECT_EQ(first.imbalance, 0);
  ASSERT_NE(first.result, 0u);
  EXPECT_EQ(first.result, second.result);
  EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(first.result), 0u);
}

}  // namespace
