// The wire link: the wire's callbacks become events in one queue.
#include "qlxrun/wire_link.h"

namespace qlxrun {

WireLink::WireLink(const std::string &url) : name_(url) {
  wire_ = host::make_wire(url, [this](host::Wire::Status status, const std::string &text) {
    LinkEvent e;
    e.kind = LinkEvent::Kind::status;
    e.status = status;
    e.text = text;
    push(std::move(e));
  });
  if (url == "none") {
    LinkEvent e;
    e.kind = LinkEvent::Kind::status;
    e.text = url;
    push(std::move(e));
  }
  wire_->attach(this);
}

WireLink::~WireLink() {
  wire_->attach(nullptr);
  wire_.reset();
}

int64_t WireLink::wall_us() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void WireLink::push(LinkEvent e) {
  e.at = Clock::now();
  e.wall_us = wall_us();
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(e));
  }
  cv_.notify_one();
}

void WireLink::interrupt(int signal) {
  LinkEvent e;
  e.kind = LinkEvent::Kind::interrupt;
  e.signal = signal;
  push(std::move(e));
}

void WireLink::receive(const uint8_t *data, size_t n) {
  LinkEvent e;
  e.kind = LinkEvent::Kind::rx;
  e.bytes.assign(data, data + n);
  push(std::move(e));
}

void WireLink::modem_inputs(uint8_t msr) {
  LinkEvent e;
  e.kind = LinkEvent::Kind::inputs;
  e.inputs = msr;
  push(std::move(e));
}

LinkEvent WireLink::next(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!cv_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return {};
  LinkEvent e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

}  // namespace qlxrun
