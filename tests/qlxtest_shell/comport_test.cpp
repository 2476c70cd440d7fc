// The serial port driver against the virtual PC's 8250 UARTs and 8259: the
// register sequences of opening and closing as a recorded bus trace, the
// mask byte and vectors given back, the receive queue, closed-port results
// and the hardware tables as the UART decodes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"
#include "tests/support/test_line.h"
#include "pc/uart.h"
#include "qlxtest/comport.h"
#include "qlxtest/comtables.h"

namespace {

void OldCom1Handler() {}
void OldCom2Handler() {}

// Sits between the bus and a UART and writes down every register access,
// with the 8259 mask and whether the port's vector is hooked at that moment.
class TraceBus : public pc::IoDevice {
 public:
  TraceBus(pc::Machine &m, pc::Uart &uart, uint16_t base, int vector)
      : m_(m), uart_(uart), vector_(vector) {
    m_.unmap(&uart_);
    m_.map(base, static_cast<uint16_t>(base + 7), this);
  }
  ~TraceBus() override { m_.unmap(this); }

  uint8_t read(uint16_t offset) override {
    const uint8_t v = uart_.read(offset);
    note('R', offset, v);
    return v;
  }
  void write(uint16_t offset, uint8_t value) override {
    note('W', offset, value);
    uart_.write(offset, value);
  }

  // Register accesses other than the handler's RBR reads, as
  // "W4=00 mask=DB hooked" lines.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    out.swap(trace_);
    return out;
  }

 private:
  void note(char dir, uint16_t offset, uint8_t value) {
    const bool hooked = pc::getvect(vector_) == ComReceiveISR;
    if (dir == 'R' && offset == 0 && hooked) return;  // the receive handler
    char line[48];
    std::snprintf(line, sizeof line, "%c%u=%02X mask=%02X %s", dir, offset, value, m_.pic_mask(),
                  hooked ? "hooked" : "old");
    std::lock_guard<std::mutex> lock(mu_);
    trace_.push_back(line);
  }

  pc::Machine &m_;
  pc::Uart &uart_;
  const int vector_;
  std::mutex mu_;
  std::vector<std::string> trace_;
};

class ComPortTest : public ::testing::Test {
 protected:
  ComPortTest() {
    pc::setvect(0x0C, OldCom1Handler);
    pc::setvect(0x0B, OldCom2Handler);
    pc::outportb(0x21, kMask);
  }
  ~ComPortTest() override { port.Close(); }

  // Bytes arriving on COM1, each taken by the receive interrupt.
  void receive(pc::TestLine &line, const std::vector<uint8_t> &bytes) {
    line.inject(bytes);
    machine.settle();
  }

  static constexpr uint8_t kMask = 0xDB;  // both serial lines masked, others mixed

  pc::TestMachine machine;
  pc::TestLine line1, line2;
  pc::Uart com1{machine, 0x3F8, 4, &line1, false};
  pc::Uart com2{machine, 0x2F8, 3, &line2, false};
  COMPORT port;
};

TEST_F(ComPortTest, OpeningAndClosingCom1FollowTheRegisterSequence) {
  TraceBus bus(machine, com1, 0x3F8, 0x0C);
  port.Open();
  EXPECT_EQ(port.IsOpen, 1);
  EXPECT_EQ(bus.take(), (std::vector<std::string>{
                            "W4=00 mask=DB old",  // modem control off
                            "W1=00 mask=DB old",  // no interrupts
                            "W3=80 mask=DB old",  // divisor latch
                            "W0=0C mask=DB old",  // 9600 baud
                            "W1=00 mask=DB old",
                            "W3=03 mask=DB old",  // 8 data bits, no parity, 1 stop bit
                            "R4=00 mask=DB old",
                            "W4=0F mask=DB old",  // DTR, RTS, OUT1, OUT2
                            "W1=01 mask=DB old",  // received data available only
                        }));
  EXPECT_EQ(machine.pic_mask(), kMask & 0xEF);
  EXPECT_EQ(pc::getvect(0x0C), ComReceiveISR);
  EXPECT_EQ(pc::getvect(0x0B), OldCom2Handler);
  EXPECT_TRUE(line1.dtr());
  EXPECT_TRUE(line1.rts());

  port.Close();
  EXPECT_EQ(port.IsOpen, 0);
  EXPECT_EQ(bus.take(), (std::vector<std::string>{
                            "W4=00 mask=CB hooked",
                            "W1=00 mask=CB hooked",
                        }));
  EXPECT_EQ(machine.pic_mask(), kMask);
  EXPECT_EQ(pc::getvect(0x0C), OldCom1Handler);
  EXPECT_FALSE(line1.dtr());
  EXPECT_FALSE(line1.rts());
}

TEST_F(ComPortTest, ReopenOnAnotherPortQuietsTheFirstAndProgramsTheSecond) {
  TraceBus bus1(machine, com1, 0x3F8, 0x0C);
  TraceBus bus2(machine, com2, 0x2F8, 0x0B);
  port.Open();
  bus1.take();
  receive(line1, {'a', 'b', 'c'});
  ASSERT_EQ(port.IQueue(), 3);

  port.PortIndex = 1;      // COM2
  port.BaudIndex = 1;      // 4800
  port.DataBitsIndex = 1;  // 7 data bits
  port.ParityIndex = 2;    // even
  port.Reopen();

  EXPECT_EQ(bus1.take(), (std::vector<std::string>{
                             "W4=00 mask=CB hooked",
                             "W1=00 mask=CB hooked",
                         }));
  EXPECT_EQ(bus2.take(), (std::vector<std::string>{
                             "W4=00 mask=DB old",
                             "W1=00 mask=DB old",
                             "W3=80 mask=DB old",
                             "W0=18 mask=DB old",
                             "W1=00 mask=DB old",
                             "W3=1A mask=DB old",
                             "R4=00 mask=DB old",
                             "W4=0F mask=DB old",
                             "W1=01 mask=DB old",
                         }));
  EXPECT_EQ(pc::getvect(0x0C), OldCom1Handler);
  EXPECT_EQ(pc::getvect(0x0B), ComReceiveISR);
  EXPECT_EQ(machine.pic_mask(), kMask & 0xF7);
  EXPECT_EQ(port.IQueue(), 0) << "bytes waiting before the reopen are gone";
  EXPECT_EQ(line2.settings(), (pc::LineSettings{4800, 24, 7, 'E', 1}));

  receive(line2, {0x42});
  EXPECT_EQ(port.GetChar(), 0x42);

  port.Close();
  EXPECT_EQ(bus2.take(), (std::vector<std::string>{
                             "W4=00 mask=D3 hooked",
                             "W1=00 mask=D3 hooked",
                         }));
  EXPECT_EQ(machine.pic_mask(), kMask);
  EXPECT_EQ(pc::getvect(0x0B), OldCom2Handler);
}

TEST_F(ComPortTest, ClosingWritesBackTheMaskByteReadAtTheFirstOpening) {
  TraceBus bus(machine, com1, 0x3F8, 0x0C);
  port.Open();
  pc::outportb(0x21, 0x00);  // another program's lines change meanwhile
  bus.take();
  port.Open();               // already open: nothing happens
  port.Install_COMISR();
  EXPECT_TRUE(bus.take().empty());
  EXPECT_EQ(OldPicMask, kMask);
  port.Close();
  EXPECT_EQ(machine.pic_mask(), kMask);
  bus.take();
  port.Close();              // closed: nothing happens
  port.Remove_COMISR();
  EXPECT_TRUE(bus.take().empty());
  EXPECT_EQ(pc::getvect(0x0C), OldCom1Handler);
}

TEST_F(ComPortTest, ReopenOpensAClosedPort) {
  port.Reopen();
  EXPECT_EQ(port.IsOpen, 1);
  EXPECT_EQ(pc::getvect(0x0C), ComReceiveISR);
}

TEST_F(ComPortTest, AClosedPortGivesNothingAndSendsNothing) {
  EXPECT_EQ(port.IQueue(), 0);
  EXPECT_EQ(port.GetChar(), -1);
  port.PutChar('x');
  port.PutStr("hello");
  EXPECT_TRUE(line1.sent().empty());

  port.Open();
  receive(line1, {1, 2});
  port.Close();
  EXPECT_EQ(port.IQueue(), 0);
  EXPECT_EQ(port.GetChar(), -1);
  port.PutChar('y');
  EXPECT_TRUE(line1.sent().empty());
}

TEST_F(ComPortTest, SendsTheLowByteOfEachCharacter) {
  port.Open();
  port.PutChar(0x1C0D);
  port.PutStr("");
  port.PutStr("AB\xff");
  EXPECT_EQ(line1.sent(), (std::vector<uint8_t>{0x0D, 'A', 'B', 0xFF}));
  EXPECT_TRUE(line2.sent().empty());
}

TEST_F(ComPortTest, AReceivedNulByteIsCountedAndTaken) {
  port.Open();
  receive(line1, {0x00});
  EXPECT_EQ(port.IQueue(), 1);
  EXPECT_EQ(port.GetChar(), 0);
  EXPECT_EQ(port.IQueue(), 0);
  EXPECT_EQ(port.GetChar(), 0) << "an empty queue also gives 0";
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

TEST_F(ComPortTest, A1024ByteBurstComesOutInOrder) {
  port.Open();
  const std::vector<uint8_t> bytes = Pattern(1024);
  receive(line1, bytes);
  ASSERT_EQ(port.IQueue(), 1024);
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(port.GetChar(), bytes[i]) << "byte " << i;
  EXPECT_EQ(port.IQueue(), 0);

  // The ring wraps: a second burst after the first comes out in order too.
  const std::vector<uint8_t> more = Pattern(700);
  receive(line1, more);
  for (size_t i = 0; i < more.size(); ++i) ASSERT_EQ(port.GetChar(), more[i]) << "byte " << i;
}

TEST_F(ComPortTest, BytesArrivingAtAFullQueueAreDropped) {
  port.Open();
  const std::vector<uint8_t> bytes = Pattern(1100);
  receive(line1, bytes);
  EXPECT_EQ(port.IQueue(), 1024);
  EXPECT_EQ(RxCount.load(), 1024);
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(port.GetChar(), bytes[i]) << "byte " << i;
  EXPECT_EQ(port.IQueue(), 0);

  receive(line1, {0x5A});
  EXPECT_EQ(port.IQueue(), 1);
  EXPECT_EQ(port.GetChar(), 0x5A);
  EXPECT_EQ(machine.pic_in_service(), 0) << "every interrupt was acknowledged";
}

// The hardware tables as the UART decodes what the driver programs.
TEST_F(ComPortTest, SettingsIndexesProgramTheLineTheTablesSay) {
  const uint32_t rates[kBaudCount] = {9600, 4800, 2400, 1200, 600, 300, 150, 110};
  for (int b = 0; b < kBaudCount; ++b) {
    const double exact = 1843200.0 / (16.0 * rates[b]);
    EXPECT_EQ(BaudDivisor[b], static_cast<uint16_t>(exact + 0.5)) << "rate " << rates[b];
  }
  struct Case {
    int baud, data, parity, stop;
    pc::LineSettings line;
  };
  const Case cases[] = {
      {0, 0, 0, 0, {9600, 12, 8, 'N', 1}},  {1, 1, 1, 0, {4800, 24, 7, 'O', 1}},
      {2, 2, 2, 1, {2400, 48, 6, 'E', 2}},  {3, 3, 3, 0, {1200, 96, 5, 'M', 1}},
      {4, 0, 4, 1, {600, 192, 8, 'S', 2}},  {5, 1, 0, 1, {300, 384, 7, 'N', 2}},
      {6, 2, 1, 0, {150, 768, 6, 'O', 1}},  {7, 3, 2, 1, {110, 1047, 5, 'E', 2}},
      // outside the tables: the first entry of each
      {8, 4, 5, 2, {9600, 12, 8, 'N', 1}},  {-1, -1, -1, -1, {9600, 12, 8, 'N', 1}},
  };
  for (const Case &c : cases) {
    port.Open(0, c.baud, c.data, c.parity, c.stop);
    EXPECT_EQ(line1.settings(), c.line) << c.baud << " " << c.data << " " << c.parity << " " << c.stop;
    EXPECT_EQ(com1.settings(), c.line);
    port.Close();
  }
}

TEST_F(ComPortTest, APortIndexOutsideTheTableOpensCom1) {
  port.Open(7, 0, 0, 0, 0);
  EXPECT_EQ(CurPort, 0);
  EXPECT_EQ(pc::getvect(0x0C), ComReceiveISR);
  EXPECT_EQ(pc::getvect(0x0B), OldCom2Handler);
  port.Close();
  port.Open(-1, 0, 0, 0, 0);
  EXPECT_EQ(CurPort, 0);
}

// No UART at COM2's address: the bus reads 0xFF there, so opening completes,
// the transmitter looks empty and nothing ever arrives.
TEST(ComPortWithoutUart, OpensAndSendsWithoutWaiting) {
  pc::TestMachine machine;
  COMPORT port;
  port.Open(1, 0, 0, 0, 0);
  EXPECT_EQ(port.IsOpen, 1);
  port.PutChar('x');
  port.PutStr("more");
  EXPECT_EQ(port.IQueue(), 0);
  EXPECT_EQ(port.GetChar(), 0);
  port.Close();
  EXPECT_EQ(port.IsOpen, 0);
}

TEST(ComPortTables, PortTable) {
  EXPECT_EQ(ComPortTable[0].PortBase, 0x3F8);
  EXPECT_EQ(ComPortTable[0].ComVector, 0x0C);  // IRQ 4
  EXPECT_EQ(ComPortTable[0].PicEnableMask, 0xEF);
  EXPECT_EQ(ComPortTable[1].PortBase, 0x2F8);
  EXPECT_EQ(ComPortTable[1].ComVector, 0x0B);  // IRQ 3
  EXPECT_EQ(ComPortTable[1].PicEnableMask, 0xF7);
}

TEST(ComPortConstruction, StartsClosedAtTheFirstChoices) {
  const COMPORT port;
  EXPECT_EQ(port.PortIndex, 0);
  EXPECT_EQ(port.BaudIndex, 0);
  EXPECT_EQ(port.DataBitsIndex, 0);
  EXPECT_EQ(port.ParityIndex, 0);
  EXPECT_EQ(port.StopBitsIndex, 0);
  EXPECT_EQ(port.IsOpen, 0);
}

}  // namespace
