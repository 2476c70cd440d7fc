#include "host/serial_ports.h"

#include <cstdlib>
#include <memory>

#include "host/logged_line.h"
#include "host/notice_line.h"
#include "host/noticed_line.h"
#include "host/status_line.h"
#include "host/wire_log.h"
#include "host/wire_warnings.h"

namespace host {

namespace {

constexpr uint16_t kBase[2] = {0x3F8, 0x2F8};
constexpr int kIrq[2] = {4, 3};
constexpr const char *kName[2] = {"COM1", "COM2"};

// What each wire status puts into the wire log and does to the notice line
// (on screen while the wire is down); what it says to the user is the
// port's WireWarnings'.
enum class Notice { kEep, kClear, kShow };
struct StatusReport {
  Wire::Status status;
  bool logged;  // an event for the wire log
  WireEvent::Kind kind;
  Notice notice;
  const char *notice_after;  // after the reason, on the notice line
};
constexpr StatusReport kStatusReports[] = {
    {Wire::Status::kOpen, true, WireEvent::Kind::kOpen, Notice::kClear, ""},
    {Wire::Status::kUnavailable, true, WireEvent::Kind::kLost, Notice::kShow, "; retrying"},
    {Wire::Status::kLost, true, WireEvent::Kind::kLost, Notice::kShow, "; retrying"},
    {Wire::Status::kGone, true, WireEvent::Kind::kLost, Notice::kShow, "; a pseudo-terminal does not come back"},
    {Wire::Status::kRefused, true, WireEvent::Kind::kLost, Notice::kShow, "; refused"},
    {Wire::Status::kTrouble, false, WireEvent::Kind::kLost, Notice::kEep, ""},
    // The warning of a shortfall comes with its trouble (told once).
    {Wire::Status::kDegraded, false, WireEvent::Kind::kLost, Notice::kShow, ""},
    {Wire::Status::kRecovered, false, WireEvent::Kind::kOpen, Notice::kClear, ""},
};

Wire::Observer observer_for(int port, const std::string &url, WireLog *log) {
  auto warnings = std::make_shared<WireWarnings>(kName[port], url);
  return [port, url, log, warnings](Wire::Status status, const std::string &text) {
    warnings->status(status, text);
    for (const StatusReport &r : kStatusReports) {
      if (r.status != status) continue;
      if (r.notice == Notice::kShow) notice_set(port, notice_text(kName[port], url, text + r.notice_after));
      if (r.notice == Notice::kClear) notice_set(port, "");
      if (r.logged && log) {
        WireEvent e;
        e.port = port;
        e.kind = r.kind;
        e.text = text;
        log->record(std::move(e));
      }
      return;
    }
  };
}

}  // namespace

SerialPortsOptions serial_options_from_env() {
  SerialPortsOptions o;
  o.wires[0] = wire_url_from_env(0);
  o.wires[1] = wire_url_from_env(1);
  const char *log = std::getenv("QLX_WIRELOG");
  if (log) o.wire_log = log;
  return o;
}

SerialPorts::Port::~Port() {
  uart.reset();  // detaches from the line, stops its pacer
  noticed.reset();
  status.reset();
  logged.reset();
  wire.reset();  // stops the wire's thread, closes its descriptor
}

SerialPorts::SerialPorts(pc::Machine &m, const SerialPortsOptions &options) {
  if (!options.wire_log.empty()) {
    log_ = std::make_unique<WireLog>(options.wire_log);
    if (!log_->ok()) log_.reset();
  }
  for (int i = 0; i < 2; ++i) {
    Port &p = ports_[size_t(i)];
    p.wire =
        make_wire(options.wires[size_t(i)], observer_for(i, options.wires[size_t(i)], log_.get()), options.retry_ms);
    pc::SerialLine *line = p.wire.get();
    if (log_) {
      p.logged = std::make_unique<LoggedLine>(*p.wire, *log_, i);
      line = p.logged.get();
    }
    p.status = std::make_unique<StatusLine>(*line, *p.wire, i);
    line = p.status.get();
    p.noticed = std::make_unique<NoticedLine>(*line, i);
    line = p.noticed.get();
    p.uart = std::make_unique<pc::Uart>(m, kBase[i], kIrq[i], line, options.paced);
  }
}

SerialPorts::~SerialPorts() {
  for (int i = 0; i < 2; ++i) {
    Port &p = ports_[size_t(i)];
    p.uart.reset();
    p.noticed.reset();
    p.status.reset();
    p.logged.reset();
    p.wire.reset();
    notice_set(i, "");  // the wire's thread, which set it, has stopped
    notice_port_in_use(i, false);
  }
  log_.reset();
}

pc::Uart &SerialPorts::uart(int port) { return *ports_[size_t(port & 1)].uart; }
Wire &SerialPorts::wire(int port) { return *ports_[size_t(port & 1)].wire; }

std::unique_ptr<SerialPorts> attach_serial(pc::Machine &m) { return attach_serial(m, serial_options_from_env()); }

std::unique_ptr<SerialPorts> attach_serial(pc::Machine &m, const SerialPortsOptions &options) {
  return std::make_unique<SerialPorts>(m, options);
}

}  // namespace host
