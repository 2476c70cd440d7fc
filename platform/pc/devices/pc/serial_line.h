// The wire behind a UART: what the UART tells the line (frame, modem lines,
// bytes to send) and where the line hands the bytes it receives.
//
// How it works:
// - The UART is the line's only client.  It calls apply(), set_modem() and
//   send() from whatever thread touches its registers (the main flow or an
//   interrupt handler), possibly while holding its own lock, so none of them
//   may block for long and none may call the sink back from inside: a line
//   delivers received bytes from its own thread (or, for test lines, from the
//   test's thread).
// - attach(sink) names where received bytes go; attach(nullptr) detaches and
//   returns only once no receive() call on the old sink is still running, so
//   the sink may be destroyed right after.
// - A line that learns the far end's modem lines hands them to the sink
//   (modem_inputs) from the same thread as received bytes.
// - The sink alone decides what it takes and when (next_take()): while bytes
//   flow it takes them in passes, and a line that reads from a device then
//   reads once a pass instead of once a byte.  The line only reads and
//   writes.
// - A line that cannot carry a setting (a pseudo-terminal has no parity and
//   no modem lines) takes it anyway and keeps it; what matters is what the
//   program asked for.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace pc {

struct LineSettings {
  uint32_t rate;     // baud, 115200 / divisor
  uint16_t divisor;  // divisor latch as programmed (0 counts as 65536)
  int data_bits;     // 5-8
  char parity;       // 'N','O','E','M','S'
  int stop_bits;     // 1 or 2 (2 means 1.5 for 5 data bits, as on the 8250)
};

inline bool operator==(const LineSettings &a, const LineSettings &b) {
  return a.rate == b.rate && a.divisor == b.divisor && a.data_bits == b.data_bits && a.parity == b.parity &&
         a.stop_bits == b.stop_bits;
}

struct RxTake {
  size_t room = SIZE_MAX;
  std::chrono::steady_clock::time_point at{};  // the epoch: a byte now is taken now
};

class RxSink {
 public:
  virtual ~RxSink() = default;
  virtual void receive(const uint8_t *data, size_t n) = 0;
  // The far end's modem lines, in the bits of the 8250's modem status
  // register (CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80; the rest is ignored),
  // from a line that carries them (a serial server speaking RFC 2217).
  // Lines that do not never call it; the UART then shows a cable to a
  // powered device.
  virtual void modem_inputs(uint8_t) {}
  // What the sink takes next, the one question a line that reads from a
  // device asks before it reads: how many bytes receive() takes without
  // making the caller wait (the rest stays in the device, and the peer
  // feels back-pressure instead of losing bytes), and when (steady clock).
  // A line may leave what arrives until `at` in the device and read it all
  // then, one wake-up for many bytes.  The default: everything, at once.
  virtual RxTake next_take() const { return {}; }
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  virtual void attach(RxSink *sink) = 0;          // where received bytes go (from any thread)
  virtual void apply(const LineSettings &s) = 0;  // the UART's programmed frame
  virtual void set_modem(bool dtr, bool rts) = 0;
  virtual void send(uint8_t byte) = 0;  // must not block for long

  // A pass taken on the caller's thread (the main flow, while it waits),
  // which then needs no wake-up of the line's thread, nor the line's of
  // it.  takes_here(): whether the line can now (it reads a plain byte
  // stream from a device that is open); it must not block.  take_here():
  // read what the device holds, at most the sink's next_take().room bytes,
  // and hand it to the sink on this thread, also nothing (the hand-over is
  // the pass); false: it could not (the line's thread is reading, the
  // device went away), and the line's thread takes the pass.  rouse(): the
  // line's thread should ask next_take() again now.
  virtual bool takes_here() const { return false; }
  virtual bool take_here() { return false; }
  virtual void rouse() {}
};

}  // namespace pc
