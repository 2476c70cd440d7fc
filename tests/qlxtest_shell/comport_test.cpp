// The serial port driver against the virtual PC's 8250 UARTs and 8259: the
// register sequences of opening and closing as a recorded bus trace, the
// mask byte and vectors given back, the receive queue, closed-port results
// and the hardware tables as the UART decodes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/uart.h"
#include "qlxtest/comport.h"
#include "qlxtest/comtables.h"
#include "tests/support/bus_trace.h"
#include "tests/support/test_machine.h"

namespace {

namespace bus = testsupport::bus;
using testsupport::kCom1;
using testsupport::kCom2;
using Lines = std::vector<std::string>;

// Neither handler does anything; each only supplies a recognisable address as the old contents of
// a vector, so a test can tell which one Close has put back.
void OldCom1Handler() {}
void OldCom2Handler() {}

// Each test starts from a known PIC mask and known vectors, and the driver has to return both. The
// constructor body runs after all the members exist, so its writes go to a machine that is already
// running.
class ComPortTest : public ::testing::Test {
 protected:
  ComPortTest() {
    pc::setvect(0x0C, OldCom1Handler);
    pc::setvect(0x0B, OldCom2Handler);
    pc::outportb(0x21, kMask);
    // Comes after the vectors and the mask are set, so the first list a test takes starts with the
    // driver's own writes and holds no line for this setup.
    trace.rebase();
    // These names are what the vector lines of the trace show, such as "old COM1", in place of raw
    // addresses.
    trace.name(ComReceiveISR, "ComReceiveISR");
    trace.name(OldCom1Handler, "old COM1");
    trace.name(OldCom2Handler, "old COM2");
  }
  // Runs before any member is destroyed, so a test that stops at a failed ASSERT still closes its
  // port while the machine exists. After a test that closed the port itself, this does nothing.
  ~ComPortTest() override { port.Close(); }

  // 0xDB is 1101 1011: bit 4 (COM1) and bit 3 (COM2) are set, bits 5 and 2 are clear. Opening COM1
  // must give 0xDB & 0xEF = 0xCB and opening COM2 0xDB & 0xF7 = 0xD3, so a change to any other
  // line would show.
  static constexpr uint8_t kMask = 0xDB;  // both serial lines masked, others mixed

  // Must stay the first member: the UARTs and the trace are built on it, and members are destroyed
  // in reverse order, so it outlives them.
  pc::TestMachine machine;
  testsupport::LineUart com1{machine, kCom1};
  testsupport::LineUart com2{machine, kCom2};
  testsupport::BusTrace trace{machine};
  COMPORT port;
};

// The order matters to the UART. The divisor bytes share their addresses with the data register
// and IER, so LCR bit 7 has to be set before DLL and DLM are written and cleared again, here by
// 0x03, before IER gets 0x01. The divisor for 9600 baud is 1843200 / (16 * 9600) = 12, or 0x0C.
TEST_F(ComPortTest, OpeningAndClosingCom1FollowTheRegisterSequence) {
  trace.tap(com1);
  port.Open();
  EXPECT_EQ(port.IsOpen, 1);
  // The mask and the vector change only once the UART is programmed.
  EXPECT_EQ(trace.take(), (Lines{
                              bus::out(kCom1, "MCR", 0x00),  // modem control off
                              bus::out(kCom1, "IER", 0x00),  // no interrupts
                              bus::out(kCom1, "LCR", 0x80),  // divisor latch
                              bus::out(kCom1, "DLL", 0x0C),  // 9600 baud
                              bus::out(kCom1, "DLM", 0x00),
                              bus::out(kCom1, "LCR", 0x03),  // 8 data bits, no parity, 1 stop bit
                              bus::in(kCom1, "MCR", 0x00),
                              bus::out(kCom1, "MCR", 0x0F),  // DTR, RTS, OUT1, OUT2
                              bus::out(kCom1, "IER", 0x01),  // received data available only
                              bus::imr(kMask & 0xEF),
                              bus::vector(0x0C, "ComReceiveISR"),
                          }));
  // The end state of the sequence above, in the order IER, LCR, MCR, divisor, PIC mask and vector.
  EXPECT_EQ(trace.state(kCom1), (testsupport::PortState{0x01, 0x03, 0x0F, 0x000C, kMask & 0xEF, "ComReceiveISR"}));
  EXPECT_EQ(pc::getvect(0x0B), OldCom2Handler);
  EXPECT_TRUE(com1.line.dtr());
  EXPECT_TRUE(com1.line.rts());

  port.Close();
  EXPECT_EQ(port.IsOpen, 0);
  // The UART is quiet before the line is masked and the vector given back.
  EXPECT_EQ(trace.take(), (Lines{
                              bus::out(kCom1, "MCR", 0x00),
                              bus::out(kCom1, "IER", 0x00),
                              bus::imr(kMask),
                              bus::vector(0x0C, "old COM1"),
                          }));
  EXPECT_TRUE(trace.restored(kCom1));
  EXPECT_FALSE(com1.line.dtr());
  EXPECT_FALSE(com1.line.rts());
}

// Reopen has to close the port that was opened, not the one PortIndex names by then: the index
// already says COM2 while COM1 still needs its mask and vector back.
TEST_F(ComPortTest, ReopenOnAnotherPortQuietsTheFirstAndProgramsTheSecond) {
  trace.tap(com1);
  trace.tap(com2);
  port.Open();
  ASSERT_EQ(com1.receive({'a', 'b', 'c'}), 3u);
  ASSERT_EQ(port.IQueue(), 3);
  // Drops the lines of the opening and of the three received bytes, so the next list starts with
  // Reopen.
  trace.take();

  port.PortIndex = 1;      // COM2
  port.BaudIndex = 1;      // 4800
  port.DataBitsIndex = 1;  // 7 data bits
  port.ParityIndex = 2;    // even
  // The new indexes give divisor 1843200 / (16 * 4800) = 24, or 0x18, and LCR 0x1A, which is 0001
  // 1010: 7 data bits in the low two bits, 1 stop bit, parity on and even.
  port.Reopen();

  // COM1 is quiet and given back before COM2 is touched, and COM2's line
  // opens only once its UART is programmed.
  EXPECT_EQ(trace.take(), (Lines{
                              bus::out(kCom1, "MCR", 0x00),
                              bus::out(kCom1, "IER", 0x00),
                              bus::imr(kMask),
                              bus::vector(0x0C, "old COM1"),
                              bus::out(kCom2, "MCR", 0x00),
                              bus::out(kCom2, "IER", 0x00),
                              bus::out(kCom2, "LCR", 0x80),
                              bus::out(kCom2, "DLL", 0x18),
                              bus::out(kCom2, "DLM", 0x00),
                              bus::out(kCom2, "LCR", 0x1A),
                              bus::in(kCom2, "MCR", 0x00),
                              bus::out(kCom2, "MCR", 0x0F),
                              bus::out(kCom2, "IER", 0x01),
                              bus::imr(kMask & 0xF7),
                              bus::vector(0x0B, "ComReceiveISR"),
                          }));
  EXPECT_TRUE(trace.restored(kCom1));
  EXPECT_TRUE(trace.receiving(kCom2, ComReceiveISR));
  // 0xD3: COM1's bit is masked again and only COM2's is clear.
  EXPECT_EQ(machine.pic_mask(), kMask & 0xF7);
  EXPECT_EQ(port.IQueue(), 0) << "bytes waiting before the reopen are gone";
  EXPECT_EQ(com2.line.settings(), (pc::LineSettings{4800, 24, 7, 'E', 1}));

  com2.receive({0x42});
  EXPECT_EQ(port.GetChar(), 0x42);

  port.Close();
  // GetChar leaves no line here. The interrupt had already read the byte from RBR, and GetChar
  // took it from the queue.
  EXPECT_EQ(trace.take(), (Lines{
                              bus::irq(3),
                              bus::in(kCom2, "RBR", 0x42),
                              bus::out(kCom2, "MCR", 0x00),
                              bus::out(kCom2, "IER", 0x00),
                              bus::imr(kMask),
                              bus::vector(0x0B, "old COM2"),
                          }));
  EXPECT_EQ(machine.pic_mask(), kMask);
  EXPECT_TRUE(trace.restored(kCom2));
}

// The mask is saved once, by the opening that really happens. If the second Open or Install_COMISR
// read it again, OldPicMask would become the 0x00 written in between, and Close would give that
// back instead of 0xDB.
TEST_F(ComPortTest, ClosingWritesBackTheMaskByteReadAtTheFirstOpening) {
  trace.tap(com1);
  port.Open();
  pc::outportb(0x21, 0x00);  // another program's lines change meanwhile
  // Removes the opening and the test's own mask write, so that the empty trace below speaks for
  // the second Open and Install_COMISR alone.
  trace.take();
  port.Open();  // already open: nothing happens
  port.Install_COMISR();
  EXPECT_TRUE(trace.take().empty());
  EXPECT_EQ(OldPicMask, kMask);
  port.Close();
  EXPECT_EQ(machine.pic_mask(), kMask);
  trace.take();
  port.Close();  // closed: nothing happens
  port.Remove_COMISR();
  EXPECT_TRUE(trace.take().empty());
  EXPECT_EQ(pc::getvect(0x0C), OldCom1Handler);
}

TEST_F(ComPortTest, ReopenOpensAClosedPort) {
  port.Reopen();
  EXPECT_EQ(port.IsOpen, 1);
  EXPECT_EQ(pc::getvect(0x0C), ComReceiveISR);
}

// A closed port answers GetChar with -1, unlike an open port with an empty queue, which answers 0.
// Bytes still waiting at Close can no longer be read.
TEST_F(ComPortTest, AClosedPortGivesNothingAndSendsNothing) {
  EXPECT_EQ(port.IQueue(), 0);
  EXPECT_EQ(port.GetChar(), -1);
  port.PutChar('x');
  port.PutStr("hello");
  EXPECT_TRUE(com1.line.sent().empty());

  port.Open();
  com1.receive({1, 2});
  port.Close();
  EXPECT_EQ(port.IQueue(), 0);
  EXPECT_EQ(port.GetChar(), -1);
  port.PutChar('y');
  EXPECT_TRUE(com1.line.sent().empty());
}

// 0x1C0D is a key code with the scan code in its high byte; only 0x0D goes out. The 0xFF in the
// string must also leave as one byte, even where char is signed, and an empty string sends
// nothing.
TEST_F(ComPortTest, SendsTheLowByteOfEachCharacter) {
  port.Open();
  port.PutChar(0x1C0D);
  port.PutStr("");
  port.PutStr("AB\xff");
  EXPECT_EQ(com1.line.sent(), (std::vector<uint8_t>{0x0D, 'A', 'B', 0xFF}));
  EXPECT_TRUE(com2.line.sent().empty());
}

// GetChar gives 0 both for a received NUL and for an empty queue, so a caller has to ask IQueue
// first to tell them apart.
TEST_F(ComPortTest, AReceivedNulByteIsCountedAndTaken) {
  port.Open();
  EXPECT_EQ(com1.receive({0x00}), 1u);
  EXPECT_EQ(port.IQueue(), 1);
  EXPECT_EQ(port.GetChar(), 0);
  EXPECT_EQ(port.IQueue(), 0);
  EXPECT_EQ(port.GetChar(), 0) << "an empty queue also gives 0";
}

// i * 7 alone would repeat every 256 bytes. Adding i / 256 shifts each block, so byte 0 is 0 and
// byte 256 is 1, and a queue that lost or repeated a whole block would be noticed.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// 1024 is the most the queue holds, so the first burst fills it to the last place without losing a
// byte.
TEST_F(ComPortTest, A1024ByteBurstComesOutInOrder) {
  port.Open();
  const std::vector<uint8_t> bytes = Pattern(1024);
  com1.receive(bytes);
  ASSERT_EQ(port.IQueue(), 1024);
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(port.GetChar(), bytes[i]) << "byte " << i;
  EXPECT_EQ(port.IQueue(), 0);

  // The ring wraps: a second burst after the first comes out in order too.
  const std::vector<uint8_t> more = Pattern(700);
  com1.receive(more);
  for (size_t i = 0; i < more.size(); ++i) ASSERT_EQ(port.GetChar(), more[i]) << "byte " << i;
}

// Of the 1100 bytes the oldest 1024 stay and the last 76 are lost. The interrupt still has to read
// RBR and acknowledge the PIC for a dropped byte, or the line would stay blocked.
TEST_F(ComPortTest, BytesArrivingAtAFullQueueAreDropped) {
  port.Open();
  const std::vector<uint8_t> bytes = Pattern(1100);
  EXPECT_EQ(com1.receive(bytes), 1100u) << "a dropped byte is still read by its interrupt";
  EXPECT_EQ(port.IQueue(), 1024);
  EXPECT_EQ(RxCount.load(), 1024);
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(port.GetChar(), bytes[i]) << "byte " << i;
  EXPECT_EQ(port.IQueue(), 0);

  // Reception goes on once there is room again.
  com1.receive({0x5A});
  EXPECT_EQ(port.IQueue(), 1);
  EXPECT_EQ(port.GetChar(), 0x5A);
  EXPECT_EQ(machine.pic_in_service(), 0) << "every interrupt was acknowledged";
}

// The hardware tables as the UART decodes what the driver programs.
TEST_F(ComPortTest, SettingsIndexesProgramTheLineTheTablesSay) {
  // In the order of the table's indexes, so rates[b] belongs to BaudDivisor[b].
  const uint32_t rates[kBaudCount] = {9600, 4800, 2400, 1200, 600, 300, 150, 110};
  for (int b = 0; b < kBaudCount; ++b) {
    // Every rate but the last divides evenly. For 110 baud the result is 1047.27, which the
    // rounding below turns into 1047.
    const double exact = 1843200.0 / (16.0 * rates[b]);
    EXPECT_EQ(BaudDivisor[b], static_cast<uint16_t>(exact + 0.5)) << "rate " << rates[b];
  }
  // The first eight rows use each rate once and each data, parity and stop choice at least once.
  // Data indexes 0 to 3 mean 8 down to 5 bits, and the second number of the line is the divisor.
  // From 300 baud down it exceeds 255, so the high divisor byte counts too.
  struct Case {
    int baud, data, parity, stop;
    pc::LineSettings line;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0, 0, 0, {9600, 12, 8, 'N', 1}},  {1, 1, 1, 0, {4800, 24, 7, 'O', 1}},
      {2, 2, 2, 1, {2400, 48, 6, 'E', 2}},  {3, 3, 3, 0, {1200, 96, 5, 'M', 1}},
      {4, 0, 4, 1, {600, 192, 8, 'S', 2}},  {5, 1, 0, 1, {300, 384, 7, 'N', 2}},
      {6, 2, 1, 0, {150, 768, 6, 'O', 1}},  {7, 3, 2, 1, {110, 1047, 5, 'E', 2}},
      // outside the tables: the first entry of each
      {8, 4, 5, 2, {9600, 12, 8, 'N', 1}},  {-1, -1, -1, -1, {9600, 12, 8, 'N', 1}},
  };
  // clang-format on
  for (const Case &c : cases) {
    port.Open(0, c.baud, c.data, c.parity, c.stop);
    EXPECT_EQ(com1.line.settings(), c.line) << c.baud << " " << c.data << " " << c.parity << " " << c.stop;
    EXPECT_EQ(com1.uart.settings(), c.line);
    // Needed before the next case, because Open on an open port changes nothing.
    port.Close();
  }
}

TEST_F(ComPortTest, APortIndexOutsideTheTableOpensCom1) {
  port.Open(7, 0, 0, 0, 0);
  EXPECT_EQ(CurPort, 0);
  EXPECT_EQ(pc::getvect(0x0C), ComReceiveISR);
  EXPECT_EQ(pc::getvect(0x0B), OldCom2Handler);
  // Without this the Open with -1 would be ignored and the check after it would prove nothing.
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
  // The port is open, so this is the 0 of an empty queue and not the -1 of a closed port.
  EXPECT_EQ(port.GetChar(), 0);
  port.Close();
  EXPECT_EQ(port.IsOpen, 0);
}

// The vector is 8 plus the IRQ number, and the mask has only that IRQ's bit clear, because it is
// ANDed into the PIC mask: IRQ 4 gives 0x0C and 0xEF.
TEST(ComPortTables, PortTable) {
  EXPECT_EQ(ComPortTable[0].PortBase, 0x3F8);
  EXPECT_EQ(ComPortTable[0].ComVector, 0x0C);  // IRQ 4
  EXPECT_EQ(ComPortTable[0].PicEnableMask, 0xEF);
  EXPECT_EQ(ComPortTable[1].PortBase, 0x2F8);
  EXPECT_EQ(ComPortTable[1].ComVector, 0x0B);  // IRQ 3
  EXPECT_EQ(ComPortTable[1].PicEnableMask, 0xF7);
}

// Index 0 in each table stands for COM1, 9600 baud, 8 data bits, no parity and 1 stop bit.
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
