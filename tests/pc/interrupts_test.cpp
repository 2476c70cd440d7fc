// The interrupt flag, the vector table, the port bus, the 8259 as the
// programs reach it through ports 0x20 / 0x21, and the timer tick.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "pc/dos.h"
#include "tests/support/test_machine.h"

namespace {

using pc::Machine;
using pc::TestMachine;

constexpr int kCom1Vector = 0x0C;  // IRQ 4
constexpr int kCom2Vector = 0x0B;  // IRQ 3

// What handlers did, in order.
std::mutex g_log_mtx;
std::vector<int> g_log;
void log_event(int what) {
  std::lock_guard<std::mutex> lk(g_log_mtx);
  g_log.push_back(what);
}
std::vector<int> logged() {
  std::lock_guard<std::mutex> lk(g_log_mtx);
  return g_log;
}

// Gives a wrongly delivered interrupt the chance to show.  No assertion
// depends on how long this takes.
void give_interrupts_a_chance() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

template <int Irq>
void eoi_handler() {
  log_event(Irq);
  outportb(0x20, 0x20);
}

template <int Irq>
void no_eoi_handler() {
  log_event(Irq);
}

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> lk(g_log_mtx);
    g_log.clear();
  }
  void unmask_all() { outportb(0x21, 0x00); }
  TestMachine machine;
};

TEST_F(Interrupts, DisabledGateKeepsTheHandlerOutUntilEnable) {
  unmask_all();
  setvect(kCom1Vector, eoi_handler<4>);
  disable();
  machine.raise_irq(4);
  give_interrupts_a_chance();
  machine.settle();  // with the gate held: returns, delivers nothing
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(machine.delivered(4), 0u);
  enable();
  machine.settle();
  EXPECT_EQ(logged(), std::vector<int>{4});
  EXPECT_EQ(machine.delivered(4), 1u);
}

TEST_F(Interrupts, DisableIsNotNested) {
  unmask_all();
  setvect(kCom1Vector, eoi_handler<4>);
  disable();
  disable();
  disable();
  enable();
  machine.raise_irq(4);
  machine.settle();
  EXPECT_EQ(machine.delivered(4), 1u);
  enable();  // enabling an enabled gate is harmless
  machine.raise_irq(4);
  machine.settle();
  EXPECT_EQ(machine.delivered(4), 2u);
}

// IRQ 4's handler raises IRQ 3 (a higher priority line, not blocked by the
// line in service) and plays with the flag; IRQ 3 must still wait until the
// IRQ 4 handler has returned.
void irq4_plays_with_the_flag() {
  Machine::current().raise_irq(3);
  enable();
  disable();
  enable();
  give_interrupts_a_chance();
  log_event(40);
  outportb(0x20, 0x20);
}

TEST_F(Interrupts, GateCallsInsideAHandlerChangeNothing) {
  unmask_all();
  setvect(kCom1Vector, irq4_plays_with_the_flag);
  setvect(kCom2Vector, eoi_handler<3>);
  machine.raise_irq(4);
  machine.settle();
  EXPECT_EQ(logged(), (std::vector<int>{40, 3}));
}

// A handler holds the gate: another thread's disable() waits for it.
std::atomic<bool> g_handler_entered{false};
std::atomic<bool> g_other_may_start{false};
void handler_that_lets_another_thread_try() {
  g_handler_entered = true;
  enable();  // must not open the gate for the other thread
  while (!g_other_may_start.load()) std::this_thread::yield();
  give_interrupts_a_chance();
  log_event(1);
  outportb(0x20, 0x20);
}

TEST_F(Interrupts, AHandlerKeepsOtherThreadsOut) {
  unmask_all();
  setvect(kCom1Vector, handler_that_lets_another_thread_try);
  g_handler_entered = false;
  g_other_may_start = false;
  machine.raise_irq(4);
  std::thread other([] {
    while (!g_handler_entered.load()) std::this_thread::yield();
    g_other_may_start = true;
    disable();
    log_event(2);
    enable();
  });
  other.join();
  machine.settle();
  EXPECT_EQ(logged(), (std::vector<int>{1, 2}));
}

TEST_F(Interrupts, VectorsStartAsNoOpsAndKeepWhatIsSet) {
  const pc::Isr nothing = getvect(0);
  ASSERT_NE(nothing, nullptr);
  for (int n = 0; n < 256; ++n) EXPECT_EQ(getvect(n), nothing) << n;
  nothing();  // an IRET
  setvect(kCom1Vector, eoi_handler<4>);
  EXPECT_EQ(getvect(kCom1Vector), &eoi_handler<4>);
  EXPECT_EQ(getvect(kCom2Vector), nothing);
  setvect(kCom1Vector, nothing);
  EXPECT_EQ(getvect(kCom1Vector), nothing);
}

TEST_F(Interrupts, UnhookedVectorSwallowsTheInterrupt) {
  unmask_all();
  machine.raise_irq(4);
  machine.settle();
  EXPECT_EQ(machine.delivered(4), 1u);
  EXPECT_EQ(machine.pic_in_service(), 0x10);  // no EOI was sent
}

struct RecordingDevice : pc::IoDevice {
  uint8_t read(uint16_t offset) override { return static_cast<uint8_t>(0x40 + offset); }
  void write(uint16_t offset, uint8_t value) override { writes.push_back({offset, value}); }
  std::vector<std::pair<uint16_t, uint8_t>> writes;
};

TEST_F(Interrupts, PortBusDispatchesByOffsetAndUnmappedPortsReadFF) {
  EXPECT_EQ(inportb(0x3F8), 0xFF);
  EXPECT_EQ(inportb(0x0000), 0xFF);
  EXPECT_EQ(inportb(0xFFFF), 0xFF);
  outportb(0x3F8, 0x12);  // ignored
  RecordingDevice uart;
  machine.map(0x3F8, 0x3FF, &uart);
  EXPECT_EQ(inportb(0x3F8), 0x40);
  EXPECT_EQ(inportb(0x3FD), 0x45);
  EXPECT_EQ(inportb(0x3F7), 0xFF);
  EXPECT_EQ(inportb(0x400), 0xFF);
  outportb(0x3FB, 0x83);
  ASSERT_EQ(uart.writes.size(), 1u);
  EXPECT_EQ(uart.writes[0], (std::pair<uint16_t, uint8_t>{3, 0x83}));
  machine.unmap(&uart);
  EXPECT_EQ(inportb(0x3F8), 0xFF);
  outportb(0x3F8, 0x00);
  EXPECT_EQ(uart.writes.size(), 1u);
}

TEST_F(Interrupts, MaskRegisterReadsBackWhatWasWritten) {
  EXPECT_EQ(inportb(0x21), 0xB8);
  EXPECT_EQ(machine.pic_mask(), 0xB8);
  for (int value : {0x00, 0xEF, 0xF7, 0xA5, 0xFF}) {
    outportb(0x21, static_cast<uint8_t>(value));
    EXPECT_EQ(inportb(0x21), value);
    EXPECT_EQ(machine.pic_mask(), value);
  }
}

TEST_F(Interrupts, MaskedRequestIsDeliveredAfterUnmask) {
  setvect(kCom1Vector, eoi_handler<4>);
  outportb(0x21, 0xFF);
  machine.raise_irq(4);
  machine.settle();
  EXPECT_EQ(machine.delivered(4), 0u);
  EXPECT_EQ(machine.pic_requests(), 0x10);
  outportb(0x21, 0xEF);
  machine.settle();
  EXPECT_EQ(machine.delivered(4), 1u);
  EXPECT_EQ(machine.pic_requests(), 0x00);
}

TEST_F(Interrupts, ClearedRequestIsNeverDelivered) {
  setvect(kCom1Vector, eoi_handler<4>);
  outportb(0x21, 0xFF);
  machine.raise_irq(4);
  machine.clear_irq(4);
  outportb(0x21, 0x00);
  machine.settle();
  EXPECT_EQ(machine.delivered(4), 0u);
}

TEST_F(Interrupts, LineInServiceBlocksItselfAndLowerLinesUntilEoi) {
  unmask_all();
  setvect(0x08 + 3, no_eoi_handler<3>);
  setvect(0x08 + 4, no_eoi_handler<4>);
  setvect(0x08 + 5, no_eoi_handler<5>);
  machine.raise_irq(4);
  machine.settle();
  machine.raise_irq(4);
  machine.raise_irq(5);
  machine.settle();
  EXPECT_EQ(logged(), std::vector<int>{4});
  machine.raise_irq(3);  // higher priority: goes ahead of the line in service
  machine.settle();
  EXPECT_EQ(logged(), (std::vector<int>{4, 3}));
  EXPECT_EQ(machine.pic_in_service(), 0x18);
  outportb(0x20, 0x20);  // ends IRQ 3: 4 still in service
  machine.settle();
  EXPECT_EQ(logged(), (std::vector<int>{4, 3}));
  outportb(0x20, 0x20);  // ends IRQ 4: the second IRQ 4 goes, 5 still waits
  machine.settle();
  EXPECT_EQ(logged(), (std::vector<int>{4, 3, 4}));
  outportb(0x20, 0x20);
  machine.settle();
  EXPECT_EQ(logged(), (std::vector<int>{4, 3, 4, 5}));
}

TEST_F(Interrupts, PendingRequestsGoByPriority) {
  unmask_all();
  setvect(0x08 + 3, eoi_handler<3>);
  setvect(0x08 + 4, eoi_handler<4>);
  setvect(0x08 + 7, eoi_handler<7>);
  disable();
  machine.raise_irq(7);
  machine.raise_irq(4);
  machine.raise_irq(3);
  machine.raise_irq(4);  // latched once
  enable();
  machine.settle();
  EXPECT_EQ(logged(), (std::vector<int>{3, 4, 7}));
}

// State shared the way the programs share it: a plain variable that the
// handler and the main flow change, the main flow only inside disable() /
// enable().  Lost updates (or a ThreadSanitizer report) mean the gate let a
// handler in.
long g_shared = 0;
void shared_handler() {
  g_shared += 1;
  outportb(0x20, 0x20);
}

TEST_F(Interrupts, GateSerialisesHandlersWithTheMainFlowUnderLoad) {
  g_shared = 0;
  setvect(kCom1Vector, shared_handler);
  unmask_all();
  constexpr int kRounds = 20000;
  std::atomic<bool> done{false};
  std::thread device([&] {
    while (!done.load()) {
      machine.raise_irq(4);
      std::this_thread::yield();
    }
  });
  // Go on until the handler has also run often enough to have had chances.
  long rounds = 0;
  while (rounds < kRounds || machine.delivered(4) < 1000) {
    disable();
    const long seen = g_shared;
    g_shared = seen + 1000;
    enable();
    ++rounds;
  }
  done = true;
  device.join();
  machine.settle();
  disable();
  EXPECT_EQ(g_shared, 1000L * rounds + static_cast<long>(machine.delivered(4)));
  enable();
}

std::atomic<int> g_ticks{0};
void count_tick() { ++g_ticks; }

TEST_F(Interrupts, TickCallsTheUserTickVectorOncePerCall) {
  g_ticks = 0;
  setvect(0x1C, count_tick);
  for (int n = 1; n <= 25; ++n) {
    machine.tick();
    EXPECT_EQ(g_ticks.load(), n);
  }
  EXPECT_EQ(machine.delivered(0), 25u);
  machine.settle();
  EXPECT_EQ(g_ticks.load(), 25);  // no tick of its own in test mode
}

TEST_F(Interrupts, TickWithTheGateHeldRunsAfterEnable) {
  g_ticks = 0;
  setvect(0x1C, count_tick);
  disable();
  machine.tick();
  machine.tick();
  give_interrupts_a_chance();
  EXPECT_EQ(g_ticks.load(), 0);
  enable();
  machine.settle();
  EXPECT_EQ(g_ticks.load(), 2);
}

TEST(InterruptsRealTime, TimerTicksOnItsOwn) {
  g_ticks = 0;
  Machine machine(pc::MachineOptions{true, true});
  setvect(0x1C, count_tick);
  // About 18.2 ticks a second: a few arrive while we wait for events.
  while (g_ticks.load() < 3) WaitForEvent(1000);
  EXPECT_GE(machine.delivered(0), 3u);
  setvect(0x1C, nullptr);
}

// A tick that would only run iret is not delivered at all (an idle program
// is not woken 18 times a second for nothing); a handler set later gets the
// ticks from then on, and taken away again they stop.
TEST(InterruptsRealTime, OnlyAHookedTickIsDelivered) {
  g_ticks = 0;
  Machine machine(pc::MachineOptions{true, true});
  const auto sleep_ticks = [](int n) {
    const uint64_t until = pc::clock_ms() + static_cast<uint64_t>(n) * 55;
    while (pc::clock_ms() < until) WaitForEvent(55);
  };
  sleep_ticks(4);
  EXPECT_EQ(machine.delivered(0), 0u);
  setvect(0x1C, count_tick);
  while (g_ticks.load() < 2) WaitForEvent(1000);
  setvect(0x1C, nullptr);
  machine.settle();
  const uint64_t hooked = machine.delivered(0);
  EXPECT_GE(hooked, 2u);
  sleep_ticks(4);
  EXPECT_EQ(machine.delivered(0), hooked);
}

}  // namespace
