// The matcher: a window of the last pattern-length bytes, compared with the
// pattern at every byte fed in time.
#include "qlxrun/matcher.h"

#include <utility>

namespace qlxrun {

Matcher::Matcher(std::vector<int> pattern, Clock::time_point deadline)
    : pattern_(std::move(pattern)), deadline_(deadline) {}

bool Matcher::window_matches() const {
  if (window_.size() != pattern_.size()) return false;
  for (size_t i = 0; i < pattern_.size(); ++i)
    if (pattern_[i] >= 0 && pattern_[i] != window_[i]) return false;
  return true;
}

size_t Matcher::feed(const uint8_t *data, size_t n, Clock::time_point at) {
  if (matched_ || at > deadline_) return n;
  for (size_t i = 0; i < n; ++i) {
    ++count_;
    if (shown_.size() < kShown) shown_.push_back(data[i]);
    window_.push_back(data[i]);
    if (window_.size() > pattern_.size()) window_.pop_front();
    if (window_matches()) {
      matched_ = true;
      matched_at_ = at;
      return i + 1;
    }
  }
  return n;
}

Matcher::State Matcher::state(Clock::time_point now) const {
  if (matched_) return State::matched;
  return now >= deadline_ ? State::timed_out : State::waiting;
}

}  // namespace qlxrun
