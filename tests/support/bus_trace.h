// Watching a serial driver work the virtual PC's 8250s and 8259 from a test.
//
// - ComAddress: where a COM port sits (base, IRQ, vector, IMR bit) and the
//   name its lines carry in a trace.
// - LineUart: the 8250 model on a test line at such an address, unpaced, with
//   receive(): bytes arriving, each taken by a receive interrupt of its own.
// - ScriptedUart: a stand-in for an 8250 whose registers read back what was
//   written, with a transmitter that reports busy for a set number of LSR
//   reads, and receive(): bytes given one per RBR read, each announced by an
//   interrupt raised by hand.
// - BusTrace: one record for the whole machine.  tap() puts it in front of
//   a port's device; from then on every access to that port is a line
//   ("out COM1.MCR 0F", "in COM1.LSR 60"), the registers named as the 8250
//   decodes them at that moment (DLL / DLM while LCR bit 7 is set).  An
//   access made by the port's interrupt handler follows an "IRQ4" line that
//   opens each delivery.
//
// The 8259's ports and the vector table live inside the machine, not on the
// bus, so a trace cannot tap them; it notices their changes instead.  Before
// each tapped access and at take() it compares the IMR and the watched
// vectors with what it saw last and writes a line for each change ("IMR CB",
// "INT 0C ComReceiveISR"), the mask first, then vectors by number.  So a
// change shows up between the accesses it came between; two changes in the
// same gap come out in that fixed order, whatever order they were made in.
//
// The expected lines are built with bus::out(), bus::in(), bus::imr(),
// bus::vector() and bus::irq(), so a test spells the sequence it means and a
// failure shows both sequences line by line.
//
// Declare the devices before the trace (it puts their mappings back when it
// goes) and the machine before both.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pc/uart.h"
#include "tests/support/test_line.h"
#include "tests/support/test_machine.h"

namespace testsupport {

struct ComAddress {
  const char *name;
  uint16_t base;
  int irq;

  int vector() const { return 0x08 + irq; }
  uint8_t imr_bit() const { return static_cast<uint8_t>(1u << irq); }
  uint16_t last() const { return static_cast<uint16_t>(base + 7); }
};

inline constexpr ComAddress kCom1{"COM1", 0x3F8, 4};
inline constexpr ComAddress kCom2{"COM2", 0x2F8, 3};

// 8250 register offsets and the bits the drivers' interrupt path depends on.
namespace uart_reg {
inline constexpr uint16_t kData = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5;
inline constexpr uint8_t kLcrDlab = 0x80;
inline constexpr uint8_t kIerReceivedData = 0x01;
inline constexpr uint8_t kMcrOut2 = 0x08;
}  // namespace uart_reg

// The register an access reaches, by offset, direction and latch state.
inline const char *uart_register_name(uint16_t offset, bool write, bool dlab) {
  switch (offset) {
    case 0: return dlab ? "DLL" : (write ? "THR" : "RBR");
    case 1: return dlab ? "DLM" : "IER";
    case 2: return "IIR";
    case 3: return "LCR";
    case 4: return "MCR";
    case 5: return "LSR";
    case 6: return "MSR";
    case 7: return "SCR";
    default: return "?";
  }
}

namespace bus {

inline std::string hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFFu);
  return buf;
}

inline std::string out(const ComAddress &port, const char *reg, uint8_t value) {
  return std::string("out ") + port.name + "." + reg + " " + hex2(value);
}
inline std::string in(const ComAddress &port, const char *reg, uint8_t value) {
  return std::string("in ") + port.name + "." + reg + " " + hex2(value);
}
inline std::string imr(uint8_t mask) { return "IMR " + hex2(mask); }
inline std::string vector(int n, const std::string &handler) { return "INT " + hex2(unsigned(n)) + " " + handler; }
inline std::string irq(int line) { return "IRQ" + std::to_string(line); }

}  // namespace bus

// What a port's registers and its line in the 8259 say at one moment.
struct PortState {
  uint8_t ier = 0;
  uint8_t lcr = 0;
  uint8_t mcr = 0;
  uint16_t divisor = 0;
  uint8_t imr = 0;
  std::string vector;  // the handler on the port's vector, by its trace name

  bool operator==(const PortState &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const PortState &s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "IER=%02X LCR=%02X MCR=%02X DL=%04X IMR=%02X INT=", s.ier, s.lcr, s.mcr, s.divisor,
                s.imr);
  return os << buf << s.vector;
}

// The 8250 model on a test line, unpaced: the next received byte enters RBR
// as soon as the previous one has been read.
class LineUart {
 public:
  LineUart(pc::TestMachine &m, const ComAddress &at) : m_(m), port(at), uart(m, at.base, at.irq, &line, false) {}

  // Bytes arriving on the line; returns once the handler has taken all it
  // will.  Each byte raises the port's interrupt when it enters RBR, so
  // while a handler is hooked and the line unmasked the answer (interrupts
  // delivered meanwhile) is one a byte.
  uint64_t receive(const std::vector<uint8_t> &bytes) {
    const uint64_t before = m_.delivered(port.irq);
    line.inject(bytes);
    m_.settle();
    return m_.delivered(port.irq) - before;
  }

 private:
  pc::TestMachine &m_;

 public:
  const ComAddress port;
  pc::TestLine line;
  pc::Uart uart;
};

// Registers read back what was last written (offsets 0 and 1 reach the
// divisor latch while LCR bit 7 is set), except LSR (THRE clear for the next
// busy_reads reads, then THR empty and idle, 0x60) and RBR (the received
// bytes in turn, 0 once they are used up).
class ScriptedUart : public pc::IoDevice {
 public:
  ScriptedUart(pc::Machine &m, const ComAddress &at) : m_(m), port_(at) { m_.map(at.base, at.last(), this); }
  ~ScriptedUart() override { m_.unmap(this); }
  ScriptedUart(const ScriptedUart &) = delete;
  ScriptedUart &operator=(const ScriptedUart &) = delete;

  void set_busy_reads(int n) {
    std::lock_guard<std::mutex> lock(mu_);
    busy_reads_ = n;
  }
  // Bytes arriving, each announced by an interrupt on the port's line that
  // is handled before the next one is raised; returns the interrupts
  // delivered meanwhile.
  uint64_t receive(const std::vector<uint8_t> &bytes) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      rx_.insert(rx_.end(), bytes.begin(), bytes.end());
    }
    const uint64_t before = m_.delivered(port_.irq);
    for (size_t i = 0; i < bytes.size(); ++i) {
      m_.raise_irq(port_.irq);
      m_.settle();
    }
    return m_.delivered(port_.irq) - before;
  }

  uint8_t read(uint16_t offset) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (offset < 2 && latch_open()) return latch_[offset];
    if (offset == uart_reg::kLsr) return busy_reads_ > 0 ? (--busy_reads_, 0x00) : 0x60;
    if (offset == uart_reg::kData) return next_rx_ < rx_.size() ? rx_[next_rx_++] : 0;
    return regs_[offset & 7];
  }
  void write(uint16_t offset, uint8_t value) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (offset < 2 && latch_open()) {
      latch_[offset] = value;
    } else {
      regs_[offset & 7] = value;
    }
  }

 private:
  bool latch_open() const { return (regs_[uart_reg::kLcr] & uart_reg::kLcrDlab) != 0; }

  pc::Machine &m_;
  const ComAddress port_;
  std::mutex mu_;
  uint8_t regs_[8] = {};
  uint8_t latch_[2] = {};  // divisor latch, low and high
  int busy_reads_ = 0;
  std::vector<uint8_t> rx_;
  size_t next_rx_ = 0;
};

class BusTrace {
 public:
  // The present IMR (and each vector as it comes to be watched) is the
  // baseline: changes are noticed against it and restored() compares with
  // it.
  explicit BusTrace(pc::Machine &m) : m_(m), main_flow_(std::this_thread::get_id()) {
    mask_ = base_mask_ = m_.pic_mask();
  }
  ~BusTrace() {
    for (const std::unique_ptr<Tap> &tap : taps_) {
      m_.unmap(tap.get());
      m_.map(tap->port.base, tap->port.last(), &tap->device);
    }
  }
  BusTrace(const BusTrace &) = delete;
  BusTrace &operator=(const BusTrace &) = delete;

  // Route the port's addresses through the trace to `device` (which must
  // be the one mapped there now) and watch the port's vector.
  void tap(const ComAddress &port, pc::IoDevice &device) {
    m_.unmap(&device);
    const bool dlab = (device.read(uart_reg::kLcr) & uart_reg::kLcrDlab) != 0;
    taps_.push_back(std::make_unique<Tap>(*this, port, device, dlab));
    m_.map(port.base, port.last(), taps_.back().get());
    watch(port.vector());
  }
  void tap(LineUart &uart) { tap(uart.port, uart.uart); }

  // A vector to notice changes of, its present handler the baseline; one
  // already watched keeps the baseline it has.
  void watch(int vector) {
    std::lock_guard<std::mutex> lock(mu_);
    if (vectors_.count(vector)) return;
    const pc::Isr now = m_.vector(vector);
    vectors_[vector] = now;
    base_vectors_[vector] = now;
  }

  // How a handler appears in the trace; unnamed ones show their address.
  void name(pc::Isr handler, const std::string &name) {
    std::lock_guard<std::mutex> lock(mu_);
    names_[handler] = name;
  }

  // The lines since the last take(), changes noticed up to now included.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mu_);
    notice_locked();
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
  }

  // The present IMR and vectors become the baseline; nothing is written
  // for the changes that led to them.
  void rebase() {
    std::lock_guard<std::mutex> lock(mu_);
    mask_ = base_mask_ = m_.pic_mask();
    for (auto &[n, isr] : vectors_) isr = base_vectors_[n] = m_.vector(n);
  }

  // Read from the tapped device directly, so nothing of it enters the trace.
  // Reading the divisor opens and closes the latch, so call it while no byte
  // is arriving and with the latch closed.
  PortState state(const ComAddress &port) {
    PortState s;
    Tap *tap = find(port);
    if (!tap) {
      ADD_FAILURE() << port.name << " is not tapped";
      return s;
    }
    pc::IoDevice &d = tap->device;
    s.lcr = d.read(uart_reg::kLcr);
    d.write(uart_reg::kLcr, static_cast<uint8_t>(s.lcr | uart_reg::kLcrDlab));
    const uint8_t dll = d.read(0);
    const uint8_t dlm = d.read(1);
    s.divisor = static_cast<uint16_t>(dll | dlm << 8);
    d.write(uart_reg::kLcr, static_cast<uint8_t>(s.lcr & ~uart_reg::kLcrDlab));
    s.ier = d.read(uart_reg::kIer);
    s.mcr = d.read(uart_reg::kMcr);
    d.write(uart_reg::kLcr, s.lcr);
    s.imr = m_.pic_mask();
    std::lock_guard<std::mutex> lock(mu_);
    s.vector = name_locked(m_.vector(port.vector()));
    return s;
  }

  // The port's receive interrupt reaches `handler`: the vector holds it,
  // the port's IMR bit is clear, and the UART raises the line (OUT2) on
  // received data (IER bit 0).
  ::testing::AssertionResult receiving(const ComAddress &port, pc::Isr handler) {
    const PortState s = state(port);
    std::string wrong;
    if (m_.vector(port.vector()) != handler) wrong += " vector";
    if (s.imr & port.imr_bit()) wrong += " IMR";
    if (!(s.mcr & uart_reg::kMcrOut2)) wrong += " OUT2";
    if (!(s.ier & uart_reg::kIerReceivedData)) wrong += " IER";
    return verdict(port, s, wrong, "receiving");
  }

  // The port is given back: its vector and its IMR bit as at the baseline
  // (other lines' bits are other ports' business), and the UART raises no
  // interrupt (IER 0, OUT2 clear).
  ::testing::AssertionResult restored(const ComAddress &port) {
    const PortState s = state(port);
    pc::Isr base_vector;
    uint8_t base_mask;
    {
      std::lock_guard<std::mutex> lock(mu_);
      base_vector = base_vectors_[port.vector()];
      base_mask = base_mask_;
    }
    std::string wrong;
    if (m_.vector(port.vector()) != base_vector) wrong += " vector";
    if ((s.imr ^ base_mask) & port.imr_bit()) wrong += " IMR bit (IMR was " + bus::hex2(base_mask) + ")";
    if (s.mcr & uart_reg::kMcrOut2) wrong += " OUT2";
    if (s.ier != 0) wrong += " IER";
    return verdict(port, s, wrong, "restored");
  }

 private:
  struct Tap : pc::IoDevice {
    Tap(BusTrace &t, const ComAddress &at, pc::IoDevice &d, bool latch_open)
        : trace(t), port(at), device(d), dlab(latch_open) {}

    uint8_t read(uint16_t offset) override {
      const uint8_t v = device.read(offset);
      trace.record(*this, false, offset, v);
      return v;
    }
    void write(uint16_t offset, uint8_t value) override {
      trace.record(*this, true, offset, value);
      device.write(offset, value);
    }

    BusTrace &trace;
    const ComAddress port;
    pc::IoDevice &device;
    bool dlab;                          // under the trace's lock
    uint64_t handler_delivery = ~0ull;  // the delivery whose IRQ line was written last
  };

  Tap *find(const ComAddress &port) {
    for (const std::unique_ptr<Tap> &tap : taps_) {
      if (tap->port.base == port.base) return tap.get();
    }
    return nullptr;
  }

  void record(Tap &tap, bool write, uint16_t offset, uint8_t value) {
    // An access from the interrupt thread while the port's line is in
    // service is the handler's; the count of finished deliveries tells one
    // delivery from the next.
    const bool in_handler = std::this_thread::get_id() != main_flow_ && (m_.pic_in_service() & tap.port.imr_bit()) != 0;
    const uint64_t delivery = in_handler ? m_.delivered(tap.port.irq) : 0;
    std::lock_guard<std::mutex> lock(mu_);
    notice_locked();
    if (in_handler && delivery != tap.handler_delivery) {
      tap.handler_delivery = delivery;
      lines_.push_back(bus::irq(tap.port.irq));
    }
    const char *reg = uart_register_name(offset, write, tap.dlab);
    lines_.push_back(write ? bus::out(tap.port, reg, value) : bus::in(tap.port, reg, value));
    if (write && offset == uart_reg::kLcr) tap.dlab = (value & uart_reg::kLcrDlab) != 0;
  }

  void notice_locked() {
    const uint8_t mask = m_.pic_mask();
    if (mask != mask_) {
      mask_ = mask;
      lines_.push_back(bus::imr(mask));
    }
    for (auto &[n, isr] : vectors_) {
      const pc::Isr now = m_.vector(n);
      if (now != isr) {
        isr = now;
        lines_.push_back(bus::vector(n, name_locked(now)));
      }
    }
  }

  std::string name_locked(pc::Isr handler) const {
    const auto it = names_.find(handler);
    if (it != names_.end()) return it->second;
    char buf[32];
    std::snprintf(buf, sizeof buf, "handler@%p", reinterpret_cast<void *>(handler));
    return buf;
  }

  static ::testing::AssertionResult verdict(const ComAddress &port, const PortState &s, const std::string &wrong,
                                            const char *what) {
    if (wrong.empty()) return ::testing::AssertionSuccess() << port.name << " " << what << ": " << s;
    return ::testing::AssertionFailure() << port.name << " not " << what << " (" << wrong.substr(1) << "): " << s;
  }

  pc::Machine &m_;
  const std::thread::id main_flow_;
  std::vector<std::unique_ptr<Tap>> taps_;
  std::mutex mu_;
  std::vector<std::string> lines_;
  uint8_t mask_;
  uint8_t base_mask_;
  std::map<int, pc::Isr> vectors_;
  std::map<int, pc::Isr> base_vectors_;
  std::map<pc::Isr, std::string> names_;
};

}  // namespace testsupport
