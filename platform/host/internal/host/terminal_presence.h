// Whether a program started here has anything to draw on.
//
// The screen goes to the controlling terminal (/dev/tty) and, when QLX_VIDEO
// names a file, to the screen dump.  Started with neither (from a service,
// or under setsid with standard input from /dev/null) a full-screen program
// would run unseen for ever; the boot refuses that instead.
#pragma once

namespace host {

// /dev/tty can be opened: the process has a controlling terminal.
bool has_controlling_terminal();

// A controlling terminal, or a non-empty QLX_VIDEO.
bool has_somewhere_to_draw();

}  // namespace host
