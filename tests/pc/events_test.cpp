// The event wait, presenting, the bell, the break and the machine's
// lifetime.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "pc/dos.h"
#include "pc/screen.h"
#include "tests/support/test_machine.h"
#include "tests/support/watchdog.h"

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

// A display with something of its own to show (the host's status row)
// though the screen did not change: the next wait presents at once, not at
// the rate of unchanged screens.
struct NewsDisplay : FakeDisplay {
  void present(const pc::Screen &screen) override {
    FakeDisplay::present(screen);
    news = false;
  }
  bool has_news() const override { return news; }
  bool news = false;
};

TEST_F(Events, AnUnchangedScreenGoesOutAtOnceWhenTheDisplayHasNews) {
  NewsDisplay display;
  machine.set_display(&display);
  WaitForEvent(1);
  const int first = display.frames;
  ASSERT_EQ(first, 1);
  WaitForEvent(1);
  WaitForEvent(1);
  EXPECT_EQ(display.frames, first) << "an unchanged screen within 100 ms is not handed over again";
  display.news = true;
  WaitForEvent(1);
  EXPECT_EQ(display.frames, first + 1);
  WaitForEvent(1);
  EXPECT_EQ(display.frames, first + 1) << "the news was shown";
  machine.set_display(nullptr);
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

// The break as the program's main flow meets it: pc::Break, thrown once at
// a wait or poll.  The platform's entry (host::run_entry) turns it into the
// exit code 128 + signo; here the tests catch it themselves.
int signo_raised_by(const std::function<void()> &flow) {
  try {
    flow();
  } catch (const pc::Break &b) {
    return b.signo;
  }
  return 0;
}

TEST(Break, IsRaisedOnceAndTheFirstRequestWins) {
  TestMachine machine;
  machine.request_break(15);
  machine.request_break(2);  // the first request wins
  bool reached = false;
  EXPECT_EQ(signo_raised_by([&] {
              WaitForEvent(10);
              reached = true;
            }),
            15);
  EXPECT_FALSE(reached);
  // What the program does on its way out (a destructor closing a device)
  // waits and polls as usual: the break is not raised again.
  EXPECT_EQ(signo_raised_by([] {
              WaitForEvent(0);
              (void)inportb(0x21);
              uint16_t code = 0;
              (void)pc::bios_key_peek(0x11, &code);
            }),
            0);
}

// Destructors run on the break's way out, deepest first: what a flow owns
// is given back (a secret wiped) before the break reaches the entry.
TEST(Break, UnwindsTheFlowThroughItsDestructors) {
  TestMachine machine;
  std::string order;
  struct Owner {
    std::string &order;
    char name;
    ~Owner() { order += name; }
  };
  const auto inner = [&] {
    const Owner b{order, 'b'};
    machine.request_break(2);
    for (;;) WaitForEvent(100);
  };
  EXPECT_EQ(signo_raised_by([&] {
              const Owner a{order, 'a'};
              inner();
            }),
            2);
  EXPECT_EQ(order, "ba");
}

TEST(Break, IsSeenAtAPortAccessButNotWithInterruptsDisabled) {
  TestMachine machine;
  std::string seen;
  EXPECT_EQ(signo_raised_by([&] {
              disable();
              machine.request_break(2);
              outportb(0x21, 0xB8);  // inside a critical stretch: goes on
              (void)inportb(0x21);
              seen += "stretch done;";
              enable();
              (void)inportb(0x21);
              seen += "not reached";
            }),
            2);
  EXPECT_EQ(seen, "stretch done;");
}

// A stretch that must run whole (a command going out to a device): the
// break waits through port accesses, event waits and keyboard calls until
// the outermost hold ends, and then comes at the first wait or poll.
TEST(Break, WaitsForTheLastBreakHoldToEnd) {
  TestMachine machine;
  std::string seen;
  EXPECT_EQ(signo_raised_by([&] {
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
                seen += "stretch done;";
              }
              seen += "hold let go;";
              (void)inportb(0x21);
              seen += "not reached";
            }),
            2);
  EXPECT_EQ(seen, "stretch done;hold let go;");
}

TEST(Break, WakesAKeyboardWaitFromAnotherThread) {
  TestMachine machine;
  TestMachine::Feed signalling(machine);  // the break comes from another thread
  std::thread signals([&] { machine.request_break(1); });
  EXPECT_EQ(signo_raised_by([] { (void)pc::bios_key_read(0x10); }), 1);
  signals.join();
}

TEST(Break, IsRaisedAtAMouseCall) {
  TestMachine machine;
  machine.request_break(3);
  int x = 0;
  int y = 0;
  EXPECT_EQ(signo_raised_by([&] { (void)pc::mouse_presses(0, &x, &y); }), 3);
}

// While another exception is on its way out, a destructor that polls must
// not throw a second one (that would be std::terminate): the break waits
// for the next poll after it.
TEST(Break, WaitsWhileAnotherExceptionUnwinds) {
  TestMachine machine;
  struct Polls {
    ~Polls() {
      Machine::current().request_break(2);
      (void)inportb(0x21);
      WaitForEvent(0);
    }
  };
  bool caught = false;
  try {
    const Polls polls;
    throw std::runtime_error("another");
  } catch (const std::runtime_error &) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(signo_raised_by([] { WaitForEvent(0); }), 2);
}

// Held (the boot, before the program's main is entered): the break waits,
// and a wait does not end early for it; raised once breaks are let through.
TEST(Break, WaitsWhileHeld) {
  TestMachine machine;
  machine.set_breaks(Machine::Breaks::kHold);
  machine.request_break(2);
  const uint64_t t0 = pc::clock_ms();
  EXPECT_EQ(signo_raised_by([] {
              WaitForEvent(100);
              (void)inportb(0x21);
            }),
            0);
  EXPECT_EQ(pc::clock_ms(), t0 + 100);
  machine.set_breaks(Machine::Breaks::kRaise);
  EXPECT_EQ(signo_raised_by([] { (void)inportb(0x21); }), 2);
}

// A program ending on its own (exit() or the end of main) meets a break in
// a destructor: it is ignored there, the destructor finishes.
TEST(Break, IsIgnoredOnceTheProgramIsEndingOnItsOwn) {
  TestMachine machine;
  machine.set_breaks(Machine::Breaks::kIgnore);
  machine.request_break(2);
  EXPECT_EQ(signo_raised_by([] {
              (void)inportb(0x21);
              WaitForEvent(0);
              uint16_t code = 0;
              (void)pc::bios_key_peek(0x11, &code);
            }),
            0);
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
  using namespace std::chrono_literals;
  testsupport::Watchdog watchdog("destroying a machine whose gate is held, then starting the next", 30s);
  {
    TestMachine machine;
    outportb(0x21, 0x00);
    disable();
    machine.raise_irq(4);
    EXPECT_TRUE(machine.pic_requests() & 0x10) << "the raised line is pending when the machine goes";
  }
  EXPECT_FALSE(Machine::running());
  TestMachine next;
  disable();  // the new machine's gate is free
  enable();
  EXPECT_TRUE(Machine::running());
}

}  // namespace
