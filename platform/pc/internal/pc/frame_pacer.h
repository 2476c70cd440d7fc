// When the main flow shows a changed screen on the terminal.
//
// A person reads no more than about 60 frames a second, while a 9600-baud
// flood changes the screen a thousand times a second.  The rule:
// - a change after a quiet spell (the last frame went out kInterval or more
//   ago) is shown at once, so a lone received byte or a key shows as it
//   comes;
// - a change within kInterval of the last frame waits until kInterval after
//   it, so a steady flow is shown once an interval, many bytes a frame;
// - what is owed is always shown: the deadline stands however the program
//   waits, so the last byte of a flow is on the screen kInterval after the
//   frame before it at the latest.
// Pure: the caller passes its clock (the machine's, fake in tests).
#pragma once

#include <chrono>

namespace pc {

class FramePacer {
 public:
  using Time = std::chrono::nanoseconds;  // since any fixed start
  static constexpr Time kInterval = std::chrono::milliseconds(15);

  // When a frame changed at `now` may go out: `now` itself, or later.
  Time due(Time now) const {
    if (!presented_) return now;
    const Time next = last_ + kInterval;
    return next > now ? next : now;
  }
  // A change the pacer has held back a whole interval past its due time.
  bool overdue(Time now) const { return !presented_ || now >= last_ + 2 * kInterval; }
  // A changed frame went out at `now`.
  void presented(Time now) {
    last_ = now;
    presented_ = true;
  }

 private:
  Time last_{};
  bool presented_ = false;
};

}  // namespace pc
