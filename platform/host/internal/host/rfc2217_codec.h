// Telnet with the com port option (RFC 854/855, BINARY 856, SUPPRESS-GO-AHEAD
// 858, COM-PORT-OPTION 2217), the client's side, as a pure byte-fed decoder
// and an encoder.  No descriptor, no thread: the wire feeds it what the
// server sent with the time, and writes out what it is given.
//
// How it works:
// - start() begins a connection: the client offers BINARY, SUPPRESS-GO-AHEAD
//   and COM-PORT-OPTION (WILL) and asks the server for BINARY and
//   SUPPRESS-GO-AHEAD (DO).  The stream is taken as binary from the start:
//   data bytes travel as they are, only 0xFF (IAC) is doubled.
// - decode() takes any piece of the server's stream, however TCP split it:
//   data bytes stay (moved to the front of the buffer, IAC IAC undoubled);
//   commands and subnegotiations are taken out and acted on.  Option
//   negotiation follows RFC 1143's rules, so it never loops: an option that
//   is already as asked is not answered again, an option the client does
//   not know is refused (DONT to WILL, WONT to DO).
// - The port's frame and modem lines (set_line, set_control) go out as
//   SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE and SET-CONTROL once
//   the server has agreed to the option (DO COM-PORT-OPTION); what was asked
//   before is kept and sent then.  The server's acknowledgements are read and
//   passed over: nothing ever waits for one.
// - NOTIFY-MODEMSTATE from the server gives its modem lines in the bit order
//   of the 8250's modem status register (CTS 0x10, DSR 0x20, RI 0x40, DCD
//   0x80; deltas in the low nibble).
// - A server that refuses the option (DONT COM-PORT-OPTION), or leaves the
//   offer unanswered for kAnswerMs (a server that speaks no Telnet at all),
//   is told once per connection; the stream stays a plain Telnet byte
//   stream, and a late agreement is still taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/serial_line.h"

namespace host::rfc2217 {

// Telnet commands and options.
constexpr uint8_t kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kIac = 255;
constexpr uint8_t kBinary = 0, kSga = 3, kComPort = 44;

// COM-PORT-OPTION commands, client to server (the server answers each with
// the same code plus 100).
constexpr uint8_t kSignature = 0, kSetBaudrate = 1, kSetDatasize = 2, kSetParity = 3, kSetStopsize = 4, kSetControl = 5,
                  kNotifyModemstate = 7;
constexpr uint8_t kServerOffset = 100;

// SET-CONTROL values for the modem lines.
constexpr uint8_t kBreakOn = 5, kBreakOff = 6, kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;

// One subnegotiation IAC SB COM-PORT-OPTION cmd value... IAC SE, with IAC
// doubled inside, appended to `out`.
void append_command(uint8_t cmd, const std::vector<uint8_t> &value, std::vector<uint8_t> *out);
// The four commands that give a server port the frame, in the order RFC
// 2217 recommends: baud rate, data size, parity, stop size (2 stop bits with
// 5 data bits are 1.5, as on the 8250).
void append_line(const pc::LineSettings &s, std::vector<uint8_t> *out);
// SET-CONTROL for DTR, then for RTS.
void append_control(bool dtr, bool rts, std::vector<uint8_t> *out);

class Client {
 public:
  // What one decode() found beside the data.
  struct Events {
    std::vector<uint8_t> reply;  // for the server, in order (answers, the kept settings)
    int modem = -1;              // the server's last NOTIFY-MODEMSTATE value; -1: none
    bool refused = false;        // the server refused the com port option just now
    bool agreed = false;         // the server agreed to the com port option just now
  };

  // The longest subnegotiation kept; longer ones are read to their end and
  // cut (none the client acts on is longer than a few bytes).
  static constexpr size_t kMaxSubneg = 64;
  // How long the offer of the com port option waits for an answer.
  static constexpr int64_t kAnswerMs = 3000;

  // A new connection at `now_ms` (any steady clock in ms): every state back
  // to the start, the client's offers appended to `out`.  The frame and
  // modem lines asked before are kept and go out once the server agrees.
  void start(std::vector<uint8_t> *out, int64_t now_ms);

  // Bytes from the server at `now_ms`, decoded in place: the data bytes are
  // moved to the front of `buf` and counted in the result.  With n = 0 it
  // only looks at the time.
  size_t decode(uint8_t *buf, size_t n, int64_t now_ms, Events *ev);

  // Milliseconds from `now_ms` until decode() should be called even without
  // bytes (an answer is overdue then); -1: nothing is awaited.
  int64_t deadline(int64_t now_ms) const;

  // The port's bytes as the stream carries them (IAC doubled), appended.
  static void encode_data(const uint8_t *data, size_t n, std::vector<uint8_t> *out);

  // The UART's frame and modem lines: appended to `out` now if the server
  // controls the port, else kept for when it agrees.
  void set_line(const pc::LineSettings &s, std::vector<uint8_t> *out);
  void set_control(bool dtr, bool rts, std::vector<uint8_t> *out);
  // A break on or off (SET-CONTROL 5 / 6): appended now if the server
  // controls the port, else dropped (a break is a moment, not a setting to
  // give again later).
  void set_break(bool on, std::vector<uint8_t> *out);

  // Whether the server has agreed to the com port option.
  bool port_controlled() const { return us_[kComPort] == Q::kYes; }

  // The text sent when the server asks for the client's signature.
  static constexpr const char *kSignatureText = "qlx serial port";

 private:
  enum class Q : uint8_t { kNo, kWantYes, kYes };  // RFC 1143 without the queue bit
  enum class State : uint8_t { kData, kIac, kNegotiate, kSbOption, kSb, kSbIac };

  void after_iac(uint8_t b, uint8_t *buf, size_t *kept);
  void command(uint8_t verb, uint8_t option, Events *ev);
  void subnegotiation(Events *ev);
  void send_settings(std::vector<uint8_t> *out);
  static bool we_do(uint8_t option);    // options this side agrees to enable
  static bool they_do(uint8_t option);  // options the server may enable

  State state_ = State::kData;
  int64_t offered_at_ = 0;  // when the com port option was offered
  uint8_t verb_ = 0;
  uint8_t sb_option_ = 0;
  std::vector<uint8_t> sb_;
  Q us_[256] = {};
  Q them_[256] = {};

  bool have_line_ = false;
  pc::LineSettings line_{};
  bool have_control_ = false;
  bool dtr_ = false, rts_ = false;
};

}  // namespace host::rfc2217
