// Warnings of the host side (a serial wire that cannot be opened or went
// away, a wire log that cannot be written): one line each on standard error.
//
// How it works: while the screen is not taken a warning is written at once.
// While it is taken, warnings are held, since they would land in the middle
// of the screen.  When the screen is given back, every warning of the run
// (also those already shown before the screen covered them) is written
// again, so the user sees them after the program.  The same text is kept
// once; at most kMaxWarningsKept are kept.  A crash while the screen is
// taken shows them too (crash_restore.h), from a copy kept ready for it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

constexpr size_t kMaxWarningsKept = 64;

void warn(const std::string &message);
void warnings_screen_taken(bool taken);

// The crash path's share: write the warnings held while the screen is taken
// to `fd`, once.  Async-signal-safe (no lock, no allocation).
void warnings_write_for_crash(int fd);

// The warnings kept so far, oldest first (for tests).
std::vector<std::string> warnings_kept();

}  // namespace host
