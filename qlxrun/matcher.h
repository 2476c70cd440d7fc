// Waiting for bytes: a pattern of bytes and `??` (any byte) that must
// arrive before a deadline, anything before it skipped.
//
// How it works: a pure matcher fed the bytes as they arrive, each batch
// with its arrival time on the caller's clock, and asked about the time;
// no thread, no clock of its own.  It keeps the last pattern-length bytes
// and tries the pattern at every byte, so a match may straddle any split
// of the arrivals.  Bytes that arrive after the deadline never count.  It
// keeps the count and the first kShown bytes of what it was fed before the
// match (or all along, for the failure line).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace qlxrun {

class Matcher {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kShown = 64;

  // `pattern`: byte values, -1 for any byte.
  Matcher(std::vector<int> pattern, Clock::time_point deadline);

  // Bytes that arrived at `at`.  Gives how many of them were used: up to
  // and including the last byte of the match, or all of them.
  size_t feed(const uint8_t *data, size_t n, Clock::time_point at);

  enum class State { waiting, matched, timed_out };
  State state(Clock::time_point now) const;
  bool matched() const { return matched_; }
  Clock::time_point matched_at() const { return matched_at_; }
  Clock::time_point deadline() const { return deadline_; }

  // Everything fed until the match (or so far): its count and first bytes.
  size_t seen_count() const { return count_; }
  const std::vector<uint8_t> &seen() const { return shown_; }

 private:
  bool window_matches() const;

  const std::vector<int> pattern_;
  const Clock::time_point deadline_;
  std::deque<uint8_t> window_;
  std::vector<uint8_t> shown_;
  size_t count_ = 0;
  bool matched_ = false;
  Clock::time_point matched_at_{};
};

}  // namespace qlxrun
