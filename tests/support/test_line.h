// A serial line for unit tests: the test injects received bytes and reads
// back what the UART sent, the frame it programmed and its modem lines.
//
//   pc::TestMachine m;
//   pc::TestLine line;
//   pc::Uart com1(m, 0x3F8, 4, &line, false);
//   line.inject({0x41});   // arrives in RBR (and raises IRQ 4 if enabled)
//   m.settle();            // the handler has run
//   line.sent();           // bytes written to THR, in order
//
// inject() runs the UART's receive path on the calling thread.  Everything
// is thread-safe: the UART may send from the interrupt thread while the test
// injects.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "pc/serial_line.h"

namespace pc {

class TestLine : public SerialLine {
 public:
  void attach(RxSink *sink) override {
    std::lock_guard<std::mutex> lock(sink_mu_);
    sink_ = sink;
  }
  void apply(const LineSettings &s) override {
    std::lock_guard<std::mutex> lock(mu_);
    settings_ = s;
    ++applies_;
  }
  void set_modem(bool dtr, bool rts) override {
    std::lock_guard<std::mutex> lock(mu_);
    dtr_ = dtr;
    rts_ = rts;
  }
  void send(uint8_t byte) override {
    std::lock_guard<std::mutex> lock(mu_);
    sent_.push_back(byte);
  }

  // Deliver bytes to the attached sink (nothing if none is attached).
  void inject(const std::vector<uint8_t> &bytes) {
    std::lock_guard<std::mutex> lock(sink_mu_);
    if (sink_ && !bytes.empty()) sink_->receive(bytes.data(), bytes.size());
  }

  // Ask the sink what it takes next, as a line that reads from a device
  // does before each read (it then gathers until the time it is told).
  RxTake next_take() {
    std::lock_guard<std::mutex> lock(sink_mu_);
    return sink_ ? sink_->next_take() : RxTake{};
  }

  // Hand bytes over as a line that reads from a device does at a pass, also
  // none (the hand-over is the pass).
  void hand_over(const std::vector<uint8_t> &bytes) {
    std::lock_guard<std::mutex> lock(sink_mu_);
    if (sink_) sink_->receive(bytes.data(), bytes.size());
  }

  // Report the far end's modem lines (MSR bits) to the attached sink.
  void report_modem(uint8_t lines) {
    std::lock_guard<std::mutex> lock(sink_mu_);
    if (sink_) sink_->modem_inputs(lines);
  }

  std::vector<uint8_t> sent() const {
    std::lock_guard<std::mutex> lock(mu_);
    return sent_;
  }
  void clear_sent() {
    std::lock_guard<std::mutex> lock(mu_);
    sent_.clear();
  }
  // The last frame applied (all zero before the first).
  LineSettings settings() const {
    std::lock_guard<std::mutex> lock(mu_);
    return settings_;
  }
  // How many times a frame was applied.
  int applies() const {
    std::lock_guard<std::mutex> lock(mu_);
    return applies_;
  }
  bool dtr() const {
    std::lock_guard<std::mutex> lock(mu_);
    return dtr_;
  }
  bool rts() const {
    std::lock_guard<std::mutex> lock(mu_);
    return rts_;
  }

 private:
  // The sink lock is held over receive() and is never taken by the send
  // side, so a UART that sends while holding its own lock cannot deadlock
  // against an inject() in progress.
  std::mutex sink_mu_;
  RxSink *sink_ = nullptr;

  mutable std::mutex mu_;
  std::vector<uint8_t> sent_;
  LineSettings settings_{};
  int applies_ = 0;
  bool dtr_ = false;
  bool rts_ = false;
};

}  // namespace pc
