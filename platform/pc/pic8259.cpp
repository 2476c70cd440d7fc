#include "pc/pic8259.h"

namespace pc {

namespace {
uint8_t bit(int irq) { return static_cast<uint8_t>(1u << (irq & 7)); }
bool valid(int irq) { return irq >= 0 && irq < 8; }
}  // namespace

void Pic8259::request(int irq) {
  if (valid(irq)) irr_ |= bit(irq);
}

void Pic8259::cancel(int irq) {
  if (valid(irq)) irr_ &= static_cast<uint8_t>(~bit(irq));
}

int Pic8259::next() const {
  for (int irq = 0; irq < 8; ++irq) {
    if (isr_ & bit(irq)) return -1;  // blocks this line and every lower one
    if ((irr_ & ~imr_) & bit(irq)) return irq;
  }
  return -1;
}

void Pic8259::acknowledge(int irq) {
  if (!valid(irq)) return;
  irr_ &= static_cast<uint8_t>(~bit(irq));
  isr_ |= bit(irq);
}

uint8_t Pic8259::read(uint16_t port) const {
  if (port == kMaskPort) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic8259::end_of_interrupt(int level) {
  if (level < 0) {
    for (int irq = 0; irq < 8; ++irq) {
      if (isr_ & bit(irq)) {
        level = irq;
        break;
      }
    }
  }
  if (level >= 0) isr_ &= static_cast<uint8_t>(~bit(level));
}

void Pic8259::write(uint16_t port, uint8_t value) {
  if (port == kMaskPort) {
    imr_ = value;
    return;
  }
  if (value & 0x10) return;      // ICW1: the BIOS set the controller up already
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) read_isr_ = (value & 0x01) != 0;
    return;
  }
  // OCW2: bits 7-5 are R, SL, EOI.
  switch (value & 0xE0) {
    case 0x20: end_of_interrupt(-1); break;
    case 0x60: end_of_interrupt(value & 0x07); break;
    default: break;  // rotations and priority setting are not used on the PC
  }
}

}  // namespace pc
