// The wire log file (QLX_WIRELOG): what each COM port's program asked of its
// line and what came back, one line per event (format: wire_log_format.h).
//
// How it works: record() stamps the event with the wall clock and puts it
// into a bounded queue under a short lock; it never waits for the disk, so
// the main flow and interrupt handlers can record freely.  A writer thread
// takes the queue in batches, formats and appends them: after a quiet spell
// the first event wakes it and a batch gathers for kBatch; while events keep
// coming it rests kBatch after each write and takes what came meanwhile,
// woken by no one (a steady stream costs ten wake-ups a second, and the
// threads that record pay no wake-up at all).  Events that find the queue full are counted and reported as a line
// "dropped N" once the writer catches up.  The file is opened for appending
// with mode 0600; a file that cannot be opened is a warning, and the log
// then records nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/wire_log_format.h"

namespace host {

class WireLog {
 public:
  static constexpr size_t kMaxEvents = 16384;
  static constexpr size_t kMaxBytes = 1 << 20;
  static constexpr std::chrono::milliseconds kBatch{100};

  // Opens `path`; warns (and records nothing) when it cannot.
  explicit WireLog(const std::string &path, WireLogFormatter::TimeText time_text = local_time_text);
  ~WireLog();  // writes what is queued, closes the file
  WireLog(const WireLog &) = delete;
  WireLog &operator=(const WireLog &) = delete;

  bool ok() const { return fd_ >= 0; }
  // Stamps `e.us` (when 0) and queues the event.
  void record(WireEvent e);
  // Keep the writer from taking the queue (tests of a writer that falls
  // behind); releasing lets it write everything kept.
  void hold_writer(bool hold);

 private:
  void writer_loop();
  void write_out(const std::string &text);

  int fd_ = -1;
  WireLogFormatter formatter_;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool writer_waiting_ = false;
  bool held_ = false;
  std::vector<WireEvent> queue_;
  size_t queued_bytes_ = 0;
  uint64_t dropped_[WireLogFormatter::kPorts] = {};
  int64_t dropped_us_[WireLogFormatter::kPorts] = {};
  std::thread writer_;
};

int64_t wall_us();

}  // namespace host
