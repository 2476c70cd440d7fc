/*
 * Writes encoded screen dumps from a thread of its own, so post() never waits for the file. Frames
 * pass through one held slot under mu_: a newer frame replaces one not yet taken. After each write
 * the thread rests for kMinInterval, which flush() and the destructor cut short.
 */
#include "host/dump_writer.h"

namespace host {

DumpWriter::DumpWriter(std::string path) : file_(std::move(path)) {
  thread_ = std::thread([this] { run(); });
}

DumpWriter::~DumpWriter() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  work_cv_.notify_all();
  thread_.join();
}

void DumpWriter::post(const pc::Screen &screen) {
  const DumpBytes bytes = encode_dump(screen);
  // Compared outside mu_, so calls to post() must not overlap.
  if (have_posted_ && bytes == posted_) return;
  posted_ = bytes;
  have_posted_ = true;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    held_ = bytes;
    have_held_ = true;
    // While the thread waits out the interval it comes for the frame by
    // itself; waking it then would only cost a wake-up.
    wake = idle_;
  }
  if (wake) work_cv_.notify_one();
}

void DumpWriter::flush() {
  std::unique_lock<std::mutex> lk(mu_);
  hurry_ = true;
  work_cv_.notify_all();
  // An empty slot is not enough: the frame just taken may still be being written.
  done_cv_.wait(lk, [this] { return (!have_held_ && !writing_) || stop_; });
  hurry_ = false;
}

uint64_t DumpWriter::writes() const {
  std::lock_guard<std::mutex> lk(mu_);
  return writes_;
}

void DumpWriter::run() {
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    idle_ = true;
    work_cv_.wait(lk, [this] { return have_held_ || stop_; });
    idle_ = false;
    // have_held_ is tested rather than stop_, so a frame posted before destruction is still
    // written.
    if (!have_held_) break;  // stopping, nothing left to write
    const DumpBytes bytes = held_;
    have_held_ = false;
    writing_ = true;
    lk.unlock();
    const bool written = file_.write_bytes(bytes);
    const auto next = std::chrono::steady_clock::now() + kMinInterval;
    lk.lock();
    writing_ = false;
    if (written) ++writes_;
    done_cv_.notify_all();
    // A new frame does not end this rest; of several posted meanwhile, only the last is written.
    work_cv_.wait_until(lk, next, [this] { return stop_ || hurry_; });
  }
  done_cv_.notify_all();
}

}  // namespace host
