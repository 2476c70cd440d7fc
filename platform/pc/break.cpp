// pc::on_break: a plain-function break handler for the programs, on the
// running machine's break hook.
#include <functional>

#include "pc/dos.h"
#include "pc/machine.h"

namespace pc {

void on_break(void (*handler)()) {
  Machine::current().set_break_handler(handler ? std::function<void()>(handler) : std::function<void()>());
}

}  // namespace pc
