// The signal thread: a break signal ends the main flow through the
// program's break handler with 128 + the signal's number; a resize is passed
// on.  Signals are sent to the test process itself.
#include "host/signal_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "pc/machine.h"

namespace {

[[noreturn]] void run_until_break(int signo) {
  host::block_host_signals();
  pc::TestMachine machine;
  machine.set_break_handler([] { std::fputs("break handler ran\n", stderr); });
  host::SignalThread signals(machine, nullptr);
  kill(getpid(), signo);
  for (;;) machine.wait_for_event(10);  // the break ends this loop
}

TEST(SignalThreadDeathTest, BreakSignalsEndTheMainFlowWith128PlusTheirNumber) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_until_break(SIGTERM), ::testing::ExitedWithCode(128 + SIGTERM), "break handler ran");
  EXPECT_EXIT(run_until_break(SIGINT), ::testing::ExitedWithCode(128 + SIGINT), "break handler ran");
  EXPECT_EXIT(run_until_break(SIGHUP), ::testing::ExitedWithCode(128 + SIGHUP), "break handler ran");
  EXPECT_EXIT(run_until_break(SIGQUIT), ::testing::ExitedWithCode(128 + SIGQUIT), "break handler ran");
}

TEST(SignalThread, AResizeIsPassedOnAndEndsNothing) {
  host::block_host_signals();
  pc::TestMachine machine;
  std::atomic<int> resizes{0};
  {
    host::SignalThread signals(machine, [&] { resizes.fetch_add(1); });
    kill(getpid(), SIGWINCH);
    while (resizes.load() == 0) usleep(1000);
    machine.wait_for_event(10);  // no break is pending: returns normally
  }
  EXPECT_EQ(resizes.load(), 1);
}

}  // namespace
