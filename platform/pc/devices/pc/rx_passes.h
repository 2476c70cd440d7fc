// The one owner of what a UART's receiver gathers and when: its passes.
//
// A byte after a quiet spell is delivered at once and starts a flow.  While
// the flow lasts, bytes are delivered in passes about a window apart (about
// a frame: the screen shows them no more often anyway), each pass taking
// what is due by then, and bytes due up to `early` later (a line's last
// bytes are still on the wire by a character or two; on their own they
// would make a pass of their own).  A line that reads from a device is told
// when to hand over what it gathered (next_take()): at the next pass, or,
// once a pass is under way and the line has not handed over for it, at
// once.  A hand-over during a pass is that pass, and the next one falls a
// window after it: the passes follow the line's hand-overs, so a line
// that wakes a little late, or a peer whose writes come a little slower
// than the window, costs no pass of its own.  Where the line hands over
// as bytes come (it does not gather), the pacer's deliveries keep the
// passes on a grid, a pass lasting `join` for what comes a moment late.
// A flow ends when a pass under way sees neither a hand-over nor a
// delivery for a whole window.  How much the line may hand over is the
// room the queue has (the rest waits in the device).  Pure: the caller
// passes the clock.
#pragma once

#include <chrono>
#include <cstddef>

#include "pc/serial_line.h"

namespace pc {

class RxPasses {
 public:
  using Time = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  RxPasses(Duration window, Duration join) : window_(window), join_(join) {}

  // When a byte that the line would have carried by `due` is delivered.
  Time deliver_at(Time due, Time now, Duration early) const {
    const State s = at(now);
    if (!s.flowing) return due;
    if (now >= s.pass) return due - early <= now ? now : due;
    return due > s.pass ? due : s.pass;
  }
  // When the line should hand over what it gathers; the epoch: at once.
  Time next_take(Time now) const {
    const State s = at(now);
    if (!s.flowing || now >= s.pass) return {};
    return s.pass;
  }
  // What the line hands over next, with `free` places in the queue.
  RxTake next_take(Time now, size_t free) const { return RxTake{free, next_take(now)}; }
  bool flowing(Time now) const { return at(now).flowing; }
  // A byte was delivered at `now`.
  void delivered(Time now) {
    s_ = at(now);
    if (!s_.flowing)
      s_ = State{true, now + window_, false};
    else if (now >= s_.pass)
      s_.delivered = true;
  }
  // The line handed bytes over at `now` (and what was due of them has been
  // delivered): during a pass, that was the pass.
  void taken(Time now) {
    s_ = at(now);
    if (s_.flowing && now >= s_.pass) s_ = State{true, now + window_, false};
  }

 private:
  struct State {
    bool flowing = false;
    Time pass{};             // the next pass, or the one under way
    bool delivered = false;  // the pass under way delivered something
  };
  // The state as it stands at `now`: passes gone by move the grid on.
  State at(Time now) const {
    State s = s_;
    while (s.flowing && now >= s.pass + join_) {
      if (s.delivered) {
        s.pass += window_;
        s.delivered = false;
      } else if (now >= s.pass + window_) {
        s.flowing = false;
      } else {
        break;  // under way until the line hands over, a window at most
      }
    }
    return s;
  }

  Duration window_;
  Duration join_;
  State s_;
};

}  // namespace pc
