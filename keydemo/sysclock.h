// Twenty stopwatches counting the PC's user timer ticks (vector 0x1C, about
// 18.2 a second).
//
// How it works: a counter holding 0 is stopped; the tick handler adds 1 to
// every counter that is not 0, so a counter started at 1 holds 1 + the ticks
// since its start, and one left running wraps to 0 after 65535 ticks and so
// stops.  The handler then chains to whatever vector 0x1C held before.  Each
// counter is one 16-bit word that the main flow reads or writes in a single
// access, without disabling interrupts.
#pragma once

#include <atomic>
#include <cstdint>

#include "pc/dos.h"

constexpr int CLK_COUNTERS = 20;

extern std::atomic<uint16_t> G_SystemClock[CLK_COUNTERS];
extern int16_t p_Time;  // the counter the handler is working on
extern int16_t ClockISRInstallFlag;
extern pc::Isr ISR_OldSystemClockISR;

// Hooks vector 0x1C (removing an earlier installation first) with all
// counters stopped.
void CLK_InstallClockISR();
// Gives vector 0x1C back; the counters keep their values.  Nothing when not
// installed.
void CLK_RemoveClockISR();
int16_t CLK_IsInstallClockISR();

// Counter Sel (0-19): start (set to 1), read, stop (set to 0).  A Sel outside
// 0-19 reads 0 and changes nothing.
void CLK_SetSysClock(int16_t Sel);
uint16_t CLK_GetSysClock(int16_t Sel);
void CLK_ClrSysClock(int16_t Sel);

void ISR_NewSystemClockISR();
