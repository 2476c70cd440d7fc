// When a UART's pacer delivers received bytes: a byte after a quiet spell at
// once, a flow in passes one window apart, hand-overs a moment late still
// joining their pass (and the passes following the hand-overs), and a
// pass with nothing for a window ending the flow.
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
  EXPECT_EQ(p.next_take(at(49)), RxPasses::Time{}) << "the line has not handed over for the pass yet: at once";
  p.taken(at(49));
  EXPECT_EQ(p.next_take(at(49)), at(65)) << "what comes after a pass's hand-over waits a window";
  EXPECT_EQ(p.next_take(at(50)), at(65));
  EXPECT_EQ(p.deliver_at(at(50), at(50), kEarly), at(65));
}

TEST(RxPasses, APassThatSeesNothingForAWindowEndsTheFlow) {
  RxPasses p(kWindow, kJoin);
  p.delivered(at(0));
  p.delivered(at(16));  // pass 16 delivered; pass 32 comes and sees nothing
  EXPECT_TRUE(p.flowing(at(36)));
  EXPECT_EQ(p.next_take(at(40)), RxPasses::Time{}) << "the pass waits for the line, at once";
  EXPECT_TRUE(p.flowing(at(47)));
  EXPECT_FALSE(p.flowing(at(48)));
  EXPECT_EQ(p.deliver_at(at(51), at(50), kEarly), at(51)) << "a byte after the flow: at its time again";
  EXPECT_EQ(p.next_take(at(50)), RxPasses::Time{});
  p.delivered(at(51));
  EXPECT_EQ(p.next_take(at(52)), at(67)) << "a new flow, a new grid";
}

TEST(RxPasses, PassesFollowTheLinesHandOvers) {
  RxPasses p(kWindow, kJoin);
  p.delivered(at(0));  // first pass at 16
  // A peer writing every 17 ms: each hand-over comes a little after its
  // pass, beyond the join time, and is still that pass.
  const int hand_overs[] = {17, 34, 51, 68, 85, 102};
  for (int h : hand_overs) {
    SCOPED_TRACE(h);
    EXPECT_EQ(p.next_take(at(h - 2)), at(h - 1)) << "gathering until the pass";
    EXPECT_EQ(p.next_take(at(h)), RxPasses::Time{}) << "pass under way: hand over at once";
    EXPECT_EQ(p.deliver_at(at(h), at(h), kEarly), at(h)) << "what is handed over goes at once";
    p.delivered(at(h));
    p.taken(at(h));
  }
}

// What the line is told to gather, for each state of the queue (free
// places), the line rate (which sets how far ahead of its due time a byte
// goes with a pass: two characters here) and the frame clock (where the
// passes stand).  The flow's first delivery is at 0 ms, so its first pass
// is at 16.
TEST(RxPasses, WhatIsGatheredForEachStateOfQueueRateAndClock) {
  using std::chrono::microseconds;
  constexpr microseconds k9600{1042}, k115200{87};  // one 8N1 character
  struct Case {
    const char *clock;
    int flow_from;        // ms of the flow's first delivery; -1: quiet line
    int handed_over;      // ms of the line's hand-over during a pass; -1: none
    int pacer_pass;       // ms of a pacer's delivery during a pass; -1: none
    int now;              // ms
    size_t free;          // places in the queue
    microseconds chr;     // the line's character time
    int take_at;          // expected: hand over at (ms); -1: at once
    int byte_due_us;      // a byte due this many us after now ...
    int delivered_in_us;  // ... is delivered this many us after now
  };
  // clang-format off
  const Case cases[] = {
      {"quiet line",                       -1, -1, -1,  0, 1024, k9600,   -1,  1042,  1042},
      {"quiet line, queue full",           -1, -1, -1,  0,    0, k9600,   -1,  1042,  1042},
      {"quiet line, 115200",               -1, -1, -1,  0, 1024, k115200, -1,    87,    87},
      {"flow, before its first pass",       0, -1, -1,  5, 1024, k9600,   16,  1042, 11000},
      {"flow, before a pass, 115200",       0, -1, -1,  5,  300, k115200, 16,    87, 11000},
      {"pass under way, byte 1 char ahead", 0, -1, -1, 17, 1024, k9600,   -1,  1042,     0},
      {"pass under way, 3 chars ahead",     0, -1, -1, 17, 1024, k9600,   -1,  3126,  3126},
      {"under way, 115200, 1 char ahead",   0, -1, -1, 17,  700, k115200, -1,    87,     0},
      {"under way, 115200, 3 chars ahead",  0, -1, -1, 17,  700, k115200, -1,   261,   261},
      {"under way, queue full",             0, -1, -1, 17,    0, k9600,   -1,  1042,     0},
      {"late in a pass no one came to",     0, -1, -1, 30, 1024, k9600,   -1,  1042,     0},
      {"handed over at 16: next pass 32",   0, 16, -1, 17, 1024, k9600,   32,  1042, 15000},
      {"handed over late, at 23",           0, 23, -1, 24, 1024, k9600,   39,   500, 15000},
      {"pacer's pass, line came later",     0, -1, 16, 21, 1024, k9600,   32,   500, 11000},
      {"a window without anything: quiet",  0, -1, -1, 32, 1024, k9600,   -1,  1042,  1042},
  };
  // clang-format on
  for (const Case &k : cases) {
    SCOPED_TRACE(k.clock);
    RxPasses p(kWindow, kJoin);
    if (k.flow_from >= 0) p.delivered(at(k.flow_from));
    if (k.pacer_pass >= 0) p.delivered(at(k.pacer_pass));
    if (k.handed_over >= 0) p.taken(at(k.handed_over));
    const pc::RxTake t = p.next_take(at(k.now), k.free);
    EXPECT_EQ(t.room, k.free) << "the line may hand over what the queue has room for";
    EXPECT_EQ(t.at, k.take_at < 0 ? RxPasses::Time{} : at(k.take_at));
    const auto now = at(k.now);
    EXPECT_EQ(p.deliver_at(now + microseconds(k.byte_due_us), now, 2 * k.chr) - now, microseconds(k.delivered_in_us));
  }
}

}  // namespace
