// How long the virtual PC takes from a device's interrupt request to the
// handler, and what the CPU-flag and port operations cost the main flow.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "pc/dos.h"
#include "tests/support/test_machine.h"

namespace {

std::atomic<uint64_t> g_handled{0};

void com1_handler() {
  g_handled.fetch_add(1, std::memory_order_release);
  outportb(0x20, 0x20);
}

// raise_irq until the handler has run, the main flow watching the count:
// the latency a received byte sees before its handler stores it.
void BM_RaiseToHandler(benchmark::State &state) {
  pc::TestMachine machine;
  setvect(0x0C, com1_handler);
  outportb(0x21, 0xEF);
  for (auto _ : state) {
    const uint64_t before = g_handled.load(std::memory_order_acquire);
    machine.raise_irq(4);
    while (g_handled.load(std::memory_order_acquire) == before) {
    }
  }
  machine.settle();
}
BENCHMARK(BM_RaiseToHandler)->UseRealTime();

// The same, the main flow sleeping in settle() until the machine is idle.
void BM_RaiseAndSettle(benchmark::State &state) {
  pc::TestMachine machine;
  setvect(0x0C, com1_handler);
  outportb(0x21, 0xEF);
  for (auto _ : state) {
    machine.raise_irq(4);
    machine.settle();
  }
}
BENCHMARK(BM_RaiseAndSettle)->UseRealTime();

// A request raised under disable(), delivered once enable() opens the gate.
void BM_DeliveredAfterEnable(benchmark::State &state) {
  pc::TestMachine machine;
  setvect(0x0C, com1_handler);
  outportb(0x21, 0xEF);
  for (auto _ : state) {
    const uint64_t before = g_handled.load(std::memory_order_acquire);
    disable();
    machine.raise_irq(4);
    enable();
    while (g_handled.load(std::memory_order_acquire) == before) {
    }
  }
  machine.settle();
}
BENCHMARK(BM_DeliveredAfterEnable)->UseRealTime();

void BM_DisableEnable(benchmark::State &state) {
  pc::TestMachine machine;
  for (auto _ : state) {
    disable();
    enable();
  }
}
BENCHMARK(BM_DisableEnable);

void BM_PortRead(benchmark::State &state) {
  pc::TestMachine machine;
  const auto port = static_cast<uint16_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(inportb(port));
}
BENCHMARK(BM_PortRead)->Arg(0x21)->Arg(0x3FD);

void BM_Tick(benchmark::State &state) {
  pc::TestMachine machine;
  for (auto _ : state) machine.tick();
}
BENCHMARK(BM_Tick)->UseRealTime();

// An idle program: WaitForEvent in a real-time machine, woken by nothing
// but the 18.2 Hz timer tick.  CPU time against real time is the idle load.
void BM_IdleWaitForEvent(benchmark::State &state) {
  pc::Machine machine(pc::MachineOptions{true, true});
  for (auto _ : state) WaitForEvent(1000);
}
BENCHMARK(BM_IdleWaitForEvent)->UseRealTime()->Iterations(40);

}  // namespace
