// The tick counters on the virtual PC's hand-driven user timer tick.
#include <atomic>

#include <gtest/gtest.h>

#include "keydemo/sysclock.h"
#include "tests/support/test_machine.h"

namespace {

std::atomic<int> g_old_calls{0};
void counting_old_handler() { g_old_calls.fetch_add(1, std::memory_order_relaxed); }
void other_old_handler() {}

class TickCounters : public ::testing::Test {
 protected:
  // The order matters: the counting handler must be in the vector before the install, which keeps
  // what it finds there as the handler to chain to. The call count is global and outlives each
  // fixture, so it is reset here.
  void SetUp() override {
    g_old_calls = 0;
    setvect(0x1C, counting_old_handler);
    CLK_InstallClockISR();
  }
  // Also runs after tests that have already removed the handler; a removal when nothing is
  // installed changes nothing.
  void TearDown() override { CLK_RemoveClockISR(); }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) m.tick();
  }
  // As a member it exists before SetUp and until after TearDown, so the vector calls in both have
  // a machine to work on.
  pc::TestMachine m;
};

// A running counter starts at 1 because 0 means stopped: 1 at the start, 2 after one tick, 11
// after nine more. Once cleared, it ignores ticks.
TEST_F(TickCounters, StartAtOneCountOnePerTickStopAtZero) {
  CLK_SetSysClock(0);
  EXPECT_EQ(CLK_GetSysClock(0), 1);
  ticks(1);
  EXPECT_EQ(CLK_GetSysClock(0), 2);
  ticks(9);
  EXPECT_EQ(CLK_GetSysClock(0), 11);
  CLK_SetSysClock(0);  // restart
  EXPECT_EQ(CLK_GetSysClock(0), 1);
  CLK_ClrSysClock(0);
  EXPECT_EQ(CLK_GetSysClock(0), 0);
  ticks(5);
  EXPECT_EQ(CLK_GetSysClock(0), 0);
}

TEST_F(TickCounters, CountersAreIndependent) {
  for (int16_t sel = 0; sel < CLK_COUNTERS; ++sel) EXPECT_EQ(CLK_GetSysClock(sel), 0) << sel;
  CLK_SetSysClock(19);
  ticks(3);
  CLK_SetSysClock(7);
  ticks(2);
  for (int16_t sel = 0; sel < CLK_COUNTERS; ++sel) {
    // Counter 19 sees all five ticks, 1 + 3 + 2 = 6; counter 7 starts after the first three, 1 + 2
    // = 3.
    const uint16_t want = sel == 19 ? 6 : sel == 7 ? 3 : 0;
    EXPECT_EQ(CLK_GetSysClock(sel), want) << sel;
  }
  CLK_ClrSysClock(19);
  ticks(1);
  EXPECT_EQ(CLK_GetSysClock(19), 0);
  EXPECT_EQ(CLK_GetSysClock(7), 4);
}

TEST_F(TickCounters, SelOutsideTheRangeReadsZeroAndChangesNothing) {
  CLK_SetSysClock(0);
  CLK_SetSysClock(19);
  // The first value past the last counter, the first one below zero, and both ends of int16_t.
  for (int16_t sel : {int16_t{20}, int16_t{-1}, int16_t{32767}, int16_t{-32768}}) {
    CLK_SetSysClock(sel);
    CLK_ClrSysClock(sel);
    EXPECT_EQ(CLK_GetSysClock(sel), 0) << sel;
  }
  for (int16_t sel = 0; sel < CLK_COUNTERS; ++sel) {
    EXPECT_EQ(CLK_GetSysClock(sel), sel == 0 || sel == 19 ? 1 : 0) << sel;
  }
}

TEST_F(TickCounters, RunningCounterWrapsToZeroAndThereforeStops) {
  CLK_SetSysClock(3);
  // 65533 ticks straight through the handler (as the tick would, with the
  // gate held), the last ones through the machine's tick.
  disable();
  // Starting from 1, 65533 calls bring the counter to 65534, which is 0xFFFE, two short of the
  // wrap.
  for (int i = 0; i < 65533; ++i) ISR_NewSystemClockISR();
  enable();
  EXPECT_EQ(CLK_GetSysClock(3), 0xFFFE);
  ticks(1);
  EXPECT_EQ(CLK_GetSysClock(3), 0xFFFF);
  ticks(1);
  EXPECT_EQ(CLK_GetSysClock(3), 0);
  // The wrap produced the value that means stopped, so these ticks no longer count.
  ticks(3);
  EXPECT_EQ(CLK_GetSysClock(3), 0);
}

TEST_F(TickCounters, ChainsToThePreviousHandlerOnEveryTick) {
  ticks(4);
  EXPECT_EQ(g_old_calls.load(), 4);
  EXPECT_EQ(getvect(0x1C), ISR_NewSystemClockISR);
  EXPECT_EQ(ISR_OldSystemClockISR, counting_old_handler);
}

TEST_F(TickCounters, InstallingAgainStopsAllAndRemovalRestoresTheFirstVector) {
  CLK_SetSysClock(0);
  CLK_SetSysClock(12);
  ticks(2);
  // A second install finds its own handler in the vector. It must not keep that as the old one, or
  // the handler would chain to itself and the first vector would be lost.
  CLK_InstallClockISR();
  EXPECT_EQ(CLK_IsInstallClockISR(), 1);
  for (int16_t sel = 0; sel < CLK_COUNTERS; ++sel) EXPECT_EQ(CLK_GetSysClock(sel), 0) << sel;
  EXPECT_EQ(getvect(0x1C), ISR_NewSystemClockISR);
  ticks(2);
  // Two ticks before the second install and two after it.
  EXPECT_EQ(g_old_calls.load(), 4);  // chained once per tick, not twice

  CLK_RemoveClockISR();
  EXPECT_EQ(CLK_IsInstallClockISR(), 0);
  EXPECT_EQ(getvect(0x1C), counting_old_handler);
}

TEST_F(TickCounters, RemovalLeavesTheCountersWhereTheyStood) {
  CLK_SetSysClock(0);
  ticks(3);
  CLK_RemoveClockISR();
  ticks(3);
  // 1 plus the three ticks before the removal; the three after it do not count.
  EXPECT_EQ(CLK_GetSysClock(0), 4);
  EXPECT_EQ(g_old_calls.load(), 6);  // the old handler is back on the tick
  setvect(0x1C, other_old_handler);
  CLK_RemoveClockISR();  // not installed: the vector stays as it is
  EXPECT_EQ(getvect(0x1C), other_old_handler);
}

}  // namespace
