// The machine the tests run programs on.  It lives with the tests, not in
// the platform: no shipped program has a use for it, and a program cannot
// even name it (its include path holds no test folder).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "pc/machine.h"

namespace pc {

// A headless machine, fake clock, hand-driven tick, installed as the running
// machine for the lifetime of the object.
//
// The test drives the program through on_idle: each time the program goes
// idle (see program_idle) on_idle runs on the program's thread and does the
// next step of the test's script (push a key, inject bytes, tick, look at
// the screen), returning true; it returns false once it has no step left.
// A program that then waits for input nothing can give fails the test at
// once, with the wait named on stderr (the process aborts):
// - a key wait fails as soon as it finds no key, no step and no feed;
// - WaitForEvent, which with the fake clock returns after moving the clock
//   by its limit (so a program waiting for a time-out gets it), fails once
//   such waits with nothing pending have passed idle_limit_ms of machine
//   time in a row: the program waits for something other than the clock.
// A test whose other threads feed the program while it waits (keys pushed,
// ticks, bytes, a break asked for) holds a Feed open meanwhile: idle waits
// then wait for that thread as a running program waits for its terminal.
class TestMachine : public Machine {
 public:
  TestMachine() : Machine(MachineOptions{false, true}) {}

  std::function<bool()> on_idle;
  uint64_t idle_limit_ms = 60 * 60 * 1000;

  // While one is open, something outside the main flow may feed it.
  class Feed {
   public:
    explicit Feed(TestMachine &m) : m_(m) { m_.feeds_.fetch_add(1); }
    ~Feed() { m_.feeds_.fetch_sub(1); }
    Feed(const Feed &) = delete;
    Feed &operator=(const Feed &) = delete;

   private:
    TestMachine &m_;
  };

 protected:
  Idle program_idle(IdleWait wait, uint64_t idle_ms) override;

 private:
  std::atomic<int> feeds_{0};
  bool in_step_ = false;
};

}  // namespace pc
