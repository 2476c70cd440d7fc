/*
 * Watches the modem input lines of a tty from a thread of its own and reports them as modem status
 * bits when they change. The thread reads the lines, reports a new value, then blocks until the
 * next change; a failed read, or a wait that fails for a reason other than a signal, ends it.
 * Destruction sets the stop flag, signals the thread until it has left its loop, and joins it.
 */
#include "host/modem_watch.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>

#include <pthread.h>
#include <sys/ioctl.h>

namespace host {

namespace {

int stop_signal() { return SIGRTMIN + 4; }

void nothing(int) {}

// The handler goes in once, for the whole process; it does nothing, so a
// stray delivery elsewhere only ends a slow system call that is tried again.
void install_stop_signal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = nothing;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the ioctl returns EINTR
    sigaction(stop_signal(), &sa, nullptr);
  });
}

constexpr int kInputs = TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR;
constexpr auto kResend = std::chrono::milliseconds(2);

}  // namespace

ModemCalls tty_modem_calls(int fd) {
  return ModemCalls{[fd] { return ::ioctl(fd, TIOCMIWAIT, kInputs); },
                    [fd] {
                      int lines = 0;
                      return ::ioctl(fd, TIOCMGET, &lines) == 0 ? lines : -1;
                    }};
}

// CTS and CAR raised give 0x10 | 0x80 = 0x90.
uint8_t ModemWatch::msr_bits(int tiocm) {
  struct Bit {
    int tiocm;
    uint8_t msr;
  };
  static constexpr Bit kBits[] = {{TIOCM_CTS, 0x10}, {TIOCM_DSR, 0x20}, {TIOCM_RNG, 0x40}, {TIOCM_CAR, 0x80}};
  uint8_t msr = 0;
  for (const Bit &b : kBits)
    if (tiocm & b.tiocm) msr |= b.msr;
  return msr;
}

ModemWatch::ModemWatch(ModemCalls calls, std::function<void(uint8_t)> report)
    : calls_(std::move(calls)), report_(std::move(report)) {
  install_stop_signal();
  thread_ = std::thread([this] { run(); });
}

ModemWatch::~ModemWatch() {
  stop_ = true;
  // One signal may land after run() has tested stop_ but before the wait blocks, and would then
  // interrupt nothing, so it is repeated until done_ is set.
  while (!done_) {
    pthread_kill(thread_.native_handle(), stop_signal());
    std::this_thread::sleep_for(kResend);
  }
  thread_.join();
}

void ModemWatch::run() {
  sigset_t mine;
  sigemptyset(&mine);
  sigaddset(&mine, stop_signal());
  // A new thread inherits its creator's signal mask; if the signal stayed blocked, it could not
  // interrupt the wait.
  pthread_sigmask(SIG_UNBLOCK, &mine, nullptr);
  // No status value is negative, so the first reading is reported even with all lines low.
  int last = -1;
  while (!stop_) {
    const int lines = calls_.read_lines();
    if (lines < 0) break;
    const int msr = msr_bits(lines);
    if (msr != last) {
      last = msr;
      report_(static_cast<uint8_t>(msr));
    }
    if (stop_) break;
    if (calls_.wait_change() != 0 && errno != EINTR) break;
  }
  done_ = true;
}

}  // namespace host
