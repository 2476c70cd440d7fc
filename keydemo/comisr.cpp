/*
 * Drives one of two UARTs through its registers and buffers what it receives. Installing selects
 * the port, and later UART accesses go through that selection. The interrupt handler fills the
 * ring at Ri and COM_GetChar drains it at Rj, with Rc as the count they share. Sending uses
 * neither ring nor interrupt: it polls the line status.
 */
#include "keydemo/comisr.h"

#include <cstring>

namespace {

// UART registers, as offsets from the base address.
constexpr uint16_t kRbrThr = 0;  // divisor latch low while the latch is open
constexpr uint16_t kIer = 1;     // divisor latch high while the latch is open
constexpr uint16_t kIir = 2;
constexpr uint16_t kLcr = 3;
constexpr uint16_t kMcr = 4;
constexpr uint16_t kLsr = 5;

constexpr uint8_t kLcrDivisorLatch = 0x80;
constexpr uint8_t kMcrDtrRtsOut1Out2 = 0x0F;
constexpr uint8_t kIerReceivedData = 0x01;
constexpr uint8_t kLsrThrEmpty = 0x20;

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;

uint16_t port(uint16_t reg) { return static_cast<uint16_t>(S_COM[COM_PORT_SEL].COM_PORT + reg); }

int16_t next_position(int16_t pos) { return static_cast<int16_t>((pos + 1) % COM_RECEBUF_SIZE); }

}  // namespace

// Vector and mask must name the same 8259 line: COM1 is IRQ 4, so vector 8 + 4 = 0x0C and mask
// 0xEF with bit 4 clear. Divisor 0x0C gives 115200 / 12 = 9600 baud.
SERIAL_COM S_COM[2] = {
    {0x3F8, 0x0C, 0xEF, 0x000C, 0x03, 0, 0},
    {0x2F8, 0x0B, 0xF7, 0x000C, 0x03, 0, 0},
};
int16_t COM_PORT_SEL = 0;
int16_t SerialISRInstallFlag = 0;
uint8_t INT_MASK = 0;
pc::Isr ISR_OldSerialISR = nullptr;
uint8_t ReceBuf[COM_RECEBUF_SIZE];
int16_t Ri = 0;
int16_t Rj = 0;
std::atomic<int16_t> Rc{0};

void COM_InstallSerialISR(int16_t ComSel, uint16_t Speed, uint16_t Sdata, uint16_t Pairty, uint16_t Stopbit) {
  // Must come before COM_PORT_SEL changes, since removal silences and unhooks whichever port is
  // selected.
  if (SerialISRInstallFlag) COM_RemoveSerialISR();
  COM_PORT_SEL = ComSel == 1 ? 1 : 0;
  SERIAL_COM &com = S_COM[COM_PORT_SEL];
  com.SPEED = Speed;
  com.DATA = Sdata;
  com.PAIRTY = Pairty;
  com.STOPBIT = Stopbit;

  // The handler is not on any vector here (removed above), so the ring can
  // be cleared before interrupts are disabled.
  std::memset(ReceBuf, 0, sizeof ReceBuf);
  disable();
  Ri = Rj = 0;
  Rc.store(0, std::memory_order_relaxed);
  outportb(port(kMcr), 0x00);
  outportb(port(kIer), 0x00);
  // While the latch is open, offsets 0 and 1 take the divisor; the line control write below closes
  // it again provided DATA has bit 7 clear.
  outportb(port(kLcr), kLcrDivisorLatch);
  outportb(port(kRbrThr), static_cast<uint8_t>(com.SPEED & 0xFF));
  outportb(port(kIer), static_cast<uint8_t>(com.SPEED >> 8));
  outportb(port(kLcr), static_cast<uint8_t>(com.DATA & 0xFF));
  outportb(port(kMcr), static_cast<uint8_t>(inportb(port(kMcr)) | kMcrDtrRtsOut1Out2));
  outportb(port(kIer), kIerReceivedData);
  INT_MASK = inportb(kPicMask);
  ISR_OldSerialISR = getvect(com.COM_INT);
  setvect(com.COM_INT, ISR_NewSerialISR);
  outportb(kPicMask, static_cast<uint8_t>(INT_MASK & com.COM_INTMASK));
  enable();
  SerialISRInstallFlag = 1;
}

void COM_RemoveSerialISR() {
  if (!SerialISRInstallFlag) return;
  disable();
  outportb(port(kMcr), 0x00);
  outportb(port(kIer), 0x00);
  outportb(kPicMask, INT_MASK);
  setvect(S_COM[COM_PORT_SEL].COM_INT, ISR_OldSerialISR);
  enable();
  SerialISRInstallFlag = 0;
}

int16_t COM_IsInstallISR() { return SerialISRInstallFlag; }

void COM_PutChar(uint8_t Pchar) {
  while ((inportb(port(kLsr)) & kLsrThrEmpty) == 0) {
  }
  outportb(port(kRbrThr), Pchar);
}

void COM_Puts(const char *Ps) {
  for (; *Ps; ++Ps) COM_PutChar(static_cast<uint8_t>(*Ps));
}

int16_t COM_IQueue() { return Rc.load(std::memory_order_relaxed); }

int16_t COM_GetChar() {
  int16_t byte = 0;
  disable();
  // Ri equals Rj both when the ring is empty and when it is full, so only the count tells them
  // apart.
  const int16_t waiting = Rc.load(std::memory_order_relaxed);
  if (waiting != 0) {
    byte = ReceBuf[Rj];
    Rj = next_position(Rj);
    Rc.store(static_cast<int16_t>(waiting - 1), std::memory_order_relaxed);
  }
  enable();
  return byte;
}

void COM_ReceBufClear() {
  disable();
  std::memset(ReceBuf, 0, sizeof ReceBuf);
  Ri = Rj = 0;
  Rc.store(0, std::memory_order_relaxed);
  enable();
}

void ISR_NewSerialISR() {
  disable();
  inportb(port(kIir));
  // Read even when the ring is full, because taking the byte is what clears the UART's
  // received-data interrupt.
  const uint8_t byte = inportb(port(kRbrThr));
  const int16_t waiting = Rc.load(std::memory_order_relaxed);
  if (waiting < COM_RECEBUF_SIZE) {
    ReceBuf[Ri] = byte;
    Ri = next_position(Ri);
    Rc.store(static_cast<int16_t>(waiting + 1), std::memory_order_relaxed);
  }
  outportb(kPicCommand, kEndOfInterrupt);
  enable();
}
