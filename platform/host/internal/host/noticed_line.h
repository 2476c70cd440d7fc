// A serial line that tells the notice line (notice_line.h) whether the
// program uses its port, so that only a wire in use is shown as down.
//
// In use: from the first frame the UART programs, or DTR or RTS raised,
// until the program drops both (it closes the port: qlxtest moving to the
// other port, keydemo at its end); again from the next frame or raise.
// Everything else passes straight through to the inner line.
#pragma once

#include <atomic>

#include "pc/serial_line.h"

namespace host {

class NoticedLine : public pc::SerialLine {
 public:
  NoticedLine(pc::SerialLine &inner, int port) : inner_(inner), port_(port) {}

  void attach(pc::RxSink *sink) override { inner_.attach(sink); }
  void apply(const pc::LineSettings &s) override;
  void set_modem(bool dtr, bool rts) override;
  void send(uint8_t byte) override { inner_.send(byte); }
  bool takes_here() const override { return inner_.takes_here(); }
  bool take_here() override { return inner_.take_here(); }
  void rouse() override { inner_.rouse(); }

 private:
  void use(bool in_use);

  pc::SerialLine &inner_;
  const int port_;
  std::atomic<bool> in_use_{false};
};

}  // namespace host
