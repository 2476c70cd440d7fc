// The test machine's idle rule: the next scripted step, else a feed from
// another thread, else the program waits for input nothing will give and
// the test ends here, naming the wait, instead of hanging until its time-out.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "tests/support/test_machine.h"

namespace pc {

namespace {

[[noreturn]] void stuck(const char *message) {
  std::fprintf(stderr, "virtual PC: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

Machine::Idle TestMachine::program_idle(IdleWait wait, uint64_t idle_ms) {
  if (in_step_) return Idle::kOutside;  // a step's own waits: the step goes on after them
  if (on_idle) {
    in_step_ = true;
    const bool ran = on_idle();
    in_step_ = false;
    if (ran) return Idle::kStepRan;
  }
  if (feeds_.load() > 0) return Idle::kOutside;
  if (wait == IdleWait::kKey) stuck("key_wait: the program waits for a key and no step is left");
  if (idle_ms >= idle_limit_ms) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "WaitForEvent: the program has waited %" PRIu64
                  " ms of machine time with nothing pending and no step is left",
                  idle_ms);
    stuck(message);
  }
  return Idle::kNothing;
}

}  // namespace pc
