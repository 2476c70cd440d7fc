// pc::BreakHold: a stretch of the main flow that a break waits for.
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/machine_impl.h"

namespace pc {

BreakHold::BreakHold() { Machine::current().hold_break(); }

BreakHold::~BreakHold() { Machine::current().release_break(); }

void Machine::hold_break() {
  if (impl_->on_main()) ++impl_->break_holds;
}

// Letting go raises nothing itself: a hold also ends on the way out of an
// exception, and its destructor must not throw.  The first wait or poll after
// it raises a break that came meanwhile.
void Machine::release_break() {
  if (impl_->on_main() && impl_->break_holds > 0) --impl_->break_holds;
}

}  // namespace pc
