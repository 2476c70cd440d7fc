// What the platform tells a program about its run, beyond its screen and
// devices: the rate slots its command line gave (--rates, for a program
// whose ProgramInfo asks for the option), and a way to say something to the
// user that must not land in the middle of the screen.
//
// How it works: implemented on the host side (platform/host/program_run.cpp).
// The command line is checked at boot, before the program's global objects
// are built, so a refused --rates never reaches the program (usage, exit 2);
// what the program sees here is a table it can run.  A warning goes to
// standard error once: at once while the screen is not taken, else after it
// is given back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace pc {

using RateTable = std::array<uint32_t, 4>;

// The four rate slots --rates gave for this run (slots it left out hold
// their default); empty when the option was not given.
std::optional<RateTable> command_line_rate_slots();

// One line for the user on standard error, once, never over the screen.
void warn_user(const std::string &message);

}  // namespace pc
