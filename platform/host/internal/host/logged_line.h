// A serial line that writes into the wire log what passes through it: the
// frame and the modem lines the UART asks for, the bytes it sends and the
// bytes the wire delivers.  It stands between the UART and the wire, so the
// log shows what the program asked of the line even where the wire cannot
// carry it (a pseudo-terminal has no parity and no modem lines).  A byte
// the wire cannot take (it is down or absent) is logged as dropped, not as
// sent.
#pragma once

#include <mutex>

#include "host/serial_wire.h"
#include "host/wire_log.h"
#include "pc/serial_line.h"

namespace host {

class LoggedLine : public pc::SerialLine, public pc::RxSink {
 public:
  LoggedLine(Wire &inner, WireLog &log, int port);
  ~LoggedLine() override;

  void attach(pc::RxSink *sink) override;
  void apply(const pc::LineSettings &s) override;
  void set_modem(bool dtr, bool rts) override;
  void send(uint8_t byte) override;
  bool takes_here() const override { return inner_.takes_here(); }
  bool take_here() override { return inner_.take_here(); }
  void rouse() override { inner_.rouse(); }

  void receive(const uint8_t *data, size_t n) override;
  pc::RxTake next_take() const override;
  void modem_inputs(uint8_t lines) override;

 private:
  Wire &inner_;
  WireLog &log_;
  const int port_;
  mutable std::mutex sink_mu_;
  pc::RxSink *sink_ = nullptr;
};

}  // namespace host
