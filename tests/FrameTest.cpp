// The expression routines as the host calls them: through a host context of
// our own at the real offsets, with fetch services that record every call.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Bits.h"
#include "CurveLibrary.h"
#include "ExpressionTable.h"
#include "ModuleFixture.h"

namespace {

using testing_bits::Show;

// What the host interface fixes, written here rather than taken from the
// module's headers: the type code of a single-precision parameter, and the
// ObjectFlags bit that marks the result as a single's bits.
constexpr std::int32_t kFloatParameterType = 2;
constexpr std::uint16_t kResultIsFloatFlag = 0x4000;

struct Fetch {
  bool next;               // FetchNextParameter, else FetchFirstParameter
  RunObject* object;
  std::int32_t type;
  ParameterToken token;
  std::uint16_t flags;     // ObjectFlags when the fetch was made
};

struct RecordingContext {
  HostContext host;
  std::uint32_t values[2];
  std::vector<Fetch> fetches;
};

std::uint32_t GRADIX_CALL RecordFirst(RunObject* object, std::int32_t type, ParameterToken token) {
  auto* context = reinterpret_cast<RecordingContext*>(object->Host);
  context->fetches.push_back({false, object, type, token, object->ObjectFlags});
  return context->values[0];
}

std::uint32_t GRADIX_CALL RecordNext(RunObject* object, std::int32_t type, ParameterToken token) {
  auto* context = reinterpret_cast<RecordingContext*>(object->Host);
  context->fetches.push_back({true, object, type, token, object->ObjectFlags});
  return context->values[1];
}

// The curve behind each position, called directly, as the expression layer
// calls it.
float Direct(int position, float t, float s) {
  switch (position) {
#define GRADIX_EXPRESSION(position, curve, shape, ...) \
  case position:                                  \
    return CurveLibrary::AtUnitScale(&CurveLibrary::curve, t, s);
#include "ExpressionList.inc"
#undef GRADIX_EXPRESSION
  }
  return 0.0f;
}

class Frame : public ModuleFixture {
 protected:

  // Evaluates position with a run object filled with a pattern, checking
  // that only the flag bit changes in it.
  std::uint32_t Evaluate(int position, std::uint32_t time, std::uint32_t overshoot, std::uint16_t start_flags = 0x1234) {
    RecordingContext context{};
    context.host.FetchFirstParameter = &RecordFirst;
    context.host.FetchNextParameter = &RecordNext;
    context.values[0] = time;
    context.values[1] = overshoot;
    RunObject object;
    std::memset(&object, 0x5a, sizeof object);
    object.Host = &context.host;
    object.ObjectFlags = start_flags;
    RunObject before;
    std::memcpy(&before, &object, sizeof object);

    const ParameterToken token = 0xC0DE0000u + position;
    const std::uint32_t result = routines_[position](&object, token);

    const Expression& e = kExpressions[position];
    EXPECT_EQ(object.ObjectFlags, start_flags | kResultIsFloatFlag) << e.title;
    before.ObjectFlags = object.ObjectFlags;
    EXPECT_EQ(std::memcmp(&before, &object, sizeof object), 0) << e.title << " wrote outside its flag";

    EXPECT_EQ(context.fetches.size(), static_cast<std::size_t>(e.ParameterCount())) << e.title;
    for (std::size_t i = 0; i < context.fetches.size(); ++i) {
      const Fetch& f = context.fetches[i];
      EXPECT_EQ(f.next, i > 0) << e.title;
      EXPECT_EQ(f.object, &object) << e.title;
      EXPECT_EQ(f.type, kFloatParameterType) << e.title;
      EXPECT_EQ(f.token, token) << e.title;
      // The flag is set after the first fetch returns and before a second.
      EXPECT_EQ(f.flags, i == 0 ? start_flags : (start_flags | kResultIsFloatFlag)) << e.title;
    }
    return result;
  }
};

// Every position fetches exactly its parameters, sets only its flag bit, and
// returns the bits its curve gives when called directly.
TEST_F(Frame, EveryPositionMatchesItsCurve) {
  const std::uint32_t times[] = {0x00000000, 0x80000000, 0x3e800000, 0x3f000000, 0x3f400000, 0x3f800000,
                                 0x3e99999a, 0x0da24260, 0x40000000, 0xbf000000, 0x00000001, 0x7f800000,
                                 0xff800000, 0x7fc00000, 0x7f7fffff};
  const std::uint32_t overshoots[] = {0x3fd9cc44 /* 1.70158 */, 0x40000000, 0x00000000, 0xbf800000};
  for (const Expression& e : kExpressions) {
    const bool overshoot = e.shape == Shape::Overshoot;
    for (std::uint32_t t : times) {
      for (std::uint32_t s : overshoot ? std::vector<std::uint32_t>(std::begin(overshoots), std::end(overshoots))
                                       : std::vector<std::uint32_t>{0}) {
        const float direct = Direct(e.position, testing_bits::FromBits(t), testing_bits::FromBits(s));
        EXPECT_EQ(Show(Evaluate(e.position, t, s)), Show(testing_bits::Bits(direct)))
            << e.title << " at " << Show(t) << " overshoot " << Show(s);
      }
    }
  }
}

// A flag word that already has the bit keeps it and all the others.
TEST_F(Frame, KeepsEveryOtherFlagBit) {
  for (std::uint16_t flags : {0x0000, 0x4000, 0xffff, 0xbfff, 0x8001})
    for (const Expression& e : kExpressions) Evaluate(e.position, 0x3f000000, 0x40000000, flags);
}

// Where the routines fold the divisions by the duration 1 away, a later
// rounding must still quiet a signalling NaN time: every position gives it
// back quieted, payload and sign kept.
TEST_F(Frame, SignallingNaNTimeComesBackQuieted) {
  for (const Expression& e : kExpressions)
    for (std::uint32_t time : {0x7f800001u, 0xff812345u, 0x7fbfffffu})
      EXPECT_EQ(Show(Evaluate(e.position, time, 0x40000000)), Show(time | 0x00400000)) << e.title << " at " << Show(time);
}

// The curves that take two parameters give the time's NaN, quieted, when both
// parameters are NaN, inlined into the routines or not.
TEST_F(Frame, TimeNaNWinsOverOvershootNaN) {
  const std::uint32_t pairs[][2] = {{0x7fc12345, 0x7fc54321}, {0xffc00000, 0x7fc00000}, {0x7fc00000, 0xffc00000},
                                    {0x7f800001, 0x7fc00002}, {0x7fc00003, 0xff800004}, {0xff9abcde, 0x7f876543}};
  for (const Expression& e : kExpressions) {
    if (e.shape != Shape::Overshoot) continue;
    for (const auto& [time, overshoot] : pairs)
      EXPECT_EQ(Show(Evaluate(e.position, time, overshoot)), Show(time | 0x00400000))
          << e.title << " at " << Show(time) << " overshoot " << Show(overshoot);
  }
}

TEST_F(Frame, HostExamples) {
  EXPECT_EQ(Show(Evaluate(0, 0x3f000000, 0)), Show(0x3e800000));           // InQuad(0.5) = 0.25
  EXPECT_EQ(Show(Evaluate(20, 0x3f000000, 0x40000000)), Show(0xbe000000));  // InBack(0.5, 2) = -0.125
  EXPECT_EQ(Show(Evaluate(26, 0x80000000, 0)), Show(0x00000000));           // Linear(-0) = +0
  EXPECT_EQ(Show(Evaluate(23, 0x3f000000, 0)), Show(0x3f440000));           // OutBounce(0.5) = 0.765625
}

}  // namespace
