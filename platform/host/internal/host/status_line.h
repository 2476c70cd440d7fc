// A serial line that keeps what the status row shows of its port
// (status_row.h): the frame and the modem lines the UART asks for, the
// inputs the wire reports, the bytes passing each way; and the row itself,
// for the terminal presenter.
//
// How it works: it stands between the UART and the rest of the port's
// chain, as a line towards the wire and as the sink of what comes back.
// Each port's facts live under one lock with a version that moves at every
// change; the presenter asks for the version at each frame (cheap) and for
// the text when it moved.  A change the program's own frames would not
// bring to the terminal soon (the far end's modem lines, from the wire's
// thread) also calls the waker the boot sets.  The row shows the port the
// program uses (from the first frame it programs, or DTR or RTS raised,
// until it drops both), COM1 first; none while neither is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "host/serial_wire.h"
#include "host/status_row.h"

namespace host {

class StatusLine : public pc::SerialLine, public pc::RxSink {
 public:
  StatusLine(pc::SerialLine &inner, const Wire &wire, int port);
  ~StatusLine() override;
  StatusLine(const StatusLine &) = delete;
  StatusLine &operator=(const StatusLine &) = delete;

  void attach(pc::RxSink *sink) override;
  void apply(const pc::LineSettings &s) override;
  void set_modem(bool dtr, bool rts) override;
  void send(uint8_t byte) override;
  bool takes_here() const override { return inner_.takes_here(); }
  bool take_here() override { return inner_.take_here(); }
  void rouse() override { inner_.rouse(); }

  void receive(const uint8_t *data, size_t n) override;
  void modem_inputs(uint8_t lines) override;
  pc::RxTake next_take() const override;

  // The row's facts now (the wire asked whether it carries modem inputs).
  LineStatus status() const;
  bool in_use() const;

 private:
  pc::SerialLine &inner_;
  const Wire &wire_;
  const int port_;

  mutable std::mutex sink_mu_;
  pc::RxSink *sink_ = nullptr;

  mutable std::mutex mu_;
  LineStatus status_;
  bool reported_ = false;  // the wire reported its inputs since it opened
  bool in_use_ = false;
};

// The status row for `width` columns; empty while no port is in use.
std::string status_row(size_t width);
// Moves at every change of what the row shows.
uint64_t status_version();
// Called after a change that comes from outside the program (the far end's
// modem lines), from the thread that saw it; nullptr: none.
void status_on_change(std::function<void()> waker);

}  // namespace host
