// Giving the terminal back when the process dies by a crash signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT).
//
// Nothing in a crash handler may allocate, lock or use stdio, so everything it
// needs is prepared while the terminal is taken: the terminal's descriptor,
// the settings to put back, one string that switches every extension off and
// leaves the alternate screen, and the held standard error.  The handler
// writes the string, puts the settings back, hands standard error back (with
// what was held, and the warnings held while the screen was taken), then lets the signal take its earlier course (a sanitizer's
// report, a core dump).  Arming and disarming happen on the main flow.
#pragma once

#include <termios.h>

namespace host {

// Install the handlers (once, at boot), with a signal stack of their own for
// the calling thread, so a stack overflow is handled too.  They do nothing
// until armed.
void install_crash_handlers();
void remove_crash_handlers();

// The terminal is taken: restore it this way on a crash.
void crash_restore_arm_terminal(int tty_fd, const termios &saved, const char *reset, int reset_len);
void crash_restore_disarm_terminal();
// Standard error is held in `held_fd`; `saved_fd` is the real one.
void crash_restore_arm_stderr(int saved_fd, int held_fd);
void crash_restore_disarm_stderr();

// Run the crash path now (also for a stuck main flow after repeated breaks).
// Async-signal-safe.
void crash_restore_run();

}  // namespace host
