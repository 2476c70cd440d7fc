#include "host/signal_thread.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "host/crash_restore.h"
#include "host/fd_io.h"
#include "host/job_control.h"
#include "pc/machine.h"

namespace host {
namespace {

sigset_t break_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGQUIT);
  // The rest whose default action ends the process: sent with kill, or a
  // CPU time limit reached (the hard limit's SIGKILL follows later).
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  sigaddset(&set, SIGALRM);
  sigaddset(&set, SIGXCPU);
  return set;
}

sigset_t host_signal_set() {
  sigset_t set = break_signal_set();
  sigaddset(&set, SIGWINCH);
  // Job control: taken here too, so that the terminal is given back before
  // the process stops and taken again once it continues (job_control.h says
  // what blocking SIGTTIN / SIGTTOU means for the terminal's other users).
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGTTIN);
  sigaddset(&set, SIGTTOU);
  sigaddset(&set, SIGCONT);
  return set;
}

// A break signal has been read from the signalfd.
std::atomic<bool> g_break_taken{false};

// Take away a SIGCONT waiting to be read: it is the one that continued a
// stop already dealt with.
void forget_pending_continue() {
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  const timespec now{0, 0};
  while (sigtimedwait(&cont, nullptr, &now) == SIGCONT) {
  }
}

}  // namespace

bool break_signal_pending() {
  if (g_break_taken.load()) return true;
  sigset_t pending, breaks = break_signal_set();
  if (sigpending(&pending) != 0) return false;
  for (int signo = 1; signo < NSIG; ++signo)
    if (sigismember(&breaks, signo) == 1 && sigismember(&pending, signo) == 1) return true;
  return false;
}

int run_entry(pc::Machine &machine, const std::function<int()> &entry) {
  int code = 0;
  machine.set_breaks(pc::Machine::Breaks::kRaise);
  try {
    code = entry();
  } catch (const pc::Break &b) {
    code = 128 + b.signo;
  }
  machine.set_breaks(pc::Machine::Breaks::kIgnore);
  return code;
}

void block_host_signals() {
  sigset_t set = host_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A write to a peer that went away (a socket wire's server closed) fails
  // with EPIPE and the wire counts as lost; by default SIGPIPE would end the
  // process at once, with the terminal still taken and the port not quieted.
  signal(SIGPIPE, SIG_IGN);
  // Likewise a file grown past the size limit: the write fails with EFBIG
  // and its caller reports it, as for a full disk.
  signal(SIGXFSZ, SIG_IGN);
}

SignalThread::SignalThread(pc::Machine &machine, std::function<void()> on_resize, JobTerminal *terminal)
    : machine_(machine), on_resize_(std::move(on_resize)), terminal_(terminal) {
  sigset_t set = host_signal_set();
  signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  stop_fd_ = make_wake_fd();
  if (signal_fd_ < 0 || stop_fd_ < 0) return;
  thread_ = std::thread([this] { run(); });
}

SignalThread::~SignalThread() {
  if (thread_.joinable()) {
    post_wake(stop_fd_);
    thread_.join();
  }
  if (signal_fd_ >= 0) ::close(signal_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

void SignalThread::stop_and_continue(int signo) {
  // The kernel would not stop an orphaned process group either: nobody
  // could continue it.  A program on its way out after a break does not
  // stop on the way.
  if (orphaned_process_group() || break_signal_pending()) return;
  if (terminal_) terminal_->suspend();
  stop_as_job(signo);
  take_terminal_again();
}

// A break on its way ends the program with the terminal left as the shell
// has it: it is not taken again, also not while waiting for the foreground.
void SignalThread::take_terminal_again() {
  const auto give_up = [] { return break_signal_pending(); };
  if (terminal_ && !give_up()) terminal_->resume(give_up);
  forget_pending_continue();
}

void SignalThread::run() {
  int breaks = 0;
  for (;;) {
    pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    signalfd_siginfo info;
    ssize_t n = ::read(signal_fd_, &info, sizeof info);
    if (n != static_cast<ssize_t>(sizeof info)) continue;
    const int signo = static_cast<int>(info.ssi_signo);
    if (signo == SIGWINCH) {
      if (on_resize_) on_resize_();
      continue;
    }
    if (is_stop_signal(signo)) {
      stop_and_continue(signo);
      continue;
    }
    if (signo == SIGCONT) {
      // Continued after a stop this thread did not see (SIGSTOP): the
      // shell has had the terminal meanwhile and may have changed it.
      if (terminal_ && terminal_->disturbed()) {
        terminal_->suspend();
        take_terminal_again();
      }
      continue;
    }
    g_break_taken.store(true);
    machine_.request_break(signo);
    if (++breaks >= 3) {
      crash_restore_run();
      _exit(128 + signo);
    }
  }
}

}  // namespace host
