// The signals that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and
// SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, whose default action would end it
// without cleaning up) and the terminal's resize (SIGWINCH), taken by one
// thread instead of a handler.
//
// block_host_signals() blocks them in the calling thread before any other
// thread exists, so every thread inherits the mask and none is interrupted.
// The signal thread reads them from a signalfd: a break signal asks the
// machine for a break (the main flow raises it as pc::Break, which unwinds
// the program to run_entry; the program then ends with 128 + the signal's
// number, through the normal exit path that gives the terminal back); a
// resize is passed on.  A main flow that does not come to
// its end after a third break signal is not waited for: the terminal is given
// back from here and the process ends at once.  SIGPIPE and SIGXFSZ are
// ignored, so a write to a closed socket or pipe fails with EPIPE, and one
// past the file size limit with EFBIG, instead of ending the process.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace pc {
class Machine;
}

namespace host {

void block_host_signals();

// Runs the program's main (`entry`) on the main flow with breaks raised
// there, and gives what the program is to end with: what `entry` returned,
// or 128 + the signal's number when a break unwound it.  Breaks are ignored
// from then on (the program's shutdown is under way); exit() called inside
// `entry` needs its own arrangement for that (the boot's atexit handler).
int run_entry(pc::Machine &machine, const std::function<int()> &entry);

class SignalThread {
 public:
  SignalThread(pc::Machine &machine, std::function<void()> on_resize);
  ~SignalThread();
  SignalThread(const SignalThread &) = delete;
  SignalThread &operator=(const SignalThread &) = delete;

 private:
  void run();

  pc::Machine &machine_;
  std::function<void()> on_resize_;
  int signal_fd_ = -1;
  int stop_fd_ = -1;
  std::thread thread_;
};

}  // namespace host
