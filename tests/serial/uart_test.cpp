// The 8250 as programs see it through the port bus: registers, frames and
// modem lines reaching the line, reception into RBR and the interrupt it
// raises, overrun, the transmitter, IIR causes, loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "com1_receiver.h"
#include "pc/dos.h"
#include "pc/uart.h"
#include "tests/support/test_line.h"
#include "tests/support/test_machine.h"

namespace {

using namespace serialtest;

// The register sequence of a driver's opening, with `lcr` as the frame.
void open_port(uint16_t divisor, uint8_t lcr) {
  pc::disable();
  write_opening_registers(divisor, lcr);
  pc::setvect(0x0C, rx_handler);
  pc::outportb(0x21, pc::inportb(0x21) & 0xEF);
  pc::enable();
}

class UartTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_handler_state(); }
  pc::TestMachine m;
  pc::TestLine line;
  pc::Uart com1{m, B, 4, &line, false};
};

TEST_F(UartTest, OpeningReachesTheLineAndReadsBack) {
  open_port(0x000C, 0x03);
  pc::LineSettings s = line.settings();
  EXPECT_EQ(s.rate, 9600u);
  EXPECT_EQ(s.divisor, 12);
  EXPECT_EQ(s.data_bits, 8);
  EXPECT_EQ(s.parity, 'N');
  EXPECT_EQ(s.stop_bits, 1);
  EXPECT_TRUE(line.dtr());
  EXPECT_TRUE(line.rts());
  EXPECT_EQ(line.applies(), 1);

  EXPECT_EQ(pc::inportb(B + 3), 0x03);
  EXPECT_EQ(pc::inportb(B + 1), 0x01);
  EXPECT_EQ(pc::inportb(B + 4), 0x0F);
  pc::outportb(B + 3, 0x83);
  EXPECT_EQ(pc::inportb(B + 0), 0x0C);
  EXPECT_EQ(pc::inportb(B + 1), 0x00);
  pc::outportb(B + 3, 0x03);
  EXPECT_EQ(line.applies(), 1) << "the same frame again is not applied again";

  // Closing drops the modem lines.
  pc::outportb(B + 4, 0x00);
  EXPECT_FALSE(line.dtr());
  EXPECT_FALSE(line.rts());
  pc::outportb(B + 4, 0x01);
  EXPECT_TRUE(line.dtr());
  EXPECT_FALSE(line.rts());
}

TEST_F(UartTest, FrameOfEveryLcrAndDivisor) {
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    uint32_t rate;
    int data;
    char parity;
    int stop;
  };
  // clang-format off
  const Case cases[] = {
      {0x000C, 0x03, 9600, 8, 'N', 1}, {0x0018, 0x02, 4800, 7, 'N', 1},
      {0x0030, 0x1A, 2400, 7, 'E', 1}, {0x0060, 0x0B, 1200, 8, 'O', 1},
      {0x00C0, 0x2B, 600, 8, 'M', 1},  {0x0180, 0x3B, 300, 8, 'S', 1},
      {0x0300, 0x07, 150, 8, 'N', 2},  {0x0417, 0x00, 110, 5, 'N', 1},
      {0x0001, 0x01, 115200, 6, 'N', 1}, {0x0003, 0x1F, 38400, 8, 'E', 2},
      {0x0000, 0x03, 2, 8, 'N', 1},  // a zero divisor counts as 65536
      {0x0007, 0x43, 16457, 8, 'N', 1},  // break bit is no part of the frame; odd rate
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " lcr " << int(c.lcr));
    pc::outportb(B + 3, 0x80);
    pc::outportb(B + 0, uint8_t(c.divisor));
    pc::outportb(B + 1, uint8_t(c.divisor >> 8));
    pc::outportb(B + 3, c.lcr);
    pc::LineSettings s = line.settings();
    EXPECT_EQ(s.rate, c.rate);
    EXPECT_EQ(s.divisor, c.divisor);
    EXPECT_EQ(s.data_bits, c.data);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.stop_bits, c.stop);
    EXPECT_TRUE(com1.settings() == s);
  }
}

TEST(UartCharTime, BitsOfOneCharacter) {
  using std::chrono::nanoseconds;
  // 9600 8N1: 10 bits of 1/9600 s.
  EXPECT_EQ(pc::Uart::char_time(pc::Uart::decode(12, 0x03)), nanoseconds(1041666));
  // 9600 7E2: 1 + 7 + 1 + 2 = 11 bits.
  EXPECT_EQ(pc::Uart::char_time(pc::Uart::decode(12, 0x1E)), nanoseconds(1145833));
  // 5 data bits with LCR bit 2: 1.5 stop bits, 7.5 bits.
  EXPECT_EQ(pc::Uart::char_time(pc::Uart::decode(12, 0x04)), nanoseconds(781250));
}

TEST_F(UartTest, InterruptOnlyWhenIerOut2AndPicAllow) {
  struct Case {
    uint8_t ier, mcr;
    bool unmask;
    bool runs;
  };
  const Case cases[] = {
      {0x01, 0x0F, true, true},   {0x00, 0x0F, true, false}, {0x01, 0x07, true, false},
      {0x01, 0x0F, false, false}, {0x02, 0x07, true, false},
  };
  pc::setvect(0x0C, rx_handler);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "ier " << int(c.ier) << " mcr " << int(c.mcr) << " unmask " << c.unmask);
    reset_handler_state();
    pc::outportb(0x21, c.unmask ? 0xA8 : 0xB8);
    pc::outportb(B + 3, 0x03);
    pc::outportb(B + 4, c.mcr);
    pc::outportb(B + 1, c.ier);
    line.inject({0x41});
    m.settle();
    EXPECT_EQ(g_runs.load(), c.runs ? 1 : 0);
    if (!c.runs) {
      EXPECT_EQ(pc::inportb(B + 5) & 0x01, 0x01) << "the byte waits in RBR";
      // Allowing everything now raises the interrupt for the waiting byte.
      pc::outportb(0x21, 0xA8);
      pc::outportb(B + 4, 0x0F);
      pc::outportb(B + 1, 0x01);
      m.settle();
      EXPECT_EQ(g_runs.load(), 1);
    }
    EXPECT_EQ(got(), std::vector<uint8_t>{0x41});
    EXPECT_EQ(pc::inportb(B + 5) & 0x01, 0x00);
    pc::outportb(B + 1, 0x00);
    pc::outportb(B + 4, 0x00);
  }
}

TEST_F(UartTest, ManyBytesThroughTheHandlerInOrder) {
  open_port(12, 0x03);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 3000; ++i) bytes.push_back(uint8_t(i * 7 + 3));
  line.inject(bytes);
  m.settle();
  EXPECT_EQ(got(), bytes);
  EXPECT_EQ(pc::inportb(B + 2), 0x01);
}

TEST_F(UartTest, InjectFromAnotherThreadWhileSending) {
  open_port(12, 0x03);
  std::vector<uint8_t> bytes(500);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
  std::thread injector([&] {
    for (size_t i = 0; i < bytes.size(); i += 50)
      line.inject(std::vector<uint8_t>(bytes.begin() + long(i), bytes.begin() + long(i + 50)));
  });
  for (int i = 0; i < 200; ++i) {
    while (!(pc::inportb(B + 5) & 0x20)) {
    }
    pc::outportb(B, uint8_t(i));
  }
  injector.join();
  m.settle();
  EXPECT_EQ(got(), bytes);
  ASSERT_EQ(line.sent().size(), 200u);
  EXPECT_EQ(line.sent()[199], 199);
  line.clear_sent();
  EXPECT_TRUE(line.sent().empty());
}

TEST_F(UartTest, IirCausesAndTheirClearing) {
  pc::outportb(B + 3, 0x03);
  EXPECT_EQ(pc::inportb(B + 2), 0x01);
  // THR empty interrupt: pending once enabled, cleared by reading IIR.
  pc::outportb(B + 1, 0x02);
  EXPECT_EQ(pc::inportb(B + 2), 0x02);
  EXPECT_EQ(pc::inportb(B + 2), 0x01);
  // Sending makes it pending again (the byte left at once, unpaced).
  pc::outportb(B, 0x55);
  // Received data ranks above THR empty, which stays pending behind it.
  pc::outportb(B + 1, 0x03);
  line.inject({0x10});
  EXPECT_EQ(pc::inportb(B + 2), 0x04);
  EXPECT_EQ(pc::inportb(B), 0x10);
  EXPECT_EQ(pc::inportb(B + 2), 0x02);
  EXPECT_EQ(pc::inportb(B + 2), 0x01);
  // Modem status: loopback changes of DTR show as deltas.
  pc::outportb(B + 1, 0x08);
  pc::outportb(B + 4, 0x10);
  pc::inportb(B + 6);
  EXPECT_EQ(pc::inportb(B + 2), 0x01);
  pc::outportb(B + 4, 0x11);
  EXPECT_EQ(pc::inportb(B + 2), 0x00);
  EXPECT_EQ(pc::inportb(B + 6), 0x22);  // DSR on, delta DSR
  EXPECT_EQ(pc::inportb(B + 2), 0x01);
}

TEST_F(UartTest, LoopbackEchoesInsideAndMirrorsModemLines) {
  pc::outportb(B + 3, 0x03);
  pc::outportb(B + 4, 0x10 | 0x0F);
  EXPECT_FALSE(line.dtr()) << "loopback holds the outputs inactive";
  EXPECT_EQ(pc::inportb(B + 6) & 0xF0, 0xF0);
  pc::outportb(B, 0x5A);
  EXPECT_TRUE(line.sent().empty());
  EXPECT_EQ(pc::inportb(B + 5) & 0x01, 0x01);
  EXPECT_EQ(pc::inportb(B), 0x5A);
  line.inject({0x01});  // the line is not heard in loopback
  EXPECT_EQ(pc::inportb(B + 5) & 0x01, 0x00);
  pc::outportb(B + 4, 0x0F);
  EXPECT_TRUE(line.dtr());
  EXPECT_EQ(pc::inportb(B + 6) & 0xF0, 0xB0);
}

// In loopback each modem output drives one input (DTR -> DSR, RTS -> CTS,
// OUT1 -> RI, OUT2 -> DCD) and the line's own outputs stay off.
TEST_F(UartTest, LoopbackWiresEachModemOutputToItsInput) {
  struct Case {
    uint8_t mcr_bit;
    uint8_t msr_on;   // MSR after setting the bit alone (deltas read away before)
    uint8_t msr_off;  // MSR after clearing it again
  };
  // clang-format off
  const Case cases[] = {
      {0x01, 0x20 | 0x02, 0x02},   // DTR: DSR, delta DSR both ways
      {0x02, 0x10 | 0x01, 0x01},   // RTS: CTS, delta CTS both ways
      {0x04, 0x40,        0x04},   // OUT1: RI, its delta on the trailing edge only
      {0x08, 0x80 | 0x08, 0x08},   // OUT2: DCD, delta DCD both ways
  };
  // clang-format on
  pc::outportb(B + 3, 0x03);
  pc::outportb(B + 4, 0x10);
  pc::inportb(B + 6);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "MCR bit " << int(c.mcr_bit));
    pc::outportb(B + 4, 0x10 | c.mcr_bit);
    EXPECT_FALSE(line.dtr());
    EXPECT_FALSE(line.rts());
    EXPECT_EQ(pc::inportb(B + 6), c.msr_on);
    pc::outportb(B + 4, 0x10);
    EXPECT_EQ(pc::inportb(B + 6), c.msr_off);
  }
}

std::atomic<int> g_msr_runs{0};
std::atomic<int> g_msr_seen{-1};

void msr_handler() {
  g_msr_seen = pc::inportb(B + 6);  // reading MSR clears the cause
  ++g_msr_runs;
  pc::outportb(0x20, 0x20);
}

TEST_F(UartTest, ModemLinesTheLineReportsShowInMsrWithDeltasAndInterrupt) {
  pc::outportb(B + 3, 0x03);
  EXPECT_EQ(pc::inportb(B + 6), 0xB0) << "no report yet: a cable to a powered device";
  g_msr_runs = 0;
  pc::setvect(0x0C, msr_handler);
  pc::outportb(0x21, pc::inportb(0x21) & 0xEF);
  pc::outportb(B + 4, 0x08);  // OUT2: the interrupt reaches the 8259
  pc::outportb(B + 1, 0x08);  // modem status interrupt

  struct Step {
    uint8_t report;  // what the line says (its low nibble is no state)
    uint8_t msr;     // what MSR reads after it (in the handler, if one ran)
    bool interrupt;
  };
  const Step steps[] = {
      {0xB0, 0xB0, false},  // as before: no change, no interrupt
      {0x20, 0x29, true},   // CTS and DCD drop: their deltas
      {0x2F, 0x20, false},  // a low nibble changes nothing
      {0x60, 0x60, false},  // RI rising has no delta
      {0x20, 0x24, true},   // RI's trailing edge has
      {0xF0, 0xF9, true},   // CTS and DCD up
  };
  for (const Step &st : steps) {
    SCOPED_TRACE(testing::Message() << "report " << std::hex << int(st.report));
    const int before = g_msr_runs;
    line.report_modem(st.report);
    m.settle();
    line.report_modem(st.report);  // the same again: nothing new
    m.settle();
    EXPECT_EQ(g_msr_runs - before, st.interrupt ? 1 : 0);
    if (st.interrupt)
      EXPECT_EQ(g_msr_seen, st.msr);
    else
      EXPECT_EQ(pc::inportb(B + 6), st.msr);
  }
  // Without the interrupt enabled the deltas wait in MSR for a reader.
  pc::outportb(B + 1, 0x00);
  line.report_modem(0x00);
  m.settle();
  EXPECT_EQ(pc::inportb(B + 6), 0x0F);
  EXPECT_EQ(pc::inportb(B + 6), 0x00);
  EXPECT_EQ(g_msr_runs, 3);
  // Loopback still mirrors MCR, whatever the line reports.
  pc::outportb(B + 4, 0x10 | 0x03);
  pc::inportb(B + 6);
  line.report_modem(0xF0);
  EXPECT_EQ(pc::inportb(B + 6) & 0xF0, 0x30);
}

TEST_F(UartTest, ScratchAndSendWithoutTiming) {
  pc::outportb(B + 7, 0xA5);
  EXPECT_EQ(pc::inportb(B + 7), 0xA5);
  pc::outportb(B + 3, 0x03);
  EXPECT_EQ(pc::inportb(B + 5), 0x60);
  pc::outportb(B, 0x0D);
  EXPECT_EQ(pc::inportb(B + 5), 0x60);
  EXPECT_EQ(line.sent(), std::vector<uint8_t>{0x0D});
}

TEST(UartLifetime, UnmappedAndDetachedWhenGone) {
  pc::TestMachine m;
  pc::TestLine line;
  {
    pc::Uart com2(m, 0x2F8, 3, &line, true);
    pc::outportb(0x2FF, 0x42);
    EXPECT_EQ(pc::inportb(0x2FF), 0x42);
  }
  EXPECT_EQ(pc::inportb(0x2FF), 0xFF);
  line.inject({1, 2, 3});  // no sink any more: nothing happens
}

// Paced: real time at 115200 baud (87 us a character).
class PacedUartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::outportb(B + 3, 0x80);
    pc::outportb(B + 0, 1);
    pc::outportb(B + 1, 0);
    pc::outportb(B + 3, 0x03);
  }
  pc::TestMachine m;
  pc::TestLine line;
  pc::Uart com1{m, B, 4, &line, true};
};

TEST_F(PacedUartTest, UnreadByteIsOverrunByTheNext) {
  line.inject({0x31, 0x32});
  while (com1.room() != pc::Uart::kRxQueueSize) std::this_thread::yield();
  uint8_t lsr = pc::inportb(B + 5);
  EXPECT_EQ(lsr & 0x03, 0x03) << "data ready and overrun";
  EXPECT_EQ(pc::inportb(B + 5) & 0x02, 0x00) << "reading LSR clears overrun";
  EXPECT_EQ(pc::inportb(B), 0x32);
  EXPECT_EQ(pc::inportb(B + 5) & 0x01, 0x00);
}

TEST_F(PacedUartTest, OverrunIsALineStatusInterrupt) {
  pc::outportb(B + 1, 0x05);
  line.inject({0x31, 0x32});
  while (com1.room() != pc::Uart::kRxQueueSize) std::this_thread::yield();
  EXPECT_EQ(pc::inportb(B + 2), 0x06);
  pc::inportb(B + 5);
  EXPECT_EQ(pc::inportb(B + 2), 0x04);
}

// IER bit 0 enables the received-data cause and bit 2 the line-status
// cause, each alone: an overrun with only bit 0 set is no interrupt of its
// own, and data with only bit 2 set is none either.
TEST_F(PacedUartTest, ReceiveAndLineStatusCausesAreEnabledApart) {
  struct Case {
    uint8_t ier;
    uint8_t iir_after_overrun;   // data ready and an overrun error waiting
    uint8_t iir_after_lsr_read;  // the error read away, the data still there
  };
  const Case cases[] = {{0x00, 0x01, 0x01}, {0x01, 0x04, 0x04}, {0x04, 0x06, 0x01}, {0x05, 0x06, 0x04}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "IER " << int(c.ier));
    pc::outportb(B + 1, c.ier);
    line.inject({0x31, 0x32});
    while (com1.room() != pc::Uart::kRxQueueSize) std::this_thread::yield();
    EXPECT_EQ(pc::inportb(B + 2), c.iir_after_overrun);
    EXPECT_EQ(pc::inportb(B + 5) & 0x03, 0x03);
    EXPECT_EQ(pc::inportb(B + 2), c.iir_after_lsr_read);
    EXPECT_EQ(pc::inportb(B), 0x32);
  }
}

std::atomic<int> g_thre_runs{0};
void thre_handler() {
  if (pc::inportb(B + 2) == 0x02) ++g_thre_runs;
  pc::outportb(0x20, 0x20);
}

TEST_F(PacedUartTest, TransmitterEmptyInterruptAfterEachCharacter) {
  g_thre_runs = 0;
  pc::setvect(0x0C, thre_handler);
  pc::outportb(0x21, 0xA8);
  pc::outportb(B + 4, 0x08);
  pc::outportb(B + 1, 0x02);  // THR is empty from the start: one interrupt
  for (int sent = 0; sent < 5; ++sent) {
    while (g_thre_runs.load() != sent + 1) std::this_thread::yield();
    pc::outportb(B, uint8_t('a' + sent));
  }
  while (g_thre_runs.load() != 6) std::this_thread::yield();
  m.settle();
  EXPECT_EQ(g_thre_runs.load(), 6);
  EXPECT_EQ(line.sent(), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));
  pc::outportb(B + 1, 0);
}

TEST_F(PacedUartTest, LsrWaitsForTheTransmitter) {
  pc::outportb(B, 0x41);
  // The read sleeps for the rest of the character time instead of failing.
  EXPECT_EQ(pc::inportb(B + 5) & 0x60, 0x60);
  EXPECT_EQ(line.sent(), std::vector<uint8_t>{0x41});
}

// A line that gathers hands a flow's passes over itself.  At the flow's
// first pass the pacer is asleep until that moment for a byte queued before
// the line was told of the pass; it leaves the pass to the line, so that
// the byte and what the line gathered meanwhile go as one pass (one frame).
TEST_F(PacedUartTest, APassTheLineWasToldOfIsLeftToTheLine) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  const auto wait_for_bytes = [](size_t n) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (got().size() < n && Clock::now() < end) std::this_thread::sleep_for(milliseconds(1));
  };
  open_port(12, 0x03);  // 9600 baud: a character is about a millisecond
  for (int attempt = 0; attempt < 5; ++attempt) {
    reset_handler_state();
    ASSERT_EQ(line.next_take().at, Clock::time_point{}) << "no flow: the line hands over as bytes come";
    line.inject({0x41, 0x42});  // 0x41 on its own starts a flow; 0x42 waits for the first pass
    wait_for_bytes(1);
    const Clock::time_point pass = line.next_take().at;
    ASSERT_NE(pass, Clock::time_point{}) << "in a flow the line gathers until the pass";
    std::this_thread::sleep_until(pass + milliseconds(1));
    // The pacer takes over from a line that is this late: only a look
    // before then shows whose the pass is.
    const bool in_time = Clock::now() < pass + milliseconds(50);
    const std::vector<uint8_t> before = got();
    line.inject({0x43});
    wait_for_bytes(3);
    EXPECT_EQ(got(), (std::vector<uint8_t>{0x41, 0x42, 0x43}));
    if (!in_time) {
      std::this_thread::sleep_for(milliseconds(100));  // the flow ends; try again
      continue;
    }
    EXPECT_EQ(before, std::vector<uint8_t>{0x41}) << "the pacer delivered the line's pass before it came";
    return;
  }
  GTEST_SKIP() << "the test thread never woke in time for the pass";
}

// A line the main flow may read itself: what it holds goes over at the
// next take.
class TakingLine : public pc::TestLine {
 public:
  bool takes_here() const override { return true; }
  bool take_here() override {
    std::vector<uint8_t> bytes;
    {
      std::lock_guard<std::mutex> lock(mu_);
      bytes.swap(held_);
    }
    hand_over(bytes);
    return true;
  }
  void rouse() override { ++rouses; }
  void hold(const std::vector<uint8_t> &bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    held_.insert(held_.end(), bytes.begin(), bytes.end());
  }
  std::atomic<int> rouses{0};

 private:
  std::mutex mu_;
  std::vector<uint8_t> held_;
};

// During a flow the main flow takes the passes of a line it can read (the
// line is told to come back after them); a take that finds nothing hands
// them back at once (the line is roused and reads as bytes come), and bytes
// the line hands over give them to the main flow again.
TEST(UartMainPasses, TakenDuringAFlowAndHandedBackWhenItEnds) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kAny = Clock::time_point::max();
  reset_handler_state();
  pc::TestMachine m;
  TakingLine line;
  pc::Uart com1{m, B, 4, &line, true};
  open_port(1, 0x03);  // 115200 baud
  EXPECT_FALSE(com1.main_pass(kAny)) << "no flow";
  // A byte starts a flow; the test may be kept from running for longer
  // than the flow lasts on a loaded machine, so it starts one again then.
  const auto flow_pass = [&](uint8_t byte) {
    std::optional<Clock::time_point> pass;
    for (int attempt = 0; attempt < 5 && !pass; ++attempt) {
      const size_t before = got().size();
      line.inject({byte});
      while (got().size() == before) std::this_thread::yield();
      com1.next_take();  // as a wire asks after its hand-over
      pass = com1.main_pass(kAny);
    }
    return pass;
  };
  // The take hands over what the line holds, and the flow goes on with the
  // main flow.  A test thread held up past the pass's window finds the flow
  // ended (the take then rightly hands the passes back): it tries again.
  bool in_time = false;
  for (int attempt = 0; attempt < 5 && !in_time; ++attempt) {
    const auto pass = flow_pass(1);
    ASSERT_TRUE(pass);
    EXPECT_GT(com1.next_take().at, *pass) << "the line comes back after the pass the main flow takes";
    const size_t had = got().size();
    const int rouses = line.rouses.load();
    line.hold({2, 3, 4});
    std::this_thread::sleep_until(*pass);
    com1.take_main_pass();
    in_time = Clock::now() < *pass + std::chrono::milliseconds(8);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (got().size() < had + 3 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<uint8_t> all = got();
    ASSERT_EQ(all.size(), had + 3) << "the take handed over what the line held";
    EXPECT_EQ(std::vector<uint8_t>(all.end() - 3, all.end()), (std::vector<uint8_t>{2, 3, 4}));
    if (in_time) {
      EXPECT_EQ(line.rouses.load(), rouses) << "a take that brought bytes keeps the passes";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(in_time ? 0 : 100));
  }
  if (!in_time) GTEST_SKIP() << "the test thread never took a pass in time";

  const int rouses = line.rouses.load();
  const auto next = com1.main_pass(kAny);
  if (next) std::this_thread::sleep_until(*next);
  com1.take_main_pass();  // nothing there
  EXPECT_EQ(line.rouses.load(), rouses + 1);
  EXPECT_FALSE(com1.main_pass(kAny)) << "handed back";
  EXPECT_EQ(com1.next_take().at, Clock::time_point{}) << "the line reads as bytes come";

  EXPECT_TRUE(flow_pass(5)) << "bytes from the line give the passes back to the main flow";
  pc::outportb(B + 1, 0);
  pc::outportb(B + 4, 0);
}

TEST_F(UartTest, FullQueueHoldsTheSenderBackWithoutLoss) {
  pc::outportb(B + 3, 0x03);
  // One byte in RBR and a full queue behind it.
  const size_t first = pc::Uart::kRxQueueSize + 1;
  std::vector<uint8_t> bytes(first + 10);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13);
  line.inject(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(first)));
  EXPECT_EQ(com1.room(), 0u);
  std::atomic<bool> done{false};
  std::thread t([&] {
    line.inject(std::vector<uint8_t>(bytes.begin() + long(first), bytes.end()));
    done = true;
  });
  std::vector<uint8_t> out;
  while (out.size() < bytes.size()) {
    if (pc::inportb(B + 5) & 0x01)
      out.push_back(pc::inportb(B));
    else
      std::this_thread::yield();  // the injector has not caught up yet
  }
  t.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(out, bytes);
}

}  // namespace
