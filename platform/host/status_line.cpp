/*
 * Stands in the serial line between a port and its wire, passing settings, bytes and modem lines
 * through in both directions while keeping a copy for a status row. Each change is stored under
 * the line's mutex, then counted in a global version, then handed on. A registry holds at most one
 * line per port, from which the row's text is built. Only a report of modem inputs also calls the
 * waker; byte counts and settings just raise the version.
 */
#include "host/status_line.h"

#include <array>
#include <atomic>

namespace host {

namespace {

constexpr const char *kPortName[2] = {"COM1", "COM2"};

struct Registry {
  std::mutex mu;
  std::array<const StatusLine *, 2> lines{};
  std::function<void()> waker;
};

Registry &registry() {
  static Registry *r = new Registry;  // never destroyed: wire threads may report late
  return *r;
}

std::atomic<uint64_t> g_version{0};

void changed() { g_version.fetch_add(1, std::memory_order_relaxed); }

void wake() {
  // Called on a copy with the registry unlocked, so a waker that asks for status_row() does not
  // deadlock on the mutex.
  std::function<void()> waker;
  {
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    waker = r.waker;
  }
  if (waker) waker();
}

}  // namespace

StatusLine::StatusLine(pc::SerialLine &inner, const Wire &wire, int port)
    : inner_(inner), wire_(wire), port_(port & 1) {
  status_.port = kPortName[port_];
  status_.wire = wire.name();
  // From here on reports can come in, so the port and wire names are set before.
  inner_.attach(this);
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  r.lines[size_t(port_)] = this;
}

StatusLine::~StatusLine() {
  {
    // Out of the registry first: status_row() uses a line under this same lock, so it cannot hold
    // one being destroyed.
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    r.lines[size_t(port_)] = nullptr;
  }
  inner_.attach(nullptr);
  changed();
}

void StatusLine::attach(pc::RxSink *sink) {
  std::lock_guard<std::mutex> lock(sink_mu_);
  sink_ = sink;
}

void StatusLine::apply(const pc::LineSettings &s) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    status_.settings = s;
    in_use_ = true;
  }
  changed();
  inner_.apply(s);
}

void StatusLine::set_modem(bool dtr, bool rts) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    status_.dtr = dtr;
    status_.rts = rts;
    // Either line raised marks the port in use, both low free it.
    if (dtr || rts) in_use_ = true;
    if (!dtr && !rts) in_use_ = false;
  }
  changed();
  inner_.set_modem(dtr, rts);
}

void StatusLine::send(uint8_t byte) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++status_.tx;
  }
  changed();
  inner_.send(byte);
}

void StatusLine::receive(const uint8_t *data, size_t n) {
  if (n > 0) {  // a hand-over of nothing at a pass changes no count
    {
      std::lock_guard<std::mutex> lock(mu_);
      status_.rx += n;
    }
    changed();
  }
  // Held through the delivery, so attach(nullptr) returns only once the old sink is no longer
  // being called.
  std::lock_guard<std::mutex> lock(sink_mu_);
  if (sink_) sink_->receive(data, n);
}

pc::RxTake StatusLine::next_take() const {
  std::lock_guard<std::mutex> lock(sink_mu_);
  return sink_ ? sink_->next_take() : pc::RxTake{};
}

void StatusLine::modem_inputs(uint8_t lines) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    status_.inputs = lines;
    reported_ = true;
  }
  changed();
  {
    std::lock_guard<std::mutex> lock(sink_mu_);
    if (sink_) sink_->modem_inputs(lines);
  }
  wake();
}

LineStatus StatusLine::status() const {
  const bool carried = wire_.carries_modem_inputs();
  std::lock_guard<std::mutex> lock(mu_);
  LineStatus s = status_;
  // Without a report yet, or on a wire not carrying them, the inputs are left empty, not shown as
  // all low.
  if (!carried || !reported_) s.inputs.reset();
  return s;
}

bool StatusLine::in_use() const {
  std::lock_guard<std::mutex> lock(mu_);
  return in_use_;
}

std::string status_row(size_t width) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  // With both ports in use COM1 is shown; with neither, the row is empty.
  for (const StatusLine *line : r.lines)
    if (line && line->in_use()) return status_row_text(line->status(), width);
  return {};
}

uint64_t status_version() { return g_version.load(std::memory_order_relaxed); }

void status_on_change(std::function<void()> waker) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  r.waker = std::move(waker);
}

}  // namespace host
