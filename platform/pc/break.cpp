// pc::on_break: a plain-function break handler for the programs, on the
// running machine's break hook; pc::BreakHold: a stretch the break waits for.
#include <functional>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/machine_impl.h"

namespace pc {

void on_break(void (*handler)()) {
  Machine::current().set_break_handler(handler ? std::function<void()>(handler) : std::function<void()>());
}

BreakHold::BreakHold() { Machine::current().hold_break(); }

BreakHold::~BreakHold() { Machine::current().release_break(); }

void Machine::hold_break() {
  if (impl_->on_main()) ++impl_->break_holds;
}

void Machine::release_break() {
  if (!impl_->on_main() || impl_->break_holds == 0) return;
  if (--impl_->break_holds == 0) impl_->check_break();
}

}  // namespace pc
