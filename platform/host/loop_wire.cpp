// The loopback plug (loop://) and the absent wire (none).
//
// The plug hands what is sent back to the port from a thread of its own
// (never from inside send(), where the UART holds its lock).  The UART paces
// both ways, so the echo comes back at line speed.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/serial_wire.h"

namespace host {

namespace {

class LoopWire : public Wire {
 public:
  static constexpr size_t kMax = 64 * 1024;

  explicit LoopWire(Observer observer) : observer_(std::move(observer)) {
    observer_(Status::kOpen, name());
    thread_ = std::thread([this] { run(); });
  }
  ~LoopWire() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  std::string name() const override { return "loop://"; }
  void attach(pc::RxSink *sink) override {
    std::lock_guard<std::mutex> lock(sink_mu_);
    sink_ = sink;
  }
  void apply(const pc::LineSettings &) override {}
  void set_modem(bool, bool) override {}
  bool carries() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return queue_.size() < kMax;
  }
  void send(uint8_t byte) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (queue_.size() >= kMax) return;
      queue_.push_back(byte);
    }
    cv_.notify_one();
  }

 private:
  void run() {
    std::vector<uint8_t> batch;
    std::unique_lock<std::mutex> lock(mu_);
    while (true) {
      cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      batch.assign(queue_.begin(), queue_.end());
      queue_.clear();
      lock.unlock();
      {
        std::lock_guard<std::mutex> sl(sink_mu_);
        if (sink_) sink_->receive(batch.data(), batch.size());
      }
      lock.lock();
    }
  }

  const Observer observer_;
  std::mutex sink_mu_;
  pc::RxSink *sink_ = nullptr;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::deque<uint8_t> queue_;
  std::thread thread_;
};

class NoWire : public Wire {
 public:
  explicit NoWire(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  void attach(pc::RxSink *) override {}
  void apply(const pc::LineSettings &) override {}
  void set_modem(bool, bool) override {}
  void send(uint8_t) override {}
  bool carries() const override { return false; }

 private:
  const std::string name_;
};

}  // namespace

std::unique_ptr<Wire> make_loop_wire(Wire::Observer observer) {
  return std::make_unique<LoopWire>(std::move(observer));
}

std::unique_ptr<Wire> make_no_wire(const std::string &name) { return std::make_unique<NoWire>(name); }

}  // namespace host
