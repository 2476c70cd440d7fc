// The frame pacing rule: a change after a quiet spell is shown at once, a
// steady flow of changes at most once an interval, and the last change of a
// flow always reaches the display.  On the fake clock, so every time is exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/dos.h"
#include "pc/frame_pacer.h"
#include "tests/support/test_machine.h"

namespace {

using pc::FramePacer;
using std::chrono::milliseconds;

constexpr uint64_t kIntervalMs = std::chrono::duration_cast<milliseconds>(FramePacer::kInterval).count();

TEST(FramePacer, DueTimes) {
  struct Case {
    bool presented_before;
    int presented_at_ms;
    int now_ms;
    int due_ms;
  };
  const int k = static_cast<int>(kIntervalMs);
  const Case cases[] = {
      {false, 0, 3, 3},               // the first frame: at once
      {true, 100, 100 + k, 100 + k},  // a full interval after the last one: at once
      {true, 100, 500, 500},          // after a quiet spell: at once
      {true, 100, 101, 100 + k},      // right after a frame: at the interval's end
      {true, 100, 100 + k - 1, 100 + k},
  };
  for (const Case &c : cases) {
    FramePacer pacer;
    if (c.presented_before) pacer.presented(milliseconds(c.presented_at_ms));
    EXPECT_EQ(pacer.due(milliseconds(c.now_ms)), milliseconds(c.due_ms))
        << "last frame at " << c.presented_at_ms << " ms, now " << c.now_ms << " ms";
  }
}

struct TimedDisplay : pc::Display {
  explicit TimedDisplay(pc::Machine &m) : machine(m) {}
  void present(const pc::Screen &screen) override {
    if (!frames.empty() && frames.back().corner == screen.at(0, 0).ch) return;  // unchanged
    frames.push_back({machine.now_ms(), screen.at(0, 0).ch});
  }
  void bell() override {}
  struct Shown {
    uint64_t at_ms;
    uint8_t corner;
  };
  pc::Machine &machine;
  std::vector<Shown> frames;
};

class FramePacing : public ::testing::Test {
 protected:
  void SetUp() override { machine.set_display(&display); }
  void TearDown() override { machine.set_display(nullptr); }
  // A byte received and drawn: the screen changes and an event comes, as a
  // delivered receive interrupt brings the polling loop back.
  void byte_arrives(uint8_t ch) {
    pc::screen().at(0, 0).ch = ch;
    machine.mouse_press(0, 0, 0);
    WaitForEvent(100);
  }
  pc::TestMachine machine;
  TimedDisplay display{machine};
};

TEST_F(FramePacing, ALoneChangeIsShownAtOnce) {
  machine.advance_clock(1000);
  pc::screen().at(0, 0).ch = 'A';
  WaitForEvent(100);
  ASSERT_EQ(display.frames.size(), 1u);
  EXPECT_EQ(display.frames[0].at_ms, 1000u);
  EXPECT_EQ(display.frames[0].corner, 'A');

  // Another one after a quiet spell: at once again.
  machine.advance_clock(500);
  const uint64_t t = machine.now_ms();
  byte_arrives('B');
  ASSERT_EQ(display.frames.size(), 2u);
  EXPECT_EQ(display.frames[1].at_ms, t);
  EXPECT_EQ(display.frames[1].corner, 'B');
}

TEST_F(FramePacing, AFlowIsShownAtMostOnceAnIntervalAndItsLastChangeAlways) {
  machine.advance_clock(1000);
  const uint64_t start = machine.now_ms();
  // 300 bytes a millisecond apart (a 9600-baud flood).
  uint8_t last = 0;
  for (int i = 0; i < 300; ++i) {
    last = static_cast<uint8_t>('0' + i % 64);
    byte_arrives(last);
    machine.advance_clock(1);
  }
  const uint64_t flow_end = machine.now_ms();
  ASSERT_GE(display.frames.size(), 2u);
  EXPECT_EQ(display.frames[0].at_ms, start) << "the first byte of the flow comes after a quiet spell";
  for (size_t i = 1; i < display.frames.size(); ++i) {
    const uint64_t gap = display.frames[i].at_ms - display.frames[i - 1].at_ms;
    EXPECT_GE(gap, kIntervalMs) << "frame " << i;
    EXPECT_LE(gap, kIntervalMs + 1) << "frame " << i << ": the flow must still be shown as it goes";
  }
  // The program then finds nothing more and waits: the last byte goes out
  // at the interval's end, without any further event.
  WaitForEvent(100);
  ASSERT_FALSE(display.frames.empty());
  EXPECT_EQ(display.frames.back().corner, last);
  EXPECT_LE(display.frames.back().at_ms, flow_end + kIntervalMs);
  EXPECT_EQ(machine.now_ms(), flow_end + 100) << "the wait still lasts its limit";
}

TEST_F(FramePacing, AFrameOwedWhenTheWaitIsShorterThanItsDueTimeStillGoesOut) {
  machine.advance_clock(1000);
  byte_arrives('A');
  machine.advance_clock(1);
  pc::screen().at(0, 0).ch = 'B';
  // Waits shorter than the rest of the interval: the frame stays owed
  // across them and goes out once due.
  for (int i = 0; i < 20 && display.frames.back().corner != 'B'; ++i) WaitForEvent(2);
  EXPECT_EQ(display.frames.back().corner, 'B');
  EXPECT_EQ(display.frames.back().at_ms, display.frames.front().at_ms + kIntervalMs);
}

}  // namespace
