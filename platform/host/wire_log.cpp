#include "host/wire_log.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "host/fd_io.h"
#include "host/file_paths.h"
#include "host/warnings.h"

namespace host {

int64_t wall_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

WireLog::WireLog(const std::string &path, WireLogFormatter::TimeText time_text) : formatter_(std::move(time_text)) {
  // The log may be named in a shared directory: a link there is followed by
  // the rules of a save (never another user's link, nothing created through
  // one), and the name it leads to is opened without following a link that
  // was put there since.
  const Result<std::string> target = resolve_links(path, LinkRule::kSave);
  if (!target.ok()) {
    warn("QLX_WIRELOG: cannot open " + path + ": " + target.fault().text() + " (no wire log)");
    return;
  }
  fd_ = ::open(target.value().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    warn("QLX_WIRELOG: cannot open " + path + ": " + std::strerror(errno) + " (no wire log)");
    return;
  }
  writer_ = std::thread([this] { writer_loop(); });
}

WireLog::~WireLog() {
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    writer_.join();
  }
  if (fd_ >= 0) ::close(fd_);
}

void WireLog::record(WireEvent e) {
  if (fd_ < 0) return;
  if (e.port < 0 || e.port >= WireLogFormatter::kPorts) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Stamped under the lock: the queue, and so the file, is in time order
    // whichever thread records (the main flow sends, the wire's receives).
    if (e.us == 0) e.us = wall_us();
    size_t size = e.bytes.size() + e.text.size();
    if (queue_.size() >= kMaxEvents || queued_bytes_ + size > kMaxBytes) {
      if (dropped_[e.port]++ == 0) dropped_us_[e.port] = e.us;
      return;
    }
    queued_bytes_ += size;
    queue_.push_back(std::move(e));
    wake = writer_waiting_;
    writer_waiting_ = false;
  }
  if (wake) cv_.notify_one();
}

void WireLog::hold_writer(bool hold) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    held_ = hold;
  }
  cv_.notify_all();
}

void WireLog::write_out(const std::string &text) {
  // On a full disk the lines are lost; the program goes on.
  write_all(fd_, text.data(), text.size());
}

void WireLog::writer_loop() {
  std::vector<WireEvent> batch;
  std::string out;
  std::unique_lock<std::mutex> lock(mu_);
  bool rested = false;  // a batch was written and the writer has rested since
  for (;;) {
    if (held_ && !stop_) {
      cv_.wait(lock, [this] { return stop_ || !held_; });
      continue;
    }
    if (queue_.empty() && !stop_) {
      rested = false;
      // Nothing queued: sleep until an event (record() wakes us) or until an
      // open burst has been quiet long enough to be written.
      writer_waiting_ = true;
      int64_t deadline = formatter_.next_deadline();
      if (deadline == INT64_MAX) {
        cv_.wait(lock, [this] { return stop_ || held_ || !queue_.empty(); });
      } else {
        int64_t wait = deadline - wall_us();
        if (wait > 0)
          cv_.wait_for(lock, std::chrono::microseconds(wait), [this] { return stop_ || held_ || !queue_.empty(); });
      }
      writer_waiting_ = false;
      if (held_ && !stop_) continue;
    }
    if (!stop_ && !queue_.empty() && !rested) {
      // Let a batch gather after a quiet spell.
      cv_.wait_for(lock, kBatch, [this] { return stop_; });
    }
    rested = false;
    batch.swap(queue_);
    queued_bytes_ = 0;
    // Every event stamped before this moment is in the batch (stamps are
    // taken under the lock), so a burst found quiet at this time really
    // was; the time after formatting could be long past a byte that is
    // already waiting for the next batch.
    const int64_t taken_us = wall_us();
    uint64_t dropped[WireLogFormatter::kPorts];
    int64_t dropped_us[WireLogFormatter::kPorts];
    for (int i = 0; i < WireLogFormatter::kPorts; ++i) {
      dropped[i] = dropped_[i];
      dropped_us[i] = dropped_us_[i];
      dropped_[i] = 0;
    }
    bool stopping = stop_;
    lock.unlock();

    out.clear();
    for (const WireEvent &e : batch) formatter_.feed(e, out);
    for (int i = 0; i < WireLogFormatter::kPorts; ++i) {
      if (!dropped[i]) continue;
      WireEvent d;
      d.kind = WireEvent::Kind::kDropped;
      d.port = i;
      d.us = dropped_us[i];
      d.count = dropped[i];
      formatter_.feed(d, out);
    }
    if (stopping)
      formatter_.finish(out);
    else
      formatter_.idle(taken_us, out);
    if (!out.empty()) write_out(out);
    batch.clear();

    lock.lock();
    if (stopping && queue_.empty()) return;
    if (!out.empty() && !stop_) {
      // A steady stream is taken once a batch interval, with no wake-up
      // from record() in between (it wakes only a writer that found
      // nothing): a few wake-ups a second, not one a pass.
      cv_.wait_for(lock, kBatch, [this] { return stop_ || held_; });
      rested = true;
    }
  }
}

}  // namespace host
