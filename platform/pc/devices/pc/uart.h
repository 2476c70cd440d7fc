// An 8250 UART on the virtual PC's port bus, joined to a SerialLine.
//
// How it works:
// - Registers (offsets from the base): 0 RBR / THR (divisor latch low while
//   LCR bit 7 is set), 1 IER (latch high), 2 IIR, 3 LCR, 4 MCR, 5 LSR,
//   6 MSR, 7 SCR.  Everything lives under one mutex; the device is called on
//   whatever thread makes the port access.
// - Frame and modem lines: when the divisor latch is closed (an LCR write
//   with bit 7 clear) the frame 115200 / divisor, word length, parity (mark
//   and space too) and stop bits go to the line if they differ from what it
//   has; DTR / RTS go to the line whenever the program changes them.
// - Receiving: bytes from the line wait in a bounded host-side queue; the
//   line asks next_take() first, so a full queue holds the bytes back in the
//   wire instead of losing them.  Bytes are delivered no faster than the
//   programmed line carries them (start, data, parity and stop bits at the
//   programmed rate), in passes (rx_passes.h, the one owner of what is
//   gathered and when): a byte after a quiet spell at once, the bytes of a
//   flow those due since the last pass, each still into RBR one at a time
//   with an interrupt of its own that is handled before the next byte
//   enters; the main flow is woken once a pass.  During a flow next_take()
//   names the next pass, and a line that reads from a device hands over
//   what arrived meanwhile in one go then (or nothing, to keep the
//   appointment); that hand-over is the pass, delivered on the line's own
//   thread, and the bytes count as having come at line pace while it
//   gathered.  A pacer thread delivers for lines that hand bytes over as
//   they come, the character-timed first byte after a quiet spell, and
//   what a gathering line left when it is 100 ms late.  A byte that finds
//   the previous one unread replaces it and sets overrun (LSR bit 1); only
//   while that previous byte's interrupt is still on its way to the
//   handler is the next one held back (up to 200 ms), since the handler
//   runs on a host thread that a loaded machine may keep waiting longer
//   than a character time.
// - While the main flow waits during a flow, it takes the passes itself
//   (main_pass, take_main_pass: the line reads on the main flow's thread
//   and the handlers run there), and the line's thread, told to come back
//   a while after the pass, sleeps through it; a take that comes to
//   nothing hands the passes back to the line's thread at once.
// - Transmitting: a THR write goes to the line at once; THRE / TEMT come back
//   one character time later.  Reading LSR while THRE is clear sleeps until
//   it sets, so a polling sender does not spin the processor.
// - Interrupts: the UART's interrupt output (a pending condition in IIR,
//   gated by MCR OUT2) is edge-triggered into the 8259: raise_irq() on its
//   rising edge, clear_irq() when it falls before being delivered.  A rising
//   edge made by the pacer (a byte entering RBR) is latched and delivered
//   by the pacer thread itself when the gate is free (Machine::
//   deliver_pending), which spares waking the interrupt thread.
// - paced = false (unit tests with a fake clock): no timing at all; the next
//   byte enters RBR as soon as the previous one has been read, and THRE is
//   set again as soon as the line has taken the byte.
// - Modem inputs: MSR's CTS, DSR, RI and DCD are what the line reports
//   (modem_inputs), else those of a cable to a powered device (CTS, DSR,
//   DCD); a change sets the delta bits and, with IER bit 3, raises the
//   modem status interrupt.
// - MCR bit 4 (loopback) is the 8250's diagnostic mode: what is sent comes
//   back into RBR, the line hears nothing, MSR mirrors MCR.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "pc/machine.h"
#include "pc/rx_passes.h"
#include "pc/serial_line.h"

namespace pc {

class Uart : public IoDevice, public RxSink, public PassTaker {
 public:
  static constexpr size_t kRxQueueSize = 64 * 1024;

  Uart(Machine &m, uint16_t base, int irq, SerialLine *line, bool paced = true);
  ~Uart() override;
  Uart(const Uart &) = delete;
  Uart &operator=(const Uart &) = delete;

  // IoDevice
  uint8_t read(uint16_t offset) override;
  void write(uint16_t offset, uint8_t value) override;

  // RxSink (the line's thread)
  void receive(const uint8_t *data, size_t n) override;
  void modem_inputs(uint8_t lines) override;
  RxTake next_take() const override;
  // Free places in the host-side receive queue.
  size_t room() const;

  // PassTaker (the main flow): during a flow, the passes of a line that
  // can be read on the main flow's thread.
  std::optional<Time> main_pass(Time before) override;
  void take_main_pass() override;

  // The frame the registers describe now (divisor latch and LCR).
  LineSettings settings() const;

  // The frame a divisor and an LCR value give.
  static LineSettings decode(uint16_t divisor, uint8_t lcr);
  // Time of one character on the wire: start bit, data bits, parity bit,
  // stop bits (1.5 for 5 data bits with LCR bit 2) at 115200 / divisor.
  static std::chrono::nanoseconds char_time(const LineSettings &s);

 private:
  using Clock = std::chrono::steady_clock;

  uint8_t read_locked(std::unique_lock<std::mutex> &lock, uint16_t offset);
  void write_locked(uint16_t offset, uint8_t value);
  uint8_t iir_locked() const;
  void update_irq_locked();
  void advance_tx_locked(Clock::time_point now);
  void take_into_rbr_locked();
  void queue_rx_locked(const uint8_t *data, size_t n, Clock::time_point now);
  void schedule_rx_locked(Clock::time_point line_due);
  Clock::time_point deliver_at_locked(Clock::time_point now) const;
  std::chrono::nanoseconds early_locked() const;
  Clock::time_point pacer_wake_locked(Clock::time_point now) const;
  void apply_if_changed_locked();
  void modem_changed_locked();
  uint8_t msr_inputs_locked() const;
  enum class Deliverer { kLine, kPacer };
  bool deliver_due_locked(std::unique_lock<std::mutex> &lock, Deliverer who);
  void pacer_loop();

  Machine &m_;
  const uint16_t base_;
  const int irq_;
  SerialLine *const line_;
  const bool paced_;

  mutable std::mutex mu_;
  std::condition_variable pacer_cv_;  // rx queue filled, IER / THR changes, stop
  std::condition_variable room_cv_;   // rx queue drained, stop
  std::condition_variable thre_cv_;   // transmitter empty, stop
  bool stop_ = false;

  // Registers.
  uint8_t rbr_ = 0;
  bool dr_ = false;
  uint8_t lsr_errors_ = 0;  // overrun (bit 1); cleared by reading LSR
  uint8_t ier_ = 0;
  uint8_t lcr_ = 0;
  uint8_t mcr_ = 0;
  uint8_t scr_ = 0;
  uint8_t dll_ = 12;  // 9600 baud until the program sets the latch
  uint8_t dlm_ = 0;
  uint8_t msr_delta_ = 0;
  uint8_t msr_last_inputs_ = 0;
  uint8_t line_inputs_;  // CTS, DSR, RI, DCD as the line reports them
  bool thre_int_pending_ = true;

  // Transmitter timing.
  Clock::time_point tx_free_at_{};
  bool thre_ = true;

  // Receive queue (ring) and its pacing.
  std::vector<uint8_t> rxq_;
  size_t rx_head_ = 0;  // oldest byte
  size_t rx_count_ = 0;
  Clock::time_point rx_due_{};        // when the next byte is delivered
  Clock::time_point rx_last_{};       // when the last one was
  Clock::time_point rx_line_due_{};   // when the line carried the next byte
  Clock::time_point rx_line_last_{};  // ... and the last one (earlier than rx_last_ while catching up)
  bool pacer_awaits_read_ = false;    // a due byte waits for RBR to be read
  RxPasses passes_;
  Clock::time_point rx_received_{};  // the line's last hand-over
  Clock::time_point pacer_sleeps_until_ = Clock::time_point::max();
  // A line that asks next_take() gathers: it was told to hand over at
  // line_due_ (the epoch: as bytes come) and does so, with or without bytes.
  mutable bool line_gathers_ = false;
  mutable Clock::time_point line_due_{};
  // The main flow takes the passes until main_promise_ (a while after the
  // one it said it would take); the line comes back then at the soonest.
  // main_idle_: its last take came to nothing (the flow is ending, or the
  // line could not be read there); the line takes the passes again until
  // it hands bytes over.
  Clock::time_point main_promise_{};
  bool main_idle_ = false;

  // What the line was last told.
  std::optional<LineSettings> applied_;
  std::chrono::nanoseconds char_time_;
  bool dtr_sent_ = false;
  bool rts_sent_ = false;

  bool irq_out_ = false;     // level of the interrupt output into the 8259
  bool pacing_now_ = false;  // the pacer thread is in update_irq_locked()
  bool latched_ = false;     // ... and latched a request it must deliver

  std::thread pacer_;
};

}  // namespace pc
