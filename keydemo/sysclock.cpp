#include "keydemo/sysclock.h"

namespace {

constexpr int kTickVector = 0x1C;

bool valid(int16_t sel) { return sel >= 0 && sel < CLK_COUNTERS; }

}  // namespace

std::atomic<uint16_t> G_SystemClock[CLK_COUNTERS];
int16_t p_Time = 0;
int16_t ClockISRInstallFlag = 0;
pc::Isr ISR_OldSystemClockISR = nullptr;

void CLK_InstallClockISR() {
  if (ClockISRInstallFlag) CLK_RemoveClockISR();
  for (auto &counter : G_SystemClock) counter.store(0, std::memory_order_relaxed);
  disable();
  ISR_OldSystemClockISR = getvect(kTickVector);
  setvect(kTickVector, ISR_NewSystemClockISR);
  enable();
  ClockISRInstallFlag = 1;
}

void CLK_RemoveClockISR() {
  if (!ClockISRInstallFlag) return;
  disable();
  setvect(kTickVector, ISR_OldSystemClockISR);
  enable();
  ClockISRInstallFlag = 0;
}

int16_t CLK_IsInstallClockISR() { return ClockISRInstallFlag; }

void CLK_SetSysClock(int16_t Sel) {
  if (valid(Sel)) G_SystemClock[Sel].store(1, std::memory_order_relaxed);
}

uint16_t CLK_GetSysClock(int16_t Sel) { return valid(Sel) ? G_SystemClock[Sel].load(std::memory_order_relaxed) : 0; }

void CLK_ClrSysClock(int16_t Sel) {
  if (valid(Sel)) G_SystemClock[Sel].store(0, std::memory_order_relaxed);
}

void ISR_NewSystemClockISR() {
  for (p_Time = 0; p_Time < CLK_COUNTERS; ++p_Time) {
    std::atomic<uint16_t> &counter = G_SystemClock[p_Time];
    uint16_t value = counter.load(std::memory_order_relaxed);
    // On the PC the main flow cannot run while this handler does; here it
    // can, so the add only lands if the main flow did not start, restart or
    // stop the counter in between (that tick is lost, as a restart may lose
    // it anyway).  A stopped counter is never set running again.
    if (value != 0) {
      counter.compare_exchange_strong(value, static_cast<uint16_t>(value + 1), std::memory_order_relaxed);
    }
  }
  if (ISR_OldSystemClockISR) ISR_OldSystemClockISR();
}
