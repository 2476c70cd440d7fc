// What the runner drives: a wire with its events in one queue, and a clock.
//
// The wire's thread hands received bytes, modem inputs and changes of state
// to the queue; the signal watcher hands it SIGINT / SIGTERM; the runner
// alone takes them, in order, from next().  A test gives the runner a link
// of its own with a clock it moves by hand.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/serial_wire.h"
#include "pc/serial_line.h"

namespace qlxrun {

struct LinkEvent {
  enum class Kind { none, rx, inputs, status, interrupt };
  Kind kind = Kind::none;
  std::chrono::steady_clock::time_point at{};  // when it arrived
  int64_t wall_us = 0;                         // the same moment on the wall clock
  std::vector<uint8_t> bytes;                  // rx
  uint8_t inputs = 0;                          // inputs: modem status register bits
  host::Wire::Status status = host::Wire::Status::kOpen;
  std::string text;  // status
  int signal = 0;    // interrupt
};

class Link {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~Link() = default;

  virtual std::string name() const = 0;
  virtual void apply(const pc::LineSettings &s) = 0;
  virtual void set_modem(bool dtr, bool rts) = 0;
  virtual bool carries_modem_lines() const = 0;
  virtual bool set_break(bool on) = 0;
  virtual void send(const uint8_t *data, size_t n) = 0;
  // Whether a byte sent now goes on its way (false while the wire is down).
  virtual bool carries() const = 0;

  // The next event, waiting for one until `deadline` at most (an event of
  // kind none then).
  virtual LinkEvent next(Clock::time_point deadline) = 0;
  virtual Clock::time_point now() const = 0;
  virtual int64_t wall_us() const = 0;
};

}  // namespace qlxrun
