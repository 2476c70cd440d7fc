// SIGINT and SIGTERM as events: blocked in every thread (so they must be
// watched before any other thread starts) and read from a signalfd by a
// thread of the watcher's own, which hands each to a callback.  The
// destructor stops that thread and leaves the signals blocked, so one
// arriving during the shut-down that follows still ends nothing early.
#pragma once

#include <functional>
#include <thread>

namespace qlxrun {

class SignalWatch {
 public:
  explicit SignalWatch(std::function<void(int)> on_signal);
  ~SignalWatch();
  SignalWatch(const SignalWatch &) = delete;
  SignalWatch &operator=(const SignalWatch &) = delete;

 private:
  std::function<void(int)> on_signal_;
  int signal_fd_ = -1;
  int stop_fd_ = -1;
  std::thread thread_;
};

// Blocks SIGINT and SIGTERM in the calling thread (and the threads it
// starts from then on).
void block_interrupts();

}  // namespace qlxrun
