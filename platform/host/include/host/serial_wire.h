// The host end of a COM port's wire, chosen by a URL as pyserial users know
// them:
//
//   a device path      termios in raw mode, frame and DTR / RTS from the UART
//   loop://            a loopback plug: what is sent comes back
//   socket://HOST:PORT a raw TCP connection (a serial server such as ser2net)
//   rfc2217://HOST:PORT a serial server speaking RFC 2217 (Telnet with the
//                      com port option): the UART's rate, frame and DTR /
//                      RTS are set on the remote port, its modem lines read back
//   none               no wire: nothing arrives, what is sent is dropped
//
// How it works: every wire but "none" runs one thread of its own.  A device
// or socket is opened when the program first uses the port, not before.  A
// wire
// that cannot be opened, or that goes away, leaves the port without a wire
// (nothing arrives, sends are dropped) and is tried again about once a
// second (retry_ms); when it comes back, the frame and modem lines the UART gave last
// are applied to it again.  Each change of state is told to the observer
// (from the wire's thread): the port's owner warns, logs it and shows the
// notice line while the wire is down (serial_ports.h), so a wire of any
// kind gets all three by reporting its statuses.
//
// The one header of the host that users outside it see: a tool that needs a
// wire and no machine (keypad-sim) opens and drives wires through it alone.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/fault.h"
#include "pc/serial_line.h"

namespace host {

class Wire : public pc::SerialLine {
 public:
  enum class Status {
    kOpen,         // text: the wire's name
    kUnavailable,  // could not be opened; text: the reason (told once per reason)
    kLost,         // went away (tried again later); text: the reason
    kGone,         // went away for good (a pseudo-terminal named directly); text: the reason
    kRefused,      // never to be opened (the program's own terminal); text: the reason
    kTrouble,      // open, but a setting did not take; text: what and why
    // Open, but the far end does not do all the wire promises (a serial
    // server that does not take the port's settings): text: what it fails
    // at.  It lasts until `kRecovered`, or until the wire is lost.
    kDegraded,
    kRecovered,  // the far end does again what `kDegraded` said; text: the wire's name
  };
  using Observer = std::function<void(Status, const std::string &text)>;

  // The wire as the user named it ("/dev/ttyS0", "loop://", ...).
  virtual std::string name() const = 0;
  // Whether a byte sent now goes on its way: false while the wire is down
  // or absent ("none"), or while its peer has stopped taking bytes, when
  // send() drops the byte.  The wire log asks before each send, so a byte
  // that never went out is logged as dropped.
  virtual bool carries() const = 0;

  // Whether the far end's modem lines (CTS, DSR, RI, DCD) reach the sink:
  // a serial device or an RFC 2217 server; not a pseudo-terminal, a raw
  // socket, loop:// or none.  Known once the wire is open.
  virtual bool carries_modem_inputs() const { return false; }

  // A break on the line (the far end reads a space held longer than a
  // character) from set_break(true) until set_break(false).  Only a wire
  // that carries modem lines carries a break (a serial device: TIOCSBRK /
  // TIOCCBRK; an RFC 2217 server: SET-CONTROL break on / off); on any
  // other, set_break() does nothing and gives false.  Like set_modem(), it
  // never waits for the wire.
  virtual bool set_break(bool on) {
    (void)on;
    return false;
  }
};

// Whether `url` is of a form make_wire takes: no fault when it is, else what
// is wrong, in words for the user ("port 99999 is out of range (1 to 65535)").
// Only the form is judged: a missing device or a server that does not
// answer is a well-formed wire that is away.  Every program and tool checks
// a wire it is given with this before it starts, and refuses a malformed one.
Fault check_wire_url(const std::string &url);

// The wire a URL names.  A malformed URL (check_wire_url) gives a wire that
// never opens (the observer is told why).  A wire that cannot be opened, or
// went away, is tried again every `retry_ms`.
constexpr int kWireRetryMs = 1000;
std::unique_ptr<Wire> make_wire(const std::string &url, Wire::Observer observer, int retry_ms = kWireRetryMs);

// A wire on a descriptor the caller has open already (the master side of a
// pseudo-terminal pair of its own), `name` being what the observer hears it
// called.  The wire works on duplicates of `fd`, so losing it and ending it
// leave `fd` open; the caller keeps it open while the wire lives.
std::unique_ptr<Wire> make_descriptor_wire(const std::string &name, int fd, Wire::Observer observer);

// The wire of COM1 / COM2 from QLX_COM1 / QLX_COM2; unset or empty gives
// /dev/ttyS0 / /dev/ttyS1.
std::string wire_url_from_env(int port);

}  // namespace host
