// When a UART's pacer delivers the bytes it has received: in passes.
//
// A byte after a quiet spell is delivered at once and starts a flow.  While
// the flow lasts, bytes are delivered in passes one window apart (about a
// frame: the screen shows them no more often anyway), each pass taking what
// is due by then; a line that reads from a device hands over what it
// gathered when a pass falls due (next_take()), and since its thread wakes
// a moment late, what is handed over up to `join` after a pass still joins
// that pass.  A pass that delivers nothing ends the flow.  Passes keep to
// their grid, whoever delivers at them, so a pacer that wakes at a pass for
// a byte of its own does not push the line's hand-over into the next one.
// Pure: the caller passes the clock.
#pragma once

#include <algorithm>
#include <chrono>

namespace pc {

class RxPasses {
 public:
  using Time = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  RxPasses(Duration window, Duration join) : window_(window), join_(join) {}

  // When a byte that the line would have carried by `due` is delivered.
  // A pass under way also takes bytes due up to `early` after now (the last
  // of those the line handed over are still on the wire by a character or
  // two; on their own they would make a pass of their own).
  Time deliver_at(Time due, Time now, Duration early) const {
    const State s = at(now);
    if (!s.flowing) return due;
    if (now >= s.pass) return due - early <= now ? now : due;
    return std::max(due, s.pass);
  }
  // When the line should hand over what it gathers; the epoch: at once.
  Time next_take(Time now) const {
    const State s = at(now);
    if (!s.flowing) return {};
    return now < s.pass ? s.pass : s.pass + window_;
  }
  bool flowing(Time now) const { return at(now).flowing; }
  // A byte was delivered at `now`.
  void delivered(Time now) {
    s_ = at(now);
    if (!s_.flowing)
      s_ = State{true, now + window_, false};
    else if (now >= s_.pass)
      s_.delivered = true;
  }

 private:
  struct State {
    bool flowing = false;
    Time pass{};             // the next pass, or the one under way (within join)
    bool delivered = false;  // that pass delivered something
  };
  // The state as it stands at `now`: passes gone by move the grid on.
  State at(Time now) const {
    State s = s_;
    while (s.flowing && now >= s.pass + join_) {
      if (!s.delivered) {
        s.flowing = false;
        break;
      }
      s.pass += window_;
      s.delivered = false;
    }
    return s;
  }

  Duration window_;
  Duration join_;
  State s_;
};

}  // namespace pc
