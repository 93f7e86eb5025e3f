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
#include "ExpressionTable.h"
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
#define GRADIX_ENTRY_POINT(name, ordinal, arguments, answer) {#name, ordinal, arguments, answer},
#include "EntryPointTable.inc"
#undef GRADIX_ENTRY_POINT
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
  EXPECT_EQ(record.ExpressionCount, kExpressionCount);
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
  // expression table ends in a null after its routines, one a position.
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
  for (std::size_t i = 0; i < kExpressionCount; ++i) EXPECT_NE(record.Expressions[i], nullptr) << i;
  EXPECT_EQ(record.Expressions[kExpressionCount], nullptr);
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
