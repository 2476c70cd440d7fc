// Watching a serial device's modem inputs (CTS, DSR, RI, DCD) without
// polling: a helper thread sleeps in TIOCMIWAIT, which the kernel ends at a
// change of any of the four, reads them with TIOCMGET and reports them.
//
// How it works: the helper reads the lines once at start (the first report)
// and after every wake, and reports only what differs from its last report.
// TIOCMIWAIT cannot be woken by a descriptor, so stopping interrupts it
// with a signal of its own (a real-time signal whose handler does nothing,
// installed without SA_RESTART, unblocked in the helper alone): the ioctl
// returns EINTR and the helper sees the stop.  The signal is sent until the
// helper has gone, so one that arrives just before the ioctl is entered is
// followed by another.  A wait that fails otherwise (EIO: the device went
// away) ends the helper; the wire's own thread notices the loss.
//
// The two system calls are a pair of functions, so that a test can stand a
// blocking read of a pipe in for TIOCMIWAIT.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace host {

struct ModemCalls {
  // Sleep until a modem input changes: 0, or -1 with errno (EINTR when the
  // stop signal came).
  std::function<int()> wait_change;
  // The lines now as TIOCM_* bits, or -1.
  std::function<int()> read_lines;
};

// TIOCMIWAIT / TIOCMGET on `fd`.
ModemCalls tty_modem_calls(int fd);

class ModemWatch {
 public:
  // `report(msr_bits)`: the inputs in the bits of the 8250's modem status
  // register (CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80), from the helper.
  ModemWatch(ModemCalls calls, std::function<void(uint8_t)> report);
  ~ModemWatch();  // stops and joins the helper
  ModemWatch(const ModemWatch &) = delete;
  ModemWatch &operator=(const ModemWatch &) = delete;

  // TIOCM_* bits to MSR bits.
  static uint8_t msr_bits(int tiocm);

 private:
  void run();

  const ModemCalls calls_;
  const std::function<void(uint8_t)> report_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace host
