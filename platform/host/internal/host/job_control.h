// Job control as a shell sees it: stopping the process the way a stop
// signal's default action would, and whether the terminal is ours to use.
//
// The stop signals (SIGTSTP, SIGTTIN, SIGTTOU) and SIGCONT are blocked in
// every thread, like the break signals (signal_thread.h), and taken by the
// signal thread.  That has a consequence the host relies on: the kernel
// stops a background process that reads from its terminal or sets its
// modes only while SIGTTIN / SIGTTOU are neither blocked nor ignored in the
// calling thread; blocked, a read fails with EIO and a mode change simply
// succeeds, under the shell's feet.  So the terminal's owner asks
// in_foreground() before it takes or gives back the terminal, and stops
// itself with stop_as_job(SIGTTOU) while it is in the background.
//
// stop_as_job() unblocks the signal in the calling thread alone, raises it
// and blocks it again: the default action stops every thread of the process
// and the call returns once a SIGCONT continues it.  The shell sees the job
// stopped by that very signal (bash's $? is 128 + its number).
// The kernel discards a stop signal sent to an orphaned process group (no
// shell is left to continue it); the call then returns at once, and
// orphaned_process_group() lets a caller tell that apart instead of trying
// again for ever.
#pragma once

#include <functional>

namespace host {

// The terminal as the signal thread stops and continues the program around
// it.  The calls may come from any thread; the owner serialises them with
// its own drawing.
class JobTerminal {
 public:
  virtual ~JobTerminal() = default;
  // Give the terminal back as at exit (the shell's modes, the normal screen,
  // extensions off, the cursor shown), keep it untouched until resume(),
  // and take nothing meanwhile.  Nothing is written to a terminal whose
  // foreground is another process group's (it is the shell's already).
  virtual void suspend() = 0;
  // Take the terminal again and redraw the whole screen.  While the process
  // is in the background it stops with SIGTTOU until a shell brings it to
  // the foreground, unless `give_up` says so first (a break is on its way)
  // or nobody could ever continue it; then it stays suspended.
  virtual void resume(const std::function<bool()> &give_up) = 0;
  // After a stop nobody saw coming (SIGSTOP): the terminal is suspended, or
  // it no longer has the program's modes (the shell set its own while the
  // job was stopped), so it has to be given back and taken again.
  virtual bool disturbed() = 0;
};

// SIGTSTP, SIGTTIN or SIGTTOU.
bool is_stop_signal(int signo);

// Stop as `signo`'s default action would; returns once continued.  A copy
// of `signo` already pending is taken away first, so it cannot stop the
// process a second time.
void stop_as_job(int signo);

// The process group in the foreground of the terminal `tty_fd` is ours.
// A descriptor that is no terminal (or none) counts as the foreground: there
// is nobody to share it with.
bool in_foreground(int tty_fd);

// The nearest ancestor outside our process group (the shell that started
// the job, or the shell script's shell) is not in our session, so nobody
// can continue a stopped job: the kernel discards stop signals for such a
// group.  Only ancestors are asked: the programs start no processes.
bool orphaned_process_group();

// Stop with SIGTTOU until `tty_fd`'s foreground is ours: true then; false
// at once when `give_up()` says so or the process group is orphaned.
bool wait_for_foreground(int tty_fd, const std::function<bool()> &give_up);

}  // namespace host
