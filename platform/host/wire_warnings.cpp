/*
 * Words the warnings about one wire and joins each outage, from first failure to recovery, into a
 * single keyed warning. status() takes the wire's changes: a failure starts or extends a spell, an
 * open ends it, and the destructor closes one still running. Each keyed warning carries two texts,
 * one for showing at once and one telling the whole spell for when the screen covers standard
 * error.
 */
#include "host/wire_warnings.h"

#include <atomic>
#include <chrono>

#include "host/warnings.h"
#include "host/wire_log_format.h"

namespace host {

namespace {

constexpr size_t kDateLength = 10;  // "YYYY-MM-DD"

constexpr const char *kUnavailable = "could not be opened: ";
constexpr const char *kLost = "went away: ";
constexpr const char *kRetrying = " (trying again every second)";

// Keeps the keys of two objects apart even when they have the same port name.
std::atomic<int> g_next_id{0};

}  // namespace

WireWarnings::WireWarnings(std::string port, std::string url, Clock clock, TimeText time_text)
    : port_(std::move(port)),
      url_(std::move(url)),
      id_(g_next_id++),
      clock_(std::move(clock)),
      time_text_(std::move(time_text)) {}

WireWarnings::~WireWarnings() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!down_) return;
  const std::string text = head() + what_ + "; down since " + when(since_us_, clock_()) + " and still down at the end";
  // Not open any more, so this text is final; it replaces the spell's warning if that is still
  // held, and is otherwise a further one.
  warn_as(key(), text, text, false);
}

std::string WireWarnings::key() const {
  // The spell number gives each outage its own key, so a later one does not overwrite an earlier
  // one still held.
  return port_ + " #" + std::to_string(id_) + " spell " + std::to_string(spell_);
}

int64_t WireWarnings::wall_clock_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::string WireWarnings::local_seconds(int64_t us) {
  // 10 characters of date, a space and 8 of time make 19.
  return local_time_text(us).substr(0, kDateLength + 9);  // the microseconds cut
}

std::string WireWarnings::head() const { return port_ + ": wire " + url_; }

std::string WireWarnings::when(int64_t us, int64_t other) const {
  const std::string text = time_text_(us);
  const bool same_day = text.compare(0, kDateLength, time_text_(other), 0, kDateLength) == 0;
  // The date is left out when both times fall on the same day; the 1 skips the space after it.
  return same_day ? text.substr(kDateLength + 1) : text;
}

void WireWarnings::start_or_add(const std::string &how, const std::string &reason) {
  const int64_t now = clock_();
  if (!down_) {
    down_ = true;
    ++spell_;
    since_us_ = now;
    what_ = " " + how + reason;
  } else {
    // The start time stays that of the first failure, while the reasons add up.
    what_ += ", then " + how + reason;
  }
  warn_as(key(), head() + " " + how + reason + kRetrying,
          head() + what_ + "; down since " + when(since_us_, now) + " and still down", true);
}

void WireWarnings::status(Wire::Status status, const std::string &text) {
  // Held through the calls to warn_as(), which takes the lock of the warnings inside it;
  // start_or_add() relies on it being held.
  std::lock_guard<std::mutex> lock(mu_);
  switch (status) {
    case Wire::Status::kOpen: {
      // A wire that opens without having failed says nothing.
      if (!down_) return;
      down_ = false;
      const int64_t now = clock_();
      const std::string span = "; down from " + when(since_us_, now) + " to " + when(now, since_us_);
      warn_as(key(), head() + " is back" + span, head() + what_ + span, false);
      return;
    }
    case Wire::Status::kUnavailable: start_or_add(kUnavailable, text); return;
    case Wire::Status::kLost: start_or_add(kLost, text); return;
    case Wire::Status::kGone: warn(head() + " " + kLost + text + " (a pseudo-terminal does not come back)"); return;
    case Wire::Status::kRefused: warn(head() + " refused: " + text); return;
    case Wire::Status::kTrouble: warn(head() + ": " + text); return;
    case Wire::Status::kDegraded:  // warned of with its trouble
    case Wire::Status::kRecovered: return;
  }
}

}  // namespace host
