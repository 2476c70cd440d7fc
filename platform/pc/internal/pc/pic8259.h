// The state of the master 8259 interrupt controller, without threads or
// locks: the request register (IRR, requests latched and not yet taken), the
// in-service register (ISR, lines whose handler has not sent end-of-interrupt)
// and the mask register (IMR, port 0x21).  The machine wraps it with its lock
// and delivers what next() names.
//
// Priorities are fixed as on the PC: IRQ 0 highest, IRQ 7 lowest.  A request
// can be delivered while its line is unmasked and no line of equal or higher
// priority is in service.
#pragma once

#include <cstdint>

namespace pc {

class Pic8259 {
 public:
  // Lines 3, 4, 5 and 7 masked (the serial ports, LPT2, LPT1), the timer,
  // keyboard, cascade and floppy lines open, as a PC leaves it after boot.
  static constexpr uint8_t kBootMask = 0xB8;
  static constexpr uint16_t kCommandPort = 0x20;
  static constexpr uint16_t kMaskPort = 0x21;

  void request(int irq);
  void cancel(int irq);
  // The line to deliver now, or -1.
  int next() const;
  // Delivery begins: request taken, line in service.
  void acknowledge(int irq);

  uint8_t read(uint16_t port) const;
  // Port 0x20: OCW2 (non-specific EOI 0x20, specific EOI 0x60 + level) and
  // OCW3 (0x0A read IRR, 0x0B read ISR); initialisation words are ignored.
  // Port 0x21: the mask.
  void write(uint16_t port, uint8_t value);

  uint8_t mask() const { return imr_; }
  uint8_t requests() const { return irr_; }
  uint8_t in_service() const { return isr_; }

 private:
  void end_of_interrupt(int level);  // -1: the highest-priority line in service

  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t imr_ = kBootMask;
  bool read_isr_ = false;
};

}  // namespace pc
