// COM1 (0x3F8, IRQ 4) and COM2 (0x2F8, IRQ 3) of the virtual PC, each an
// 8250 joined to the wire its environment variable names, and the wire log.
//
//   QLX_COM1, QLX_COM2   a device path, loop://, socket://HOST:PORT,
//                        rfc2217://HOST:PORT or none
//                        (unset: /dev/ttyS0, /dev/ttyS1)
//   QLX_WIRELOG          a file the ports append their events to
//
// How it works: per port the chain is UART -> notice -> status -> (wire
// log) -> wire (status_line.h keeps what the status row shows).
// A wire is opened when the program first uses its port.  A wire
// that cannot be opened or goes away is warned about (port, wire, reason),
// logged, and shown on the notice line while the program uses the port
// (notice_line.h, noticed_line.h); the UART stays in place either way.  A
// wire that is open but falls short (a serial server that does not take the
// port's settings) is warned about once and shown on the notice line for as
// long as that lasts.  Destroying the object
// takes the chain down from the UART end: every thread is stopped and every
// descriptor closed when the destructor returns.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "host/serial_wire.h"
#include "pc/machine.h"
#include "pc/uart.h"

namespace host {

class WireLog;
class LoggedLine;
class NoticedLine;
class StatusLine;

struct SerialPortsOptions {
  std::array<std::string, 2> wires{"/dev/ttyS0", "/dev/ttyS1"};
  std::string wire_log;  // empty: no log
  bool paced = true;
  // How often a wire that cannot be opened, or went away, is tried again.
  int retry_ms = kWireRetryMs;
};

// QLX_COM1, QLX_COM2, QLX_WIRELOG.
SerialPortsOptions serial_options_from_env();

class SerialPorts {
 public:
  SerialPorts(pc::Machine &m, const SerialPortsOptions &options);
  ~SerialPorts();
  SerialPorts(const SerialPorts &) = delete;
  SerialPorts &operator=(const SerialPorts &) = delete;

  pc::Uart &uart(int port);
  Wire &wire(int port);

 private:
  struct Port {
    std::unique_ptr<Wire> wire;
    std::unique_ptr<LoggedLine> logged;
    std::unique_ptr<StatusLine> status;
    std::unique_ptr<NoticedLine> noticed;
    std::unique_ptr<pc::Uart> uart;
    ~Port();
  };

  std::unique_ptr<WireLog> log_;
  std::array<Port, 2> ports_;
};

std::unique_ptr<SerialPorts> attach_serial(pc::Machine &m);
std::unique_ptr<SerialPorts> attach_serial(pc::Machine &m, const SerialPortsOptions &options);

}  // namespace host
