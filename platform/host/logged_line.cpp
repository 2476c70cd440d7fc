#include "host/logged_line.h"

#include <cstdint>

namespace host {

LoggedLine::LoggedLine(Wire &inner, WireLog &log, int port) : inner_(inner), log_(log), port_(port) {
  inner_.attach(this);
}

LoggedLine::~LoggedLine() { inner_.attach(nullptr); }

void LoggedLine::attach(pc::RxSink *sink) {
  std::lock_guard<std::mutex> lock(sink_mu_);
  sink_ = sink;
}

void LoggedLine::apply(const pc::LineSettings &s) {
  WireEvent e;
  e.port = port_;
  e.kind = WireEvent::Kind::kLine;
  e.settings = s;
  log_.record(std::move(e));
  inner_.apply(s);
}

void LoggedLine::set_modem(bool dtr, bool rts) {
  WireEvent e;
  e.port = port_;
  e.kind = WireEvent::Kind::kModem;
  e.dtr = dtr;
  e.rts = rts;
  log_.record(std::move(e));
  inner_.set_modem(dtr, rts);
}

void LoggedLine::send(uint8_t byte) {
  WireEvent e;
  e.port = port_;
  // Asked before the send and logged before it, so a loopback's echo is
  // never logged ahead of the byte it echoes.
  e.kind = inner_.carries() ? WireEvent::Kind::kTx : WireEvent::Kind::kDrop;
  e.bytes.push_back(byte);
  log_.record(std::move(e));
  inner_.send(byte);
}

void LoggedLine::receive(const uint8_t *data, size_t n) {
  if (n > 0) {  // nothing handed over at a pass is no event of the line
    WireEvent e;
    e.port = port_;
    e.kind = WireEvent::Kind::kRx;
    e.bytes.assign(data, data + n);
    log_.record(std::move(e));
  }
  std::lock_guard<std::mutex> lock(sink_mu_);
  if (sink_) sink_->receive(data, n);
}

// The sink's passes reach the wire through here: without them a flow would
// be read a byte a wake-up.
pc::RxTake LoggedLine::next_take() const {
  std::lock_guard<std::mutex> lock(sink_mu_);
  return sink_ ? sink_->next_take() : pc::RxTake{};
}

void LoggedLine::modem_inputs(uint8_t lines) {
  std::lock_guard<std::mutex> lock(sink_mu_);
  if (sink_) sink_->modem_inputs(lines);
}

}  // namespace host
