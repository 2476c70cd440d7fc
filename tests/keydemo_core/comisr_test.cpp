// keydemo's serial link on the virtual PC: the exact register traffic of
// installation, removal, sending and the receive handler (on a scripted
// stand-in for the UART, through a bus trace), and the receive ring behind
// a real 8250 model.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "keydemo/comisr.h"
#include "pc/uart.h"
#include "tests/support/bus_trace.h"
#include "tests/support/test_machine.h"

namespace {

namespace bus = testsupport::bus;
using testsupport::BusTrace;
using testsupport::ComAddress;
using testsupport::kCom1;
using testsupport::kCom2;
using testsupport::ScriptedUart;
using Lines = std::vector<std::string>;

void old_handler() {}
void other_handler() {}

void name_handlers(BusTrace &trace) {
  trace.name(ISR_NewSerialISR, "ISR_NewSerialISR");
  trace.name(old_handler, "old");
  trace.name(other_handler, "other");
}

// Removes the link at the end of a test (declared after the machine, the
// devices and the trace, so it runs while they still exist).
struct LinkGuard {
  ~LinkGuard() { COM_RemoveSerialISR(); }
};

struct Positions {
  int16_t ri, rj, rc;
};
Positions positions() {
  disable();
  Positions p{Ri, Rj, COM_IQueue()};
  enable();
  return p;
}

struct InstallCase {
  int16_t com_sel;
  uint16_t base;
  int vector;
  uint8_t intmask;
  uint16_t speed;
  uint8_t data;
};

class Installation : public ::testing::TestWithParam<InstallCase> {};

TEST_P(Installation, ProgramsThePortInOrderAndRemovalRestores) {
  const InstallCase c = GetParam();
  const ComAddress &port = c.base == 0x2F8 ? kCom2 : kCom1;
  const ComAddress &other = c.base == 0x2F8 ? kCom1 : kCom2;
  const int other_vector = other.vector();
  pc::TestMachine m;
  ScriptedUart uart{m, port};
  ScriptedUart other_uart{m, other};
  outportb(0x21, 0x9A);  // both serial lines masked, some others too
  setvect(c.vector, old_handler);
  setvect(other_vector, other_handler);
  BusTrace trace{m};
  trace.tap(port, uart);
  trace.tap(other, other_uart);
  name_handlers(trace);
  LinkGuard guard;

  COM_InstallSerialISR(c.com_sel, c.speed, c.data, 5, 7);

  // Only the selected port is touched; its line opens and its vector is
  // hooked once the UART is programmed.
  // clang-format off
  const Lines install = {
      bus::out(port, "MCR", 0x00), bus::out(port, "IER", 0x00),    // MCR, IER off
      bus::out(port, "LCR", 0x80),                                 // open the divisor latch
      bus::out(port, "DLL", uint8_t(c.speed & 0xFF)), bus::out(port, "DLM", uint8_t(c.speed >> 8)),
      bus::out(port, "LCR", c.data),                               // frame, latch closed
      bus::in(port, "MCR", 0x00), bus::out(port, "MCR", 0x0F),     // DTR RTS OUT1 OUT2
      bus::out(port, "IER", 0x01),                                 // received data only
      bus::imr(uint8_t(0x9A & c.intmask)), bus::vector(c.vector, "ISR_NewSerialISR"),
  };
  // clang-format on
  EXPECT_EQ(trace.take(), install);
  EXPECT_EQ(m.pic_mask(), uint8_t(0x9A & c.intmask));
  EXPECT_EQ(INT_MASK, 0x9A);
  EXPECT_TRUE(trace.receiving(port, ISR_NewSerialISR));
  EXPECT_EQ(getvect(other_vector), other_handler);
  EXPECT_EQ(COM_IsInstallISR(), 1);
  EXPECT_EQ(COM_PORT_SEL, c.base == 0x2F8 ? 1 : 0);
  const SERIAL_COM &rec = S_COM[COM_PORT_SEL];
  EXPECT_EQ(rec.COM_PORT, c.base);
  EXPECT_EQ(rec.COM_INT, c.vector);
  EXPECT_EQ(rec.COM_INTMASK, c.intmask);
  EXPECT_EQ(rec.SPEED, c.speed);
  EXPECT_EQ(rec.DATA, c.data);
  EXPECT_EQ(rec.PAIRTY, 5);
  EXPECT_EQ(rec.STOPBIT, 7);

  outportb(0x21, 0x00);  // someone else's change while installed is undone too
  COM_RemoveSerialISR();
  const Lines removal = {bus::imr(0x00), bus::out(port, "MCR", 0x00), bus::out(port, "IER", 0x00), bus::imr(0x9A),
                         bus::vector(c.vector, "old")};
  EXPECT_EQ(trace.take(), removal);
  EXPECT_EQ(m.pic_mask(), 0x9A);
  EXPECT_TRUE(trace.restored(port));
  EXPECT_EQ(getvect(other_vector), other_handler);
  EXPECT_EQ(COM_IsInstallISR(), 0);

  COM_RemoveSerialISR();  // not installed: nothing at all
  EXPECT_TRUE(trace.take().empty());
  EXPECT_EQ(getvect(c.vector), old_handler);
}

INSTANTIATE_TEST_SUITE_P(ComSel, Installation,
                         ::testing::Values(InstallCase{1, 0x2F8, 0x0B, 0xF7, 0x000C, 0x03},
                                           InstallCase{0, 0x3F8, 0x0C, 0xEF, 0x000C, 0x03},
                                           InstallCase{2, 0x3F8, 0x0C, 0xEF, 0x0180, 0x1B},
                                           InstallCase{-1, 0x3F8, 0x0C, 0xEF, 0x0060, 0x02},
                                           InstallCase{1, 0x2F8, 0x0B, 0xF7, 0x0417, 0x3F}));

TEST(SerialLink, InstallingAgainMovesTheLinkAndRemovalRestoresTheFirstState) {
  pc::TestMachine m;
  ScriptedUart com1{m, kCom1};
  ScriptedUart com2{m, kCom2};
  outportb(0x21, 0xB8);
  setvect(0x0C, old_handler);
  setvect(0x0B, other_handler);
  BusTrace trace{m};
  trace.tap(kCom1, com1);
  trace.tap(kCom2, com2);
  name_handlers(trace);
  LinkGuard guard;

  COM_InstallSerialISR(0, 0x000C, 0x03, 0, 0);
  EXPECT_EQ(m.pic_mask(), 0xA8);
  trace.take();
  COM_InstallSerialISR(1, 0x000C, 0x03, 0, 0);
  // COM1 is quiet and given back before COM2 is programmed.
  // clang-format off
  const Lines moved = {
      bus::out(kCom1, "MCR", 0x00), bus::out(kCom1, "IER", 0x00),
      bus::imr(0xB8),               bus::vector(0x0C, "old"),
      bus::out(kCom2, "MCR", 0x00), bus::out(kCom2, "IER", 0x00),
      bus::out(kCom2, "LCR", 0x80), bus::out(kCom2, "DLL", 0x0C),
      bus::out(kCom2, "DLM", 0x00), bus::out(kCom2, "LCR", 0x03),
      bus::in(kCom2, "MCR", 0x00),  bus::out(kCom2, "MCR", 0x0F),
      bus::out(kCom2, "IER", 0x01), bus::imr(0xB0),
      bus::vector(0x0B, "ISR_NewSerialISR"),
  };
  // clang-format on
  EXPECT_EQ(trace.take(), moved);
  EXPECT_TRUE(trace.restored(kCom1));
  EXPECT_TRUE(trace.receiving(kCom2, ISR_NewSerialISR));
  EXPECT_EQ(m.pic_mask(), 0xB0);  // COM1's line masked again, COM2's open

  COM_RemoveSerialISR();
  EXPECT_EQ(m.pic_mask(), 0xB8);
  EXPECT_TRUE(trace.restored(kCom2));
}

TEST(SerialLink, PutCharWaitsForTheTransmitterThenWrites) {
  pc::TestMachine m;
  ScriptedUart uart{m, kCom1};
  BusTrace trace{m};
  trace.tap(kCom1, uart);
  LinkGuard guard;
  COM_InstallSerialISR(0, 0x000C, 0x03, 0, 0);
  trace.take();

  uart.set_busy_reads(3);
  COM_PutChar(0x5A);
  const Lines put = {bus::in(kCom1, "LSR", 0x00), bus::in(kCom1, "LSR", 0x00), bus::in(kCom1, "LSR", 0x00),
                     bus::in(kCom1, "LSR", 0x60), bus::out(kCom1, "THR", 0x5A)};
  EXPECT_EQ(trace.take(), put);

  COM_Puts("");
  EXPECT_TRUE(trace.take().empty());
  COM_Puts("\x1b[/3");
  // clang-format off
  const Lines puts = {bus::in(kCom1, "LSR", 0x60), bus::out(kCom1, "THR", 0x1B),
                      bus::in(kCom1, "LSR", 0x60), bus::out(kCom1, "THR", 0x5B),
                      bus::in(kCom1, "LSR", 0x60), bus::out(kCom1, "THR", 0x2F),
                      bus::in(kCom1, "LSR", 0x60), bus::out(kCom1, "THR", 0x33)};
  // clang-format on
  EXPECT_EQ(trace.take(), puts);
}

TEST(SerialLink, HandlerTakesOneBytePerInterruptAndSendsEndOfInterrupt) {
  pc::TestMachine m;
  ScriptedUart uart{m, kCom2};
  BusTrace trace{m};
  trace.tap(kCom2, uart);
  LinkGuard guard;
  COM_InstallSerialISR(1, 0x000C, 0x03, 0, 0);
  trace.take();

  EXPECT_EQ(uart.receive({0x02, 0x10, 0x41}), 3u);
  EXPECT_EQ(m.delivered(3), 3u);  // each one ended with EOI, or the next would wait
  EXPECT_EQ(m.pic_in_service(), 0);
  const Lines handler = {bus::irq(3), bus::in(kCom2, "IIR", 0x00), bus::in(kCom2, "RBR", 0x02),
                         bus::irq(3), bus::in(kCom2, "IIR", 0x00), bus::in(kCom2, "RBR", 0x10),
                         bus::irq(3), bus::in(kCom2, "IIR", 0x00), bus::in(kCom2, "RBR", 0x41)};
  EXPECT_EQ(trace.take(), handler);
  EXPECT_EQ(COM_IQueue(), 3);
  EXPECT_EQ(COM_GetChar(), 0x02);
  EXPECT_EQ(COM_GetChar(), 0x10);
  EXPECT_EQ(COM_GetChar(), 0x41);
  EXPECT_EQ(COM_GetChar(), 0);
  EXPECT_EQ(COM_IQueue(), 0);
}

// Behind the 8250 model with a test line.
class Ring : public ::testing::Test {
 protected:
  // The trace watches the vector from before installation, so restored()
  // compares with the machine as it was then.
  Ring() { trace.watch(kCom1.vector()); }
  void SetUp() override { COM_InstallSerialISR(0, 0x000C, 0x03, 0, 0); }
  void TearDown() override { COM_RemoveSerialISR(); }

  // Interrupts the bytes raised (one each while the handler is hooked).
  uint64_t receive(size_t n, size_t first) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < n; ++i) bytes.push_back(pattern(first + i));
    return com1.receive(bytes);
  }
  static uint8_t pattern(size_t i) { return static_cast<uint8_t>(i % 251 + 1); }

  pc::TestMachine m;
  testsupport::LineUart com1{m, kCom1};
  BusTrace trace{m};
};

TEST_F(Ring, RegistersAfterInstallation) {
  trace.tap(com1);
  trace.name(ISR_NewSerialISR, "ISR_NewSerialISR");
  testsupport::PortState r = trace.state(kCom1);
  EXPECT_EQ(r.lcr, 0x03);
  EXPECT_EQ(r.ier, 0x01);
  EXPECT_EQ(r.mcr & 0x0F, 0x0F);
  EXPECT_EQ(r.divisor, 0x000C);
  EXPECT_TRUE(trace.receiving(kCom1, ISR_NewSerialISR));
  const pc::LineSettings s = com1.line.settings();
  EXPECT_EQ(s.rate, 9600u);
  EXPECT_EQ(s.data_bits, 8);
  EXPECT_EQ(s.parity, 'N');
  EXPECT_EQ(s.stop_bits, 1);
  EXPECT_TRUE(com1.line.dtr());
  EXPECT_TRUE(com1.line.rts());

  COM_RemoveSerialISR();
  r = trace.state(kCom1);
  EXPECT_EQ(r.mcr, 0x00);
  EXPECT_EQ(r.ier, 0x00);
  EXPECT_TRUE(trace.restored(kCom1));
  EXPECT_FALSE(com1.line.dtr());
  EXPECT_FALSE(com1.line.rts());
}

TEST_F(Ring, EmptyRingGivesZeroAndStaysEmpty) {
  EXPECT_EQ(COM_GetChar(), 0);
  const Positions p = positions();
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.ri, 0);
  EXPECT_EQ(p.rj, 0);
}

TEST_F(Ring, ThousandTwentyFourBytesInAndOutInOrder) {
  receive(1024, 0);
  Positions p = positions();
  EXPECT_EQ(p.rc, 1024);
  EXPECT_EQ(p.ri, 0);  // wrapped once
  EXPECT_EQ(p.rj, 0);
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(COM_GetChar(), pattern(i)) << i;
  p = positions();
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.ri, 0);
  EXPECT_EQ(p.rj, 0);
  EXPECT_EQ(COM_GetChar(), 0);
}

TEST_F(Ring, PositionsWrapAcrossTheEnd) {
  receive(1000, 0);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(COM_GetChar(), pattern(i));
  receive(100, 1000);  // 24 bytes to the end, 76 from the start
  Positions p = positions();
  EXPECT_EQ(p.rc, 100);
  EXPECT_EQ(p.ri, 76);
  EXPECT_EQ(p.rj, 1000);
  for (size_t i = 1000; i < 1100; ++i) ASSERT_EQ(COM_GetChar(), pattern(i)) << i;
  EXPECT_EQ(positions().rj, 76);
}

TEST_F(Ring, ByteThatFindsTheRingFullIsDropped) {
  receive(1025, 0);
  Positions p = positions();
  EXPECT_EQ(p.rc, 1024);
  EXPECT_EQ(p.ri, p.rj);
  receive(10, 5000);
  EXPECT_EQ(positions().rc, 1024);
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(COM_GetChar(), pattern(i)) << i;
  EXPECT_EQ(COM_GetChar(), 0);
  receive(1, 7);  // the ring works on after the drop
  EXPECT_EQ(COM_GetChar(), pattern(7));
}

TEST_F(Ring, ClearEmptiesTheRingAndRemovalKeepsIt) {
  receive(30, 0);
  for (int i = 0; i < 10; ++i) COM_GetChar();
  COM_ReceBufClear();
  Positions p = positions();
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.ri, 0);
  EXPECT_EQ(p.rj, 0);
  disable();
  for (uint8_t b : ReceBuf) ASSERT_EQ(b, 0);
  enable();

  receive(3, 40);
  COM_RemoveSerialISR();
  EXPECT_EQ(COM_IQueue(), 3);
  EXPECT_EQ(receive(5, 0), 0u);  // no longer hooked: nothing arrives in the ring
  EXPECT_EQ(COM_IQueue(), 3);
  EXPECT_EQ(COM_GetChar(), pattern(40));
}

TEST_F(Ring, SendsThroughTheUart) {
  COM_Puts("");
  EXPECT_TRUE(com1.line.sent().empty());
  COM_Puts("\x1b[/1");
  COM_PutChar(0x00);
  EXPECT_EQ(com1.line.sent(), (std::vector<uint8_t>{0x1B, 0x5B, 0x2F, 0x31, 0x00}));
}

TEST_F(Ring, MainFlowTakesBytesWhileTheHandlerStoresThem) {
  // Bytes arrive in bursts from another thread while the main flow drains
  // the ring; at most two bursts are ever outstanding, so nothing is dropped
  // and every byte must come out once, in order.
  constexpr size_t kBurst = 500;
  constexpr size_t kBursts = 40;
  std::atomic<size_t> taken{0};
  std::thread peer([&] {
    for (size_t k = 0; k < kBursts; ++k) {
      while (k >= 1 && taken.load() < (k - 1) * kBurst) std::this_thread::yield();
      std::vector<uint8_t> bytes;
      for (size_t i = 0; i < kBurst; ++i) bytes.push_back(pattern(k * kBurst + i));
      com1.line.inject(bytes);
    }
  });
  size_t n = 0;
  while (n < kBurst * kBursts) {
    if (COM_IQueue() == 0) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_LE(COM_IQueue(), COM_RECEBUF_SIZE);
    const int16_t b = COM_GetChar();
    if (b != pattern(n)) {
      peer.join();
      FAIL() << "byte " << n << " is " << b;
    }
    taken.store(++n);
  }
  peer.join();
  m.settle();
  EXPECT_EQ(COM_IQueue(), 0);
}

}  // namespace
