// Shared by the UART and serial wire tests: a driver's side of COM1 at
// 0x3F8 as a program would have it. The receive handler takes RBR, keeps
// the byte (in order, under a lock, since it runs on the interrupt thread),
// counts its runs and acknowledges the PIC; the opening sequence sets the
// divisor and frame and turns on the modem lines, OUT2 and the received
// data interrupt.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "pc/dos.h"

namespace serialtest {

constexpr uint16_t B = 0x3F8;

inline std::mutex g_mu;
inline std::vector<uint8_t> g_got;  // what the receive handler took, in order
inline std::atomic<int> g_runs{0};

inline void rx_handler() {
  uint8_t b = pc::inportb(B);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_got.push_back(b);
  }
  ++g_runs;
  pc::outportb(0x20, 0x20);
}

inline std::vector<uint8_t> got() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_got;
}

inline void reset_handler_state() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_got.clear();
  g_runs = 0;
}

// The register writes of a driver's opening, with `lcr` as the frame; the
// caller holds interrupts off around them.
inline void write_opening_registers(uint16_t divisor, uint8_t lcr) {
  pc::outportb(B + 4, 0x00);
  pc::outportb(B + 1, 0x00);
  pc::outportb(B + 3, 0x80);
  pc::outportb(B + 0, uint8_t(divisor));
  pc::outportb(B + 1, uint8_t(divisor >> 8));
  pc::outportb(B + 3, lcr);
  pc::outportb(B + 4, pc::inportb(B + 4) | 0x0F);
  pc::outportb(B + 1, 0x01);
}

// COM1 opened as a driver would, interrupts held off around the writes.
inline void program_port(uint16_t divisor, uint8_t lcr) {
  pc::disable();
  write_opening_registers(divisor, lcr);
  pc::enable();
}

// One byte sent the polled way: wait for THR to be empty, then write it.
inline void put_char(uint8_t b) {
  while (!(pc::inportb(B + 5) & 0x20)) {
  }
  pc::outportb(B, b);
}

}  // namespace serialtest
