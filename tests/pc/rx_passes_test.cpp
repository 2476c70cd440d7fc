// When a UART's pacer delivers received bytes: a byte after a quiet spell at
// once, a flow in passes one window apart, hand-overs a moment late still
// joining their pass, and a pass with nothing ending the flow.
#include <gtest/gtest.h>

#include "pc/rx_passes.h"

namespace {

using pc::RxPasses;
using std::chrono::milliseconds;

constexpr milliseconds kWindow{16};
constexpr milliseconds kJoin{4};
constexpr milliseconds kEarly{2};

RxPasses::Time at(int ms) { return RxPasses::Time{} + milliseconds(1000 + ms); }

TEST(RxPasses, AByteAfterAQuietSpellIsDeliveredAtOnceAndStartsAFlow) {
  RxPasses p(kWindow, kJoin);
  EXPECT_FALSE(p.flowing(at(0)));
  EXPECT_EQ(p.deliver_at(at(1), at(0), kEarly), at(1)) << "its own character time, nothing more";
  EXPECT_EQ(p.next_take(at(0)), RxPasses::Time{}) << "the line hands a lone byte over at once";
  p.delivered(at(1));
  EXPECT_TRUE(p.flowing(at(2)));
  EXPECT_EQ(p.next_take(at(2)), at(17)) << "the line gathers for the first pass";
}

TEST(RxPasses, AFlowIsDeliveredInPassesOnAFixedGrid) {
  RxPasses p(kWindow, kJoin);
  p.delivered(at(0));  // the flow's first byte: passes at 16, 32, 48 ...
  struct Step {
    int now, due, delivered_at;
    const char *what;
  };
  const Step steps[] = {
      {2, 3, 16, "a byte right behind the first waits for the pass"},
      {16, 15, 16, "at the pass: delivered"},
      {17, 16, 17, "handed over a moment after the pass: joins it"},
      {19, 21, 19, "a byte still on the wire by two characters goes with the pass"},
      {19, 24, 24, "one further behind is not taken early"},
      {21, 20, 32, "after the pass's join time: the next pass"},
      {33, 32, 33, "the next pass, joined late again"},
  };
  for (const Step &s : steps) {
    EXPECT_EQ(p.deliver_at(at(s.due), at(s.now), kEarly), at(s.delivered_at)) << s.what;
    if (s.delivered_at == s.now) p.delivered(at(s.now));
  }
  // The pacer delivering at a pass does not move the grid, so a hand-over
  // right after it still joins that pass.
  p.delivered(at(48));
  EXPECT_EQ(p.deliver_at(at(48), at(49), kEarly), at(49));
  EXPECT_EQ(p.next_take(at(49)), at(64)) << "what comes after a pass's hand-over waits for the next";
  EXPECT_EQ(p.next_take(at(50)), at(64));
}

TEST(RxPasses, APassThatDeliversNothingEndsTheFlow) {
  RxPasses p(kWindow, kJoin);
  p.delivered(at(0));
  p.delivered(at(16));  // pass 16 delivered; pass 32 comes and goes empty
  EXPECT_TRUE(p.flowing(at(35)));
  EXPECT_FALSE(p.flowing(at(36)));
  EXPECT_EQ(p.deliver_at(at(41), at(40), kEarly), at(41)) << "a byte after the flow: at once again";
  EXPECT_EQ(p.next_take(at(40)), RxPasses::Time{});
  p.delivered(at(41));
  EXPECT_EQ(p.next_take(at(42)), at(57)) << "a new flow, a new grid";
}

}  // namespace
