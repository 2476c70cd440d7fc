// The warnings of one COM port's wire (warnings.h): what the user reads on
// standard error about a wire that could not be opened, went away, was
// refused or did not take a setting.
//
// How it works: the wire's statuses arrive one at a time from its thread.
// A spell down starts with "could not be opened" or "went away" and ends
// when the wire opens.  Its warning is keyed to the spell and says, when
// written at once, what is true then ("trying again every second"); held
// while the screen is taken, it is written when the screen is given back,
// so it says what is true by then: that the wire was down from when to when
// (local times), or that it is still down.  A reason the wire gives later
// in the same spell is added to it.  When the port ends (the program does)
// with its wire down, the spell is settled as still down at the end.  A wire
// that cannot come back, one refused for good and a setting that did not
// take are told as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "host/serial_wire.h"

namespace host {

class WireWarnings {
 public:
  using Clock = std::function<int64_t()>;                // microseconds since the epoch
  using TimeText = std::function<std::string(int64_t)>;  // "YYYY-MM-DD HH:MM:SS", local

  // `port` "COM1" or "COM2", `url` the wire as the user named it.
  WireWarnings(std::string port, std::string url, Clock clock = wall_clock_us, TimeText time_text = local_seconds);
  ~WireWarnings();
  WireWarnings(const WireWarnings &) = delete;
  WireWarnings &operator=(const WireWarnings &) = delete;

  void status(Wire::Status status, const std::string &text);

  static int64_t wall_clock_us();
  static std::string local_seconds(int64_t us);

 private:
  std::string head() const;
  // A time as the spell's texts show it: the time of day, with the date in
  // front when `other` (the spell's other end) falls on another day.
  std::string when(int64_t us, int64_t other) const;
  void start_or_add(const std::string &how, const std::string &reason);
  std::string key() const;  // of the current spell's warning

  const std::string port_, url_;
  const int id_;  // keys this port's spells apart from any other's
  const Clock clock_;
  const TimeText time_text_;

  std::mutex mu_;
  bool down_ = false;
  int spell_ = 0;  // numbers the spells, to key their warnings
  int64_t since_us_ = 0;
  std::string what_;  // " went away: hang-up", with the reasons told since
};

}  // namespace host
