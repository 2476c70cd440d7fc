// The signals that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and
// SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, whose default action would end it
// without cleaning up) and the terminal's resize (SIGWINCH), taken by one
// thread instead of a handler.
//
// block_host_signals() blocks them in the calling thread before any other
// thread exists, so every thread inherits the mask and none is interrupted.
// The signal thread reads them from a signalfd: a break signal asks the
// machine to end (the main flow runs the program's break handler and exits
// with 128 + the signal's number, through the normal exit path that gives the
// terminal back); a resize is passed on.  A main flow that does not come to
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
