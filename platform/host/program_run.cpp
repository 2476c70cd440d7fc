// The host's side of pc/program_run.h: the rate slots the boot took from the
// command line (set once, before the program's global objects are built, and
// only read after that) and the program's warnings, which join the host's
// own (warnings.h).
#include "pc/program_run.h"

#include "host/command_line.h"
#include "host/warnings.h"

namespace host {

namespace {

std::optional<pc::RateTable> &rate_slots() {
  static std::optional<pc::RateTable> slots;
  return slots;
}

}  // namespace

void set_command_line_rate_slots(const std::optional<pc::RateTable> &slots) { rate_slots() = slots; }

}  // namespace host

namespace pc {

std::optional<RateTable> command_line_rate_slots() { return host::rate_slots(); }

void warn_user(const std::string &message) { host::warn(message); }

}  // namespace pc
