// The notice line: while a serial wire the program uses is down, or falls
// short of what it promises, the terminal presenter shows one line naming
// the port, the wire and the reason, e.g.
//
//   COM1 /dev/ttyUSB0: permission denied (is the user in group dialout?); retrying
//   COM1 rfc2217://labhost:2002: server does not control the port
//
// It lies outside the PC's screen memory (the screen dump never holds it):
// on the terminal's 26th row when it has one, otherwise over row 25, in
// white on red.  It goes when every wire is back.
//
// How it works: the serial ports' wire observers (on the wires' threads) set
// and clear one text per port; the presenter (main flow) reads the line at
// each frame and redraws it when its version moved.  Every change calls the
// waker the boot sets (the machine presents again at once, also while the
// program sleeps waiting for a key).  The line holds COM1's text, then
// COM2's, joined when both are down; a port the program has closed is left
// out, however its wire stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

// PC text attribute of the line: bright white on red.
constexpr uint8_t kNoticeAttr = 0x4F;
constexpr size_t kNoticeWidth = 80;

// "PORT WIRE: WHAT", within kNoticeWidth where it can be: a long wire name
// (/dev/serial/by-id/...) loses its start to "...", never the reason.
std::string notice_text(const std::string &port, const std::string &wire, const std::string &what);

// Port 0 (COM1) or 1 (COM2) is down with `text`; an empty text: it is up.
void notice_set(int port, const std::string &text);

// Whether the program uses the port now (noticed_line.h): only the text of
// a port in use is shown.  A port starts out unused.
void notice_port_in_use(int port, bool in_use);

// The line to show now; empty while nothing is down.
std::string notice_line();
// Moves at every change of the line.
uint64_t notice_version();

// Called after every change, from the thread that made it; nullptr: none.
void notice_on_change(std::function<void()> waker);

}  // namespace host
