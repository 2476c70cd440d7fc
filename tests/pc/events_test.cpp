// The event wait, presenting, the bell, the break and the machine's
// lifetime.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "pc/dos.h"
#include "pc/screen.h"
#include "tests/support/test_machine.h"

namespace {

using pc::Machine;
using pc::TestMachine;

class Events : public ::testing::Test {
 protected:
  TestMachine machine;
};

TEST_F(Events, WaitWithNothingPendingAdvancesTheFakeClock) {
  const uint64_t t0 = pc::clock_ms();
  WaitForEvent(100);
  EXPECT_EQ(pc::clock_ms(), t0 + 100);
  WaitForEvent(250);
  EXPECT_EQ(pc::clock_ms(), t0 + 350);
  WaitForEvent(0);
  EXPECT_EQ(pc::clock_ms(), t0 + 350);
}

TEST_F(Events, WaitReturnsAtOnceAfterAnEventSinceTheLastWait) {
  WaitForEvent(10);
  const uint64_t t0 = pc::clock_ms();
  machine.push_key(0x1E61);
  WaitForEvent(100);
  EXPECT_EQ(pc::clock_ms(), t0);
  WaitForEvent(100);  // the key still waits, but it is no news
  EXPECT_EQ(pc::clock_ms(), t0 + 100);

  machine.mouse_press(0, 1, 1);
  WaitForEvent(100);
  EXPECT_EQ(pc::clock_ms(), t0 + 100);

  machine.tick();
  WaitForEvent(100);
  EXPECT_EQ(pc::clock_ms(), t0 + 100);

  outportb(0x21, 0x00);
  machine.raise_irq(4);  // delivered before the wait looks
  WaitForEvent(100);
  EXPECT_EQ(pc::clock_ms(), t0 + 100);
  EXPECT_EQ(machine.delivered(4), 1u);

  WaitForEvent(100);
  EXPECT_EQ(pc::clock_ms(), t0 + 200);
}

TEST_F(Events, EventCounterCountsEveryKindOfEvent) {
  const uint64_t e0 = machine.events();
  machine.push_key(0x1E61);
  machine.mouse_press(1, 0, 0);
  machine.tick();
  EXPECT_EQ(machine.events(), e0 + 3);
}

struct FakeDisplay : pc::Display {
  void present(const pc::Screen &screen) override {
    ++frames;
    last_corner = screen.at(0, 0).ch;
  }
  void bell() override { ++bells; }
  int frames = 0;
  int bells = 0;
  uint8_t last_corner = 0;
};

TEST_F(Events, ScreenIsPresentedBeforeSleepingAndOnDemand) {
  FakeDisplay display;
  machine.set_display(&display);
  pc::screen().at(0, 0).ch = 'Q';
  WaitForEvent(50);
  EXPECT_EQ(display.frames, 1);
  EXPECT_EQ(display.last_corner, 'Q');
  pc::screen().at(0, 0).ch = 'R';
  pc::present();
  EXPECT_EQ(display.frames, 2);
  EXPECT_EQ(display.last_corner, 'R');
  machine.set_display(nullptr);
  WaitForEvent(50);
  EXPECT_EQ(display.frames, 2);
}

TEST_F(Events, BellRingsOnTheMainFlowOnly) {
  FakeDisplay display;
  machine.set_display(&display);
  pc::beep();
  EXPECT_EQ(display.bells, 1);
  // A full buffer rings from the input thread: the bell waits for the main
  // flow's next present.
  std::thread typist([&] {
    for (int k = 0; k < 17; ++k) machine.push_key(0x1E61);
  });
  typist.join();
  EXPECT_EQ(display.bells, 1);
  pc::present();
  EXPECT_EQ(display.bells, 2);
  EXPECT_EQ(machine.bells(), 2u);
  machine.set_display(nullptr);
}

TEST_F(Events, BlinkSwitchAndFontLoad) {
  EXPECT_TRUE(pc::screen().blink);
  pc::video_set_blink(false);
  EXPECT_FALSE(machine.screen().blink);
  pc::video_font_load();
  pc::video_set_blink(true);
  EXPECT_TRUE(pc::screen().blink);
}

class Break : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Break, RunsTheHandlerOnceAndExitsWith128PlusTheSignal) {
  EXPECT_EXIT(
      {
        TestMachine machine;
        static int runs = 0;
        machine.set_break_handler([] {
          ++runs;
          WaitForEvent(0);  // the handler's own calls do not start it again
          (void)inportb(0x21);
          std::fprintf(stderr, "handler runs=%d\n", runs);
        });
        machine.request_break(15);
        machine.request_break(2);  // the first request wins
        WaitForEvent(10);
        std::fprintf(stderr, "not reached\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(128 + 15), "handler runs=1\n$");
}

TEST_F(Break, IsSeenAtAPortAccessButNotWithInterruptsDisabled) {
  EXPECT_EXIT(
      {
        TestMachine machine;
        machine.set_break_handler([] { std::fprintf(stderr, "handler\n"); });
        disable();
        machine.request_break(2);
        outportb(0x21, 0xB8);  // inside a critical stretch: goes on
        (void)inportb(0x21);
        std::fprintf(stderr, "stretch done\n");
        enable();
        (void)inportb(0x21);
        std::fprintf(stderr, "not reached\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(130), "stretch done\nhandler\n$");
}

// A stretch that must run whole (a command going out to a device): the
// break waits through port accesses, event waits and keyboard calls until
// the outermost hold ends, and then runs at once.
TEST_F(Break, WaitsForTheLastBreakHoldToEnd) {
  EXPECT_EXIT(
      {
        TestMachine machine;
        machine.set_break_handler([] { std::fprintf(stderr, "handler\n"); });
        {
          const pc::BreakHold outer;
          machine.request_break(2);
          {
            const pc::BreakHold inner;
            outportb(0x21, 0xB8);
            WaitForEvent(0);
            uint16_t code = 0;
            (void)pc::bios_key_peek(0x11, &code);
          }
          (void)inportb(0x21);
          std::fprintf(stderr, "stretch done\n");
        }
        std::fprintf(stderr, "not reached\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(130), "stretch done\nhandler\n$");
}

TEST_F(Break, WakesAKeyboardWaitFromAnotherThread) {
  EXPECT_EXIT(
      {
        TestMachine machine;
        TestMachine::Feed signalling(machine);  // the break comes from another thread
        std::thread signals([&] { machine.request_break(1); });
        signals.detach();
        (void)pc::bios_key_read(0x10);
        std::fprintf(stderr, "not reached\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(129), "");
}

TEST_F(Break, WithoutHandlerStillExits) {
  EXPECT_EXIT(
      {
        TestMachine machine;
        machine.request_break(3);
        int x = 0;
        int y = 0;
        (void)pc::mouse_presses(0, &x, &y);
        std::exit(0);
      },
      ::testing::ExitedWithCode(131), "");
}

// An object the program built before its first machine call, whose
// destructor meets a break while the program is ending on its own.
struct LateShutdown {
  ~LateShutdown() {
    Machine::current().request_break(2);
    (void)inportb(0x21);
    WaitForEvent(0);
    std::fprintf(stderr, "shutdown done\n");
  }
};

TEST_F(Break, IsIgnoredOnceTheProgramIsEndingOnItsOwn) {
  EXPECT_EXIT(
      {
        static LateShutdown shutdown;
        static TestMachine *machine = new TestMachine;  // outlives the exit
        machine->set_break_handler([] { std::fprintf(stderr, "handler\n"); });
        (void)inportb(0x21);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^shutdown done\n$");
}

TEST(Lifetime, CurrentIsTheRunningMachine) {
  EXPECT_FALSE(Machine::running());
  {
    TestMachine machine;
    EXPECT_TRUE(Machine::running());
    EXPECT_EQ(&Machine::current(), &machine);
  }
  EXPECT_FALSE(Machine::running());
  TestMachine again;  // a new one may start after the first stopped
  EXPECT_EQ(&Machine::current(), &again);
}

TEST(Lifetime, SecondMachineOrNoneIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestMachine first;
        TestMachine second;
      },
      "only one runs at a time");
  EXPECT_DEATH((void)Machine::current(), "no machine is running");
  EXPECT_DEATH(disable(), "no machine is running");
}

TEST(Lifetime, DestroyingWithTheGateHeldDoesNotHang) {
  {
    TestMachine machine;
    outportb(0x21, 0x00);
    disable();
    machine.raise_irq(4);
  }
  TestMachine next;
  disable();  // the new machine's gate is free
  enable();
}

}  // namespace
