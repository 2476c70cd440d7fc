// The signal thread: a break signal is raised on the main flow, unwinds the
// program's entry and ends it with 128 + the signal's number; a resize is
// passed on.  Signals are sent to the test process itself.
#include "host/signal_thread.h"

#include <termios.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "host/crash_restore.h"
#include "pc/dos.h"
#include "tests/support/test_machine.h"

namespace {

struct Unwound {
  ~Unwound() { std::fputs("entry unwound\n", stderr); }
};

[[noreturn]] void run_until_break(int signo) {
  host::block_host_signals();
  pc::TestMachine machine;
  host::SignalThread signals(machine, nullptr);
  const int code = host::run_entry(machine, [&]() -> int {
    const Unwound unwound;
    kill(getpid(), signo);
    for (;;) machine.wait_for_event(10);  // the break ends this loop
  });
  std::exit(code);
}

TEST(SignalThreadDeathTest, BreakSignalsEndTheMainFlowWith128PlusTheirNumber) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_until_break(SIGTERM), ::testing::ExitedWithCode(128 + SIGTERM), "entry unwound");
  EXPECT_EXIT(run_until_break(SIGINT), ::testing::ExitedWithCode(128 + SIGINT), "entry unwound");
  EXPECT_EXIT(run_until_break(SIGHUP), ::testing::ExitedWithCode(128 + SIGHUP), "entry unwound");
  EXPECT_EXIT(run_until_break(SIGQUIT), ::testing::ExitedWithCode(128 + SIGQUIT), "entry unwound");
}

// The other signals whose default action ends the process (sent with kill,
// or a CPU time limit reached) end it the same orderly way.
TEST(SignalThreadDeathTest, OtherTerminatingSignalsAreBreaksToo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signo : {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU}) {
    EXPECT_EXIT(run_until_break(signo), ::testing::ExitedWithCode(128 + signo), "entry unwound") << strsignal(signo);
  }
}

// A file grown past the process's size limit (a screen dump, a settings
// file) is a failed write the caller reports, not the end of the program.
[[noreturn]] void write_past_the_file_size_limit() {
  host::block_host_signals();
  char name[] = "/tmp/qlx-fsize.XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) std::_Exit(3);
  unlink(name);
  rlimit limit{1, 1};
  setrlimit(RLIMIT_FSIZE, &limit);
  const char bytes[2] = {'a', 'b'};
  ssize_t n = write(fd, bytes, 2);
  if (n == 1) n = write(fd, bytes + 1, 1);
  // Standard error is a file under the same limit here: the exit code tells.
  std::_Exit(n == -1 && errno == EFBIG ? 0 : 4);
}

TEST(SignalThreadDeathTest, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(write_past_the_file_size_limit(), ::testing::ExitedWithCode(0), "");
}

// A main flow that never comes to its end (stuck with interrupts disabled)
// is not waited for: after the third break signal the terminal is given back
// from the signal thread and the process ends with 128 + the signal.
[[noreturn]] void stuck_main_flow_under_repeated_breaks() {
  host::block_host_signals();
  pc::TestMachine machine;
  const char reset[] = "<terminal given back>";
  termios none{};
  host::crash_restore_arm_terminal(2, none, reset, static_cast<int>(sizeof reset - 1));
  host::SignalThread signals(machine, nullptr);
  disable();
  for (;;) {
    kill(getpid(), SIGTERM);
    usleep(20000);
  }
}

TEST(SignalThreadDeathTest, AStuckMainFlowIsEndedAfterTheThirdBreakWithTheTerminalGivenBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stuck_main_flow_under_repeated_breaks(), ::testing::ExitedWithCode(128 + SIGTERM),
              "^<terminal given back>$");
}

// A wire whose peer went away (a socket closed by a serial server) must be
// lost as a wire, not end the program with the terminal still taken.
[[noreturn]] void write_to_a_pipe_nobody_reads() {
  host::block_host_signals();
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(3);
  close(fds[0]);
  const char byte = 'x';
  const ssize_t n = write(fds[1], &byte, 1);
  std::fprintf(stderr, "write gave %zd errno %d\n", n, errno);
  std::_Exit(n == -1 && errno == EPIPE ? 0 : 4);
}

TEST(SignalThreadDeathTest, AWriteToAClosedPeerFailsInsteadOfEndingTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(write_to_a_pipe_nobody_reads(), ::testing::ExitedWithCode(0), "write gave -1");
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

// The entry's own return value is the program's exit code; after it a break
// is ignored (the program's shutdown may still wait and poll).
TEST(RunEntry, GivesTheEntrysCodeAndIgnoresBreaksAfterIt) {
  pc::TestMachine machine;
  EXPECT_EQ(host::run_entry(machine, [] { return 7; }), 7);
  machine.request_break(SIGINT);
  machine.wait_for_event(0);
  (void)inportb(0x21);
}

TEST(RunEntry, ABreakUnwindsTheEntryTo128PlusItsSignal) {
  pc::TestMachine machine;
  machine.set_breaks(pc::Machine::Breaks::kHold);  // as the boot leaves it
  machine.request_break(SIGINT);
  int unwound = 0;
  struct Count {
    int &n;
    ~Count() { ++n; }
  };
  EXPECT_EQ(host::run_entry(machine,
                            [&]() -> int {
                              const Count c{unwound};
                              for (;;) WaitForEvent(100);
                            }),
            128 + SIGINT);
  EXPECT_EQ(unwound, 1);
}

}  // namespace
