// The signals that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and
// SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, whose default action would end it
// without cleaning up), the terminal's resize (SIGWINCH) and job control
// (SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT), taken by one thread instead of a
// handler.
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
//
// A stop signal (kill -TSTP, or SIGTTIN / SIGTTOU sent with kill) gives the
// terminal back (JobTerminal::suspend), stops the process with that signal
// (job_control.h) and, once a shell continues it, takes the terminal again
// and redraws the screen (JobTerminal::resume).  The machine and the serial
// wires simply stop with every other thread and go on where they were: a
// byte that arrives meanwhile waits in the wire (the pseudo-terminal's or
// the socket's buffer) and is received after.  A SIGCONT after a stop this
// thread did not see (SIGSTOP) gives the terminal back and takes it again
// the same way when the shell has changed it meanwhile (JobTerminal::
// disturbed); a SIGCONT that finds it as the program left it changes nothing.  A break taken or
// pending (a SIGTERM sent to the stopped job) wins: the program is not
// stopped on its way out and does not take the terminal again; it ends
// with 128 + the break's number, the terminal already the shell's.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace pc {
class Machine;
}

namespace host {

class JobTerminal;

void block_host_signals();

// Any thread: a break signal has been taken, or waits to be.
bool break_signal_pending();

// Runs the program's main (`entry`) on the main flow with breaks raised
// there, and gives what the program is to end with: what `entry` returned,
// or 128 + the signal's number when a break unwound it.  Breaks are ignored
// from then on (the program's shutdown is under way); exit() called inside
// `entry` needs its own arrangement for that (the boot's atexit handler).
int run_entry(pc::Machine &machine, const std::function<int()> &entry);

class SignalThread {
 public:
  // `terminal` (may be null: nothing to give back) is stopped and
  // continued around job control; it outlives the thread.
  SignalThread(pc::Machine &machine, std::function<void()> on_resize, JobTerminal *terminal = nullptr);
  ~SignalThread();
  SignalThread(const SignalThread &) = delete;
  SignalThread &operator=(const SignalThread &) = delete;

 private:
  void run();
  void stop_and_continue(int signo);
  void take_terminal_again();

  pc::Machine &machine_;
  std::function<void()> on_resize_;
  JobTerminal *terminal_;
  int signal_fd_ = -1;
  int stop_fd_ = -1;
  std::thread thread_;
};

}  // namespace host
