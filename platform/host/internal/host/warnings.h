// Warnings of the host side (a serial wire that cannot be opened or went
// away, a wire log that cannot be written): one line each on standard error.
//
// How it works: each warning is written once.  While the screen is not
// taken it is written at once (a terminal keeps it on its normal screen,
// which comes back when the program gives the screen back).  While it is
// taken, warnings are held, since they would land in the middle of the
// screen (the notice line says meanwhile what is down, notice_line.h), and
// written when the screen is given back.  The same text is kept, and
// written, once; at most kMaxWarningsKept are kept.  A crash while the
// screen is taken writes the held ones too (crash_restore.h), from a copy
// kept ready for it.
//
// A warning about something that may still change (a wire that is down)
// is keyed, and says one thing when written at once and another when held:
// a later warning of the same key replaces it while it is still held, so
// what is written when the screen is given back is true by then.  One
// written at once while the matter was open (before the screen was taken)
// is told again at the give-back, as it stands then.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

constexpr size_t kMaxWarningsKept = 64;

void warn(const std::string &message);
// `now` if written at once, `later` if held or told again; replaces the
// held warning of the same `key` (an empty key replaces nothing).  `open`:
// the matter is not settled, so `later` is told at the give-back even if
// `now` was written.
void warn_as(const std::string &key, const std::string &now, const std::string &later, bool open);
void warnings_screen_taken(bool taken);

// The crash path's share: write the warnings held while the screen is taken
// to `fd`, once.  Async-signal-safe (no lock, no allocation).
void warnings_write_for_crash(int fd);

// The warnings kept so far, oldest first (for tests).
std::vector<std::string> warnings_kept();

}  // namespace host
