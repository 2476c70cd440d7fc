// The test machine's idle hook: scripted steps run when the program goes
// idle, and a program that waits for input nothing will give fails at once,
// naming its wait, while waits that end by themselves (a time-out on the
// fake clock, a tick or a key from a feeding thread) are left to end.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "pc/dos.h"
#include "tests/support/test_machine.h"

namespace {

using pc::TestMachine;

// Steps for on_idle: the next one each time the program goes idle.
struct Steps {
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  bool operator()() {
    if (next >= steps.size()) return false;
    steps[next++]();
    return true;
  }
};

// The way the kit reads a key: look, else wait for an event, and again.
uint16_t read_key_by_events() {
  while (!pc::bios_key_peek(0x11, nullptr)) pc::WaitForEvent(100);
  return pc::bios_key_read(0x10);
}

class IdleDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(Idle, AKeyWaitTakesTheScriptedKeysInOrder) {
  TestMachine machine;
  Steps script;
  // clang-format off
  script.steps = {[&] { machine.push_key(0x1E61); },
                  [] {},  // a step that gives no key: the next one follows
                  [&] {
                    machine.push_key(0x3062);
                    machine.push_key(0x2E63);
                  }};
  // clang-format on
  machine.on_idle = [&] { return script(); };
  EXPECT_EQ(pc::bios_key_read(0x10), 0x1E61);
  EXPECT_EQ(script.next, 1u) << "a step runs only when the program is idle";
  EXPECT_EQ(pc::bios_key_read(0x10), 0x3062);
  EXPECT_EQ(pc::bios_key_read(0x10), 0x2E63);
  EXPECT_EQ(script.next, 3u);
}

TEST(Idle, AnEventWaitRunsTheNextStepBeforeTheClockMoves) {
  TestMachine machine;
  Steps script;
  script.steps = {[&] { machine.push_key(0x1E61); }};
  machine.on_idle = [&] { return script(); };
  EXPECT_EQ(read_key_by_events(), 0x1E61);
  EXPECT_EQ(pc::clock_ms(), 0u) << "the step's key ended the wait";
}

TEST_F(IdleDeathTest, AKeyWaitForOneKeyMoreThanTheScriptGivesFailsNamingTheWait) {
  EXPECT_DEATH(
      {
        TestMachine machine;
        Steps script;
        script.steps.push_back([&] { machine.push_key(0x1E61); });
        script.steps.push_back([&] { machine.push_key(0x3062); });
        machine.on_idle = [&] { return script(); };
        for (int k = 0; k < 3; ++k) (void)pc::bios_key_read(0x10);
      },
      "key_wait: the program waits for a key and no step is left");
}

TEST_F(IdleDeathTest, AKeyWaitWithoutAScriptFailsWhenTheBufferIsEmpty) {
  EXPECT_DEATH(
      {
        TestMachine machine;
        machine.push_key(0x1E61);
        (void)pc::bios_key_read(0x10);
        (void)pc::bios_key_read(0x10);
      },
      "key_wait: the program waits for a key and no step is left");
}

TEST_F(IdleDeathTest, AnEventLoopForOneKeyMoreThanTheScriptGivesFailsNamingTheWait) {
  EXPECT_DEATH(
      {
        TestMachine machine;
        Steps script;
        script.steps = {[&] { machine.push_key(0x1E61); }};
        machine.on_idle = [&] { return script(); };
        for (int k = 0; k < 2; ++k) (void)read_key_by_events();
      },
      "WaitForEvent: the program has waited 3600000 ms of machine time with nothing pending and no step is left");
}

TEST_F(IdleDeathTest, TheIdleLimitIsTheTestMachines) {
  EXPECT_DEATH(
      {
        TestMachine machine;
        machine.idle_limit_ms = 1000;
        (void)read_key_by_events();
      },
      "WaitForEvent: the program has waited 1000 ms of machine time");
}

// A time-out on the fake clock ends by itself: each idle wait moves the
// clock by its limit.
TEST(Idle, ATimeOutWithNoStepLeftIsWaitedOut) {
  TestMachine machine;
  const uint64_t until = pc::clock_ms() + 10 * 60 * 1000;
  while (pc::clock_ms() < until && !pc::bios_key_peek(0x11, nullptr)) pc::WaitForEvent(100);
  EXPECT_GE(pc::clock_ms(), until);
}

// Idle waits that only move the clock count towards the limit from the
// last event on: a program that sees something now and then is not failed.
TEST(Idle, AnEventStartsTheIdleTimeAgain) {
  TestMachine machine;
  machine.idle_limit_ms = 1000;
  int calls = 0;
  machine.on_idle = [&] {
    if (++calls % 9 == 0) machine.push_key(0x1E61);  // after 800 ms of idle waits
    return false;
  };
  for (int k = 0; k < 5; ++k) EXPECT_EQ(read_key_by_events(), 0x1E61);
  EXPECT_EQ(pc::clock_ms(), 5 * 800u) << "longer than the limit in all";
}

// A program waiting for a tick that another thread gives, long after the
// idle limit has passed: the open Feed says one may still come.
TEST(Idle, AWaitForATickFromAFeedingThreadIsNotFailed) {
  TestMachine machine;
  machine.idle_limit_ms = 100;
  static std::atomic<int> ticks{0};
  ticks = 0;
  pc::setvect(0x1C, [] { ++ticks; });
  {
    TestMachine::Feed feed(machine);
    std::thread timer([&] {
      while (pc::clock_ms() < 10 * machine.idle_limit_ms) std::this_thread::yield();
      machine.tick();
    });
    while (ticks.load() == 0) pc::WaitForEvent(100);
    timer.join();
  }
  EXPECT_EQ(ticks.load(), 1);
  EXPECT_GE(pc::clock_ms(), 10 * machine.idle_limit_ms);
}

// A key pushed from another thread after the key wait found the buffer
// empty ends the wait, the Feed open meanwhile.
TEST(Idle, AKeyWaitFedFromAnotherThreadWaitsForIt) {
  TestMachine machine;
  std::atomic<bool> idle{false};
  machine.on_idle = [&] {
    idle = true;
    return false;
  };
  TestMachine::Feed feed(machine);
  std::thread typist([&] {
    while (!idle.load()) std::this_thread::yield();
    machine.push_key(0x1C0D);
  });
  EXPECT_EQ(pc::bios_key_read(0x10), 0x1C0D);
  typist.join();
}

}  // namespace
