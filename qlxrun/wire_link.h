// The link over a real wire (host/serial_wire.h): the wire's thread puts
// what it receives and each change of state into a queue the runner takes
// from; a signal watcher puts interrupts into the same queue.
//
// How it works: one mutex and one condition variable over a deque of
// events, so the runner sleeps until an event or its deadline and wakes at
// once for either; no polling.  The wire is detached before it is
// destroyed, and destroyed (its last bytes written out) before the queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "host/serial_wire.h"
#include "qlxrun/link.h"

namespace qlxrun {

class WireLink : public Link, private pc::RxSink {
 public:
  // The wire `url` names (make_wire).  A malformed URL leaves a trouble
  // event first in the queue; the wire "none" an open one.
  explicit WireLink(const std::string &url);
  ~WireLink() override;
  WireLink(const WireLink &) = delete;
  WireLink &operator=(const WireLink &) = delete;

  // From any thread (the signal watcher).
  void interrupt(int signal);

  std::string name() const override { return name_; }
  void apply(const pc::LineSettings &s) override { wire_->apply(s); }
  void set_modem(bool dtr, bool rts) override { wire_->set_modem(dtr, rts); }
  bool carries_modem_lines() const override { return wire_->carries_modem_inputs(); }
  bool set_break(bool on) override { return wire_->set_break(on); }
  void send(const uint8_t *data, size_t n) override {
    for (size_t i = 0; i < n; ++i) wire_->send(data[i]);
  }
  bool carries() const override { return wire_->carries(); }
  LinkEvent next(Clock::time_point deadline) override;
  Clock::time_point now() const override { return Clock::now(); }
  int64_t wall_us() const override;

 private:
  void receive(const uint8_t *data, size_t n) override;
  void modem_inputs(uint8_t msr) override;
  void push(LinkEvent e);

  const std::string name_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<LinkEvent> queue_;
  std::unique_ptr<host::Wire> wire_;
};

}  // namespace qlxrun
