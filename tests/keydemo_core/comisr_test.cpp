// keydemo's serial link on the virtual PC: the exact register traffic of
// installation, removal, sending and the receive handler (on a recording
// device), and the receive ring behind a real 8250 model.
#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keydemo/comisr.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_line.h"
#include "pc/uart.h"

namespace {

// One port access: 'R' or 'W', offset from the device's base, value.
struct Access {
  char op;
  uint16_t offset;
  uint8_t value;
  bool operator==(const Access &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Access &a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%u:%02X", a.op, a.offset, a.value);
  return os << buf;
}

// Records every access.  Registers read back what was last written, except
// LSR (offset 5): `lsr_busy_reads` reads with THRE clear, then THRE set; and
// RBR (offset 0): the bytes of `rx`, one per read.
class Recorder : public pc::IoDevice {
 public:
  uint8_t read(uint16_t offset) override {
    std::lock_guard<std::mutex> lock(mu_);
    uint8_t v = regs_[offset & 7];
    if (offset == 5) v = lsr_busy_reads > 0 ? (--lsr_busy_reads, 0x00) : 0x60;
    if (offset == 0) v = next_rx_ < rx.size() ? rx[next_rx_++] : 0;
    trace_.push_back({'R', offset, v});
    return v;
  }
  void write(uint16_t offset, uint8_t value) override {
    std::lock_guard<std::mutex> lock(mu_);
    regs_[offset & 7] = value;
    trace_.push_back({'W', offset, value});
  }
  std::vector<Access> take() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Access> t;
    t.swap(trace_);
    return t;
  }

  int lsr_busy_reads = 0;
  std::vector<uint8_t> rx;

 private:
  std::mutex mu_;
  uint8_t regs_[8] = {};
  size_t next_rx_ = 0;
  std::vector<Access> trace_;
};

void old_handler() {}
void other_handler() {}

// Removes the link at the end of a test (declared after the machine and the
// devices, so it runs while they still exist).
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
  pc::TestMachine m;
  Recorder uart;
  m.map(c.base, c.base + 7, &uart);
  LinkGuard guard;

  const uint16_t other_base = c.base == 0x3F8 ? 0x2F8 : 0x3F8;
  const int other_vector = c.vector == 0x0C ? 0x0B : 0x0C;
  Recorder other;
  m.map(other_base, other_base + 7, &other);
  outportb(0x21, 0x9A);  // both serial lines masked, some others too
  setvect(c.vector, old_handler);
  setvect(other_vector, other_handler);

  COM_InstallSerialISR(c.com_sel, c.speed, c.data, 5, 7);

  const std::vector<Access> install = {
      {'W', 4, 0x00}, {'W', 1, 0x00},                              // MCR, IER off
      {'W', 3, 0x80},                                              // open the divisor latch
      {'W', 0, uint8_t(c.speed & 0xFF)}, {'W', 1, uint8_t(c.speed >> 8)},
      {'W', 3, c.data},                                            // frame, latch closed
      {'R', 4, 0x00}, {'W', 4, 0x0F},                              // DTR RTS OUT1 OUT2
      {'W', 1, 0x01},                                              // received data only
  };
  EXPECT_EQ(uart.take(), install);
  EXPECT_TRUE(other.take().empty());
  EXPECT_EQ(m.pic_mask(), uint8_t(0x9A & c.intmask));
  EXPECT_EQ(INT_MASK, 0x9A);
  EXPECT_EQ(getvect(c.vector), ISR_NewSerialISR);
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
  const std::vector<Access> removal = {{'W', 4, 0x00}, {'W', 1, 0x00}};
  EXPECT_EQ(uart.take(), removal);
  EXPECT_EQ(m.pic_mask(), 0x9A);
  EXPECT_EQ(getvect(c.vector), old_handler);
  EXPECT_EQ(getvect(other_vector), other_handler);
  EXPECT_EQ(COM_IsInstallISR(), 0);

  COM_RemoveSerialISR();  // not installed: nothing at all
  EXPECT_TRUE(uart.take().empty());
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
  Recorder com1, com2;
  m.map(0x3F8, 0x3FF, &com1);
  m.map(0x2F8, 0x2FF, &com2);
  LinkGuard guard;
  outportb(0x21, 0xB8);
  setvect(0x0C, old_handler);
  setvect(0x0B, other_handler);

  COM_InstallSerialISR(0, 0x000C, 0x03, 0, 0);
  EXPECT_EQ(m.pic_mask(), 0xA8);
  com1.take();
  COM_InstallSerialISR(1, 0x000C, 0x03, 0, 0);
  const std::vector<Access> quieted = {{'W', 4, 0x00}, {'W', 1, 0x00}};
  EXPECT_EQ(com1.take(), quieted);
  EXPECT_EQ(getvect(0x0C), old_handler);
  EXPECT_EQ(getvect(0x0B), ISR_NewSerialISR);
  EXPECT_EQ(m.pic_mask(), 0xB0);  // COM1's line masked again, COM2's open

  COM_RemoveSerialISR();
  EXPECT_EQ(m.pic_mask(), 0xB8);
  EXPECT_EQ(getvect(0x0B), other_handler);
}

TEST(SerialLink, PutCharWaitsForTheTransmitterThenWrites) {
  pc::TestMachine m;
  Recorder uart;
  m.map(0x3F8, 0x3FF, &uart);
  LinkGuard guard;
  COM_InstallSerialISR(0, 0x000C, 0x03, 0, 0);
  uart.take();

  uart.lsr_busy_reads = 3;
  COM_PutChar(0x5A);
  const std::vector<Access> put = {
      {'R', 5, 0x00}, {'R', 5, 0x00}, {'R', 5, 0x00}, {'R', 5, 0x60}, {'W', 0, 0x5A}};
  EXPECT_EQ(uart.take(), put);

  COM_Puts("");
  EXPECT_TRUE(uart.take().empty());
  COM_Puts("\x1b[/3");
  const std::vector<Access> puts = {{'R', 5, 0x60}, {'W', 0, 0x1B}, {'R', 5, 0x60}, {'W', 0, 0x5B},
                                    {'R', 5, 0x60}, {'W', 0, 0x2F}, {'R', 5, 0x60}, {'W', 0, 0x33}};
  EXPECT_EQ(uart.take(), puts);
}

TEST(SerialLink, HandlerTakesOneBytePerInterruptAndSendsEndOfInterrupt) {
  pc::TestMachine m;
  Recorder uart;
  uart.rx = {0x02, 0x10, 0x41};
  m.map(0x2F8, 0x2FF, &uart);
  LinkGuard guard;
  COM_InstallSerialISR(1, 0x000C, 0x03, 0, 0);
  uart.take();

  for (int i = 0; i < 3; ++i) {
    m.raise_irq(3);
    m.settle();
  }
  EXPECT_EQ(m.delivered(3), 3u);  // each one ended with EOI, or the next would wait
  EXPECT_EQ(m.pic_in_service(), 0);
  const std::vector<Access> handler = {{'R', 2, 0x00}, {'R', 0, 0x02}, {'R', 2, 0x00},
                                       {'R', 0, 0x10}, {'R', 2, 0x00}, {'R', 0, 0x41}};
  EXPECT_EQ(uart.take(), handler);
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
  void SetUp() override { COM_InstallSerialISR(0, 0x000C, 0x03, 0, 0); }
  void TearDown() override { COM_RemoveSerialISR(); }

  void receive(size_t n, size_t first) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < n; ++i) bytes.push_back(pattern(first + i));
    line.inject(bytes);
    m.settle();
  }
  static uint8_t pattern(size_t i) { return static_cast<uint8_t>(i % 251 + 1); }

  pc::TestMachine m;
  pc::TestLine line;
  pc::Uart com1{m, 0x3F8, 4, &line, false};
};

TEST_F(Ring, RegistersAfterInstallation) {
  EXPECT_EQ(inportb(0x3FB), 0x03);
  EXPECT_EQ(inportb(0x3F9), 0x01);
  EXPECT_EQ(inportb(0x3FC) & 0x0F, 0x0F);
  outportb(0x3FB, 0x83);
  EXPECT_EQ(inportb(0x3F8), 0x0C);
  EXPECT_EQ(inportb(0x3F9), 0x00);
  outportb(0x3FB, 0x03);
  const pc::LineSettings s = line.settings();
  EXPECT_EQ(s.rate, 9600u);
  EXPECT_EQ(s.data_bits, 8);
  EXPECT_EQ(s.parity, 'N');
  EXPECT_EQ(s.stop_bits, 1);
  EXPECT_TRUE(line.dtr());
  EXPECT_TRUE(line.rts());

  COM_RemoveSerialISR();
  EXPECT_EQ(inportb(0x3FC), 0x00);
  EXPECT_EQ(inportb(0x3F9), 0x00);
  EXPECT_FALSE(line.dtr());
  EXPECT_FALSE(line.rts());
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
  receive(5, 0);  // no longer hooked: nothing arrives in the ring
  EXPECT_EQ(COM_IQueue(), 3);
  EXPECT_EQ(COM_GetChar(), pattern(40));
}

TEST_F(Ring, SendsThroughTheUart) {
  COM_Puts("");
  EXPECT_TRUE(line.sent().empty());
  COM_Puts("\x1b[/1");
  COM_PutChar(0x00);
  EXPECT_EQ(line.sent(), (std::vector<uint8_t>{0x1B, 0x5B, 0x2F, 0x31, 0x00}));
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
      line.inject(bytes);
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
