// The serial port driver: one 8250 UART programmed through its registers,
// received bytes taken by an interrupt handler into a 1024-byte ring, bytes
// sent by polling the transmitter.
//
// Opening and closing program the UART, the 8259 mask and the vector with
// interrupts disabled, so no interrupt of the port arrives half-way.  The
// handler is the only writer of RxHead and of the ring's bytes; the program
// moves RxTail.  Both change RxCount: the handler with interrupts disabled
// (it runs so), GetChar inside one disabled stretch covering the test, the
// take and the decrement.  A byte that arrives while 1024 are waiting is
// dropped (read from the UART, so its interrupt is acknowledged, and not
// stored): the count never exceeds 1024 and no byte is delivered twice.
//
// Settings indexes outside the hardware tables count as 0 here (the first
// entry), so an unchecked value can never index past a table.  Baud rate
// indexes 0 to 3 are the rate slots (comtables.h): their divisor is
// 115200 / the slot's rate, which for the default slots is BaudDivisor's.
#include <cstring>

#include "pc/dos.h"
#include "qlxtest/comport.h"
#include "qlxtest/comtables.h"

const uint16_t BaudDivisor[kBaudCount] = {0x000C, 0x0018, 0x0030, 0x0060, 0x00C0, 0x0180, 0x0300, 0x0417};
const uint8_t DataBitsLCR[kDataBitsCount] = {0x03, 0x02, 0x01, 0x00};
const uint8_t ParityLCR[kParityCount] = {0x00, 0x08, 0x18, 0x28, 0x38};
const uint8_t StopBitsLCR[kStopBitsCount] = {0x00, 0x04};
const ComPortEntry ComPortTable[kPortCount] = {
    {0x3F8, 0x0C, 0xEF},  // COM1, IRQ 4
    {0x2F8, 0x0B, 0xF7},  // COM2, IRQ 3
};

formats::RateSlots G_RateSlots = formats::kDefaultRateSlots;

uint16_t BaudIndexDivisor(int index) {
  if (index < formats::kRateSlotCount) return formats::rate_divisor(G_RateSlots[static_cast<size_t>(index)]);
  return BaudDivisor[index];
}

int16_t CurPort = 0;
pc::Isr OldComVector = nullptr;
uint8_t OldPicMask = 0;
uint8_t RxQueue[kRxQueueSize];
std::atomic<uint16_t> RxHead{0};
std::atomic<uint16_t> RxTail{0};
std::atomic<uint16_t> RxCount{0};

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

uint16_t CurBase() { return ComPortTable[CurPort].PortBase; }

uint16_t NextPos(uint16_t pos) { return static_cast<uint16_t>(pos + 1 == kRxQueueSize ? 0 : pos + 1); }

// Called with interrupts disabled.
void EmptyRxQueue() {
  std::memset(RxQueue, 0, sizeof RxQueue);
  RxHead.store(0, relaxed);
  RxTail.store(0, relaxed);
  RxCount.store(0, relaxed);
}

}  // namespace

void ComReceiveISR() {
  const uint8_t byte = inportb(static_cast<uint16_t>(CurBase() + kUartData));
  const uint16_t count = RxCount.load(relaxed);
  if (count < kRxQueueSize) {
    const uint16_t head = RxHead.load(relaxed);
    RxQueue[head] = byte;
    RxHead.store(NextPos(head), relaxed);
    RxCount.store(static_cast<uint16_t>(count + 1), relaxed);
  }
  outportb(kPicCommand, 0x20);
}

COMPORT::COMPORT() : PortIndex(0), BaudIndex(0), DataBitsIndex(0), ParityIndex(0), StopBitsIndex(0), IsOpen(0) {}

COMPORT::~COMPORT() { Remove_COMISR(); }

void COMPORT::Open(int port, int baud, int databits, int parity, int stopbits) {
  PortIndex = static_cast<int16_t>(port);
  BaudIndex = static_cast<int16_t>(baud);
  DataBitsIndex = static_cast<int16_t>(databits);
  ParityIndex = static_cast<int16_t>(parity);
  StopBitsIndex = static_cast<int16_t>(stopbits);
  Install_COMISR();
}

void COMPORT::Open() { Install_COMISR(); }

void COMPORT::Reopen() {
  if (IsOpen == 1) Remove_COMISR();
  Install_COMISR();
}

void COMPORT::Close() { Remove_COMISR(); }

void COMPORT::Install_COMISR() {
  if (IsOpen == 1) return;
  CurPort = static_cast<int16_t>(SettingIndex(PortIndex, kPortCount));
  const ComPortEntry &port = ComPortTable[CurPort];
  const uint16_t base = port.PortBase;
  const uint16_t divisor = BaudIndexDivisor(SettingIndex(BaudIndex, kBaudCount));
  const uint8_t lcr = static_cast<uint8_t>(ParityLCR[SettingIndex(ParityIndex, kParityCount)] |
                                           StopBitsLCR[SettingIndex(StopBitsIndex, kStopBitsCount)] |
                                           DataBitsLCR[SettingIndex(DataBitsIndex, kDataBitsCount)]);
  disable();
  EmptyRxQueue();
  outportb(static_cast<uint16_t>(base + kUartMCR), 0x00);
  outportb(static_cast<uint16_t>(base + kUartIER), 0x00);
  outportb(static_cast<uint16_t>(base + kUartLCR), 0x80);
  outportb(static_cast<uint16_t>(base + kUartData), static_cast<uint8_t>(divisor & 0xFF));
  outportb(static_cast<uint16_t>(base + kUartIER), static_cast<uint8_t>(divisor >> 8));
  outportb(static_cast<uint16_t>(base + kUartLCR), lcr);
  const uint8_t mcr = inportb(static_cast<uint16_t>(base + kUartMCR));
  outportb(static_cast<uint16_t>(base + kUartMCR), static_cast<uint8_t>(mcr | 0x0F));
  outportb(static_cast<uint16_t>(base + kUartIER), 0x01);
  OldPicMask = inportb(kPicMask);
  OldComVector = getvect(port.ComVector);
  setvect(port.ComVector, ComReceiveISR);
  outportb(kPicMask, static_cast<uint8_t>(OldPicMask & port.PicEnableMask));
  enable();
  IsOpen = 1;
}

void COMPORT::Remove_COMISR() {
  if (IsOpen == 0) return;
  const ComPortEntry &port = ComPortTable[CurPort];
  const uint16_t base = port.PortBase;
  disable();
  outportb(static_cast<uint16_t>(base + kUartMCR), 0x00);
  outportb(static_cast<uint16_t>(base + kUartIER), 0x00);
  outportb(kPicMask, OldPicMask);
  setvect(port.ComVector, OldComVector);
  EmptyRxQueue();
  enable();
  IsOpen = 0;
}

void COMPORT::PutChar(int c) {
  if (IsOpen == 0) return;
  const uint16_t base = CurBase();
  while ((inportb(static_cast<uint16_t>(base + kUartLSR)) & 0x20) == 0) {
  }
  outportb(static_cast<uint16_t>(base + kUartData), static_cast<uint8_t>(c & 0xFF));
}

void COMPORT::PutStr(const char *s) {
  if (IsOpen == 0 || s == nullptr) return;
  for (; *s != '\0'; ++s) PutChar(static_cast<unsigned char>(*s));
}

int COMPORT::IQueue() {
  if (IsOpen == 0) return 0;
  return RxCount.load(relaxed);
}

int COMPORT::GetChar() {
  if (IsOpen == 0) return -1;
  int result = 0;
  disable();
  const uint16_t count = RxCount.load(relaxed);
  if (count != 0) {
    const uint16_t tail = RxTail.load(relaxed);
    result = RxQueue[tail];
    RxTail.store(NextPos(tail), relaxed);
    RxCount.store(static_cast<uint16_t>(count - 1), relaxed);
  }
  enable();
  return result;
}
