#include "host/crash_restore.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "host/fd_io.h"
#include "host/warnings.h"

namespace host {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kNumCrashSignals = sizeof kCrashSignals / sizeof kCrashSignals[0];

struct CrashState {
  std::atomic<bool> terminal_armed{false};
  int tty_fd = -1;
  termios saved{};
  char reset[512] = {};
  int reset_len = 0;

  std::atomic<bool> stderr_armed{false};
  int saved_stderr = -1;
  int held_stderr = -1;

  bool installed = false;
  struct sigaction previous[kNumCrashSignals] = {};
};

CrashState g_crash;

void on_crash(int signo, siginfo_t *info, void *) {
  const int saved_errno = errno;
  crash_restore_run();
  for (int i = 0; i < kNumCrashSignals; ++i)
    if (kCrashSignals[i] == signo) sigaction(signo, &g_crash.previous[i], nullptr);
  // The earlier handler (a sanitizer's, or the default action) gets the
  // signal next: a fault repeats by itself when the faulting instruction runs
  // again, so the earlier handler sees the real fault; a signal that was sent
  // (kill, abort) is sent again and delivered once this handler returns.
  if (info == nullptr || info->si_code <= 0) raise(signo);
  errno = saved_errno;
}

}  // namespace

void crash_restore_run() {
  if (g_crash.terminal_armed.exchange(false)) {
    write_all(g_crash.tty_fd, g_crash.reset, static_cast<size_t>(g_crash.reset_len));
    tcsetattr(g_crash.tty_fd, TCSAFLUSH, &g_crash.saved);
  }
  if (g_crash.stderr_armed.exchange(false)) {
    dup2(g_crash.saved_stderr, 2);
    char buf[1024];
    if (lseek(g_crash.held_stderr, 0, SEEK_SET) == 0) {
      for (;;) {
        ssize_t n = ::read(g_crash.held_stderr, buf, sizeof buf);
        if (n <= 0) break;
        write_all(2, buf, static_cast<size_t>(n));
      }
    }
  }
  warnings_write_for_crash(2);
}

namespace {
// A stack overflow faults with no stack left for a handler: the main flow's
// handler runs on a stack of its own.
alignas(16) char g_signal_stack[64 * 1024];
}  // namespace

void install_crash_handlers() {
  if (g_crash.installed) return;
  g_crash.installed = true;
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ss{};
    ss.ss_sp = g_signal_stack;
    ss.ss_size = sizeof g_signal_stack;
    sigaltstack(&ss, nullptr);  // a sanitizer's own stack, if set, is kept
  }
  for (int i = 0; i < kNumCrashSignals; ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(kCrashSignals[i], &sa, &g_crash.previous[i]);
  }
}

void remove_crash_handlers() {
  if (!g_crash.installed) return;
  g_crash.installed = false;
  for (int i = 0; i < kNumCrashSignals; ++i) sigaction(kCrashSignals[i], &g_crash.previous[i], nullptr);
}

void crash_restore_arm_terminal(int tty_fd, const termios &saved, const char *reset, int reset_len) {
  g_crash.terminal_armed.store(false);
  g_crash.tty_fd = tty_fd;
  g_crash.saved = saved;
  if (reset_len < 0) reset_len = 0;
  if (reset_len > static_cast<int>(sizeof g_crash.reset)) reset_len = sizeof g_crash.reset;
  std::memcpy(g_crash.reset, reset, static_cast<size_t>(reset_len));
  g_crash.reset_len = reset_len;
  g_crash.terminal_armed.store(true);
}

void crash_restore_disarm_terminal() { g_crash.terminal_armed.store(false); }

void crash_restore_arm_stderr(int saved_fd, int held_fd) {
  g_crash.stderr_armed.store(false);
  g_crash.saved_stderr = saved_fd;
  g_crash.held_stderr = held_fd;
  g_crash.stderr_armed.store(true);
}

void crash_restore_disarm_stderr() { g_crash.stderr_armed.store(false); }

}  // namespace host
