// The text of the wire log: one line per event of a COM port, each starting
// with the local time to the microsecond and the port name.
//
//   2026-12-31 06:30:58.123456 COM1 open /dev/ttyS0
//   2026-12-31 06:30:58.123789 COM1 line 9600 8N1
//   2026-12-31 06:30:58.123801 COM1 modem DTR=1 RTS=1
//   2026-12-31 06:30:58.200000 COM1 tx 1B 41 0D  .A.
//   2026-12-31 06:30:58.210000 COM1 rx 06  .
//   2026-12-31 06:31:02.000000 COM1 lost hang-up
//   2026-12-31 06:31:02.500000 COM1 drop 4C 4F  LO
//   2026-12-31 06:31:02.000001 COM1 dropped 12
//
// How it works: the formatter is a pure function of the events and their
// time stamps.  Bytes are gathered into bursts per port: a burst is one
// direction ("tx" sent, "rx" received, "drop" sent while the wire could not
// take them, so they never went out); it ends when the direction changes, after a pause of more than
// two character times (of the frame last logged for that port), or at any
// other event of that port.  A burst is written 16 bytes a line, each line
// stamped with the time of its first byte: the bytes as two upper-case hex
// digits separated by blanks, two blanks, then the same bytes as printable
// ASCII with '.' for the rest.  "line" and "modem" are written only when they
// change.  A burst still open is written by idle() once it has been quiet
// long enough, or by finish().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/serial_line.h"

namespace host {

struct WireEvent {
  // dropped: log events lost to a full queue; drop: bytes sent that the
  // wire could not take.
  enum class Kind { kOpen, kLost, kLine, kModem, kTx, kRx, kDrop, kDropped };
  int64_t us = 0;  // wall clock, microseconds since the epoch
  int port = 0;    // 0 COM1, 1 COM2
  Kind kind = Kind::kOpen;
  std::string text;               // open: the wire; lost: the reason
  pc::LineSettings settings{};    // line
  bool dtr = false, rts = false;  // modem
  uint64_t count = 0;             // dropped
  std::vector<uint8_t> bytes;     // tx, rx, drop
};

// "YYYY-MM-DD HH:MM:SS.uuuuuu" in local time.
std::string local_time_text(int64_t us);

class WireLogFormatter {
 public:
  using TimeText = std::function<std::string(int64_t us)>;
  static constexpr int kPorts = 2;
  static constexpr size_t kBytesPerLine = 16;

  explicit WireLogFormatter(TimeText time_text = local_time_text);

  // Append to `out` the lines this event completes.
  void feed(const WireEvent &e, std::string &out);
  // Write the bursts that have been quiet for more than two character times
  // at `now_us`.
  void idle(int64_t now_us, std::string &out);
  // Write every open burst.
  void finish(std::string &out);
  // The earliest time at which idle() would write something, or INT64_MAX.
  int64_t next_deadline() const;

 private:
  struct Port {
    int64_t char_us = 1042;  // 9600 8N1 until a frame is logged
    bool have_line = false;
    pc::LineSettings line{};
    bool dtr = false, rts = false;
    WireEvent::Kind dir = WireEvent::Kind::kOpen;  // open: no burst
    int64_t last_us = 0;
    int64_t first_us = 0;
    std::vector<uint8_t> pending;
  };

  void head(int64_t us, int port, std::string &out) const;
  void flush(int port, std::string &out);
  void close_burst(int port, std::string &out);

  TimeText time_text_;
  std::array<Port, kPorts> ports_;
};

}  // namespace host
