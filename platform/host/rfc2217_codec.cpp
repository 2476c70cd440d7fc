/*
 * Speaks the client side of telnet with the COM port option, which controls a serial port over a
 * network connection. start() offers the options and starts the answer timer; decode() then
 * separates port data from telnet commands and collects replies, agreement, refusal and modem
 * state in Events. Line and control settings are remembered whenever they are given, but go out
 * only once the port is controlled, and agreement sends the remembered ones. The parser state is
 * kept between decode() calls, so a command may be split across reads.
 */
#include "host/rfc2217_codec.h"

#include <cstring>

namespace host::rfc2217 {

namespace {

// SET-PARITY values by the UART's parity letter.
struct ParityCode {
  char parity;
  uint8_t value;
};
constexpr ParityCode kParityCodes[] = {{'N', 1}, {'O', 2}, {'E', 3}, {'M', 4}, {'S', 5}};

// SET-STOPSIZE values: 1 one stop bit, 2 two, 3 one and a half.
constexpr uint8_t kStopOne = 1, kStopTwo = 2, kStopOneAndHalf = 3;

// An IAC inside a value is doubled, or the receiver would read it as the start of a command.
void append_escaped(uint8_t b, std::vector<uint8_t> *out) {
  out->push_back(b);
  if (b == kIac) out->push_back(kIac);
}

void append_verb(uint8_t verb, uint8_t option, std::vector<uint8_t> *out) {
  out->insert(out->end(), {kIac, verb, option});
}

}  // namespace

void append_command(uint8_t cmd, const std::vector<uint8_t> &value, std::vector<uint8_t> *out) {
  out->insert(out->end(), {kIac, kSb, kComPort});
  append_escaped(cmd, out);
  for (uint8_t b : value) append_escaped(b, out);
  out->insert(out->end(), {kIac, kSe});
}

void append_line(const pc::LineSettings &s, std::vector<uint8_t> *out) {
  const uint32_t r = s.rate;
  // The rate goes most significant byte first: 9600 is 0x2580 and is sent as 00 00 25 80.
  append_command(kSetBaudrate, {uint8_t(r >> 24), uint8_t(r >> 16), uint8_t(r >> 8), uint8_t(r)}, out);
  append_command(kSetDatasize, {uint8_t(s.data_bits)}, out);
  // A letter missing from the table is sent as 1, no parity.
  uint8_t parity = 1;
  for (const ParityCode &p : kParityCodes)
    if (p.parity == s.parity) parity = p.value;
  append_command(kSetParity, {parity}, out);
  // Any stop_bits other than 1 means the long stop, which is one and a half bits with 5 data bits
  // and two otherwise.
  uint8_t stop = s.stop_bits == 1 ? kStopOne : s.data_bits == 5 ? kStopOneAndHalf : kStopTwo;
  append_command(kSetStopsize, {stop}, out);
}

void append_control(bool dtr, bool rts, std::vector<uint8_t> *out) {
  append_command(kSetControl, {dtr ? kDtrOn : kDtrOff}, out);
  append_command(kSetControl, {rts ? kRtsOn : kRtsOff}, out);
}

// The COM port option is accepted in one direction only: the client performs it, and a server
// offering to do so is answered with DONT.
bool Client::we_do(uint8_t option) { return option == kBinary || option == kSga || option == kComPort; }
bool Client::they_do(uint8_t option) { return option == kBinary || option == kSga; }

void Client::start(std::vector<uint8_t> *out, int64_t now_ms) {
  state_ = State::kData;
  offered_at_ = now_ms;
  sb_.clear();
  std::memset(us_, 0, sizeof us_);
  std::memset(them_, 0, sizeof them_);
  for (uint8_t option : {kBinary, kSga, kComPort}) {
    // Marked as asked, so the server's DO is taken as the answer to this WILL and is not answered
    // again.
    us_[option] = Q::kWantYes;
    append_verb(kWill, option, out);
  }
  for (uint8_t option : {kBinary, kSga}) {
    them_[option] = Q::kWantYes;
    append_verb(kDo, option, out);
  }
}

void Client::encode_data(const uint8_t *data, size_t n, std::vector<uint8_t> *out) {
  const uint8_t *end = data + n;
  while (data < end) {
    // Runs without IAC go in one piece.
    const uint8_t *iac = static_cast<const uint8_t *>(std::memchr(data, kIac, size_t(end - data)));
    // The run includes the IAC itself and the second one is added after it: 41 FF 42 becomes 41 FF
    // FF 42.
    const uint8_t *stop = iac ? iac + 1 : end;
    out->insert(out->end(), data, stop);
    if (iac) out->push_back(kIac);
    data = stop;
  }
}

void Client::send_settings(std::vector<uint8_t> *out) {
  if (have_line_) append_line(line_, out);
  if (have_control_) append_control(dtr_, rts_, out);
}

void Client::set_line(const pc::LineSettings &s, std::vector<uint8_t> *out) {
  line_ = s;
  have_line_ = true;
  if (port_controlled()) append_line(s, out);
}

void Client::set_break(bool on, std::vector<uint8_t> *out) {
  // Unlike line and control settings, a break is not remembered: before the port is controlled the
  // call has no effect.
  if (port_controlled()) append_command(kSetControl, {on ? kBreakOn : kBreakOff}, out);
}

void Client::set_control(bool dtr, bool rts, std::vector<uint8_t> *out) {
  dtr_ = dtr;
  rts_ = rts;
  have_control_ = true;
  if (port_controlled()) append_control(dtr, rts, out);
}

void Client::command(uint8_t verb, uint8_t option, Events *ev) {
  std::vector<uint8_t> *out = &ev->reply;
  switch (verb) {
    case kDo:
      if (!we_do(option)) {
        append_verb(kWont, option, out);
      } else if (us_[option] != Q::kYes) {
        // Only a DO that the client did not ask for needs a WILL. Answering the reply to an own
        // offer could make both sides acknowledge each other without end.
        if (us_[option] == Q::kNo) append_verb(kWill, option, out);
        us_[option] = Q::kYes;
        if (option == kComPort) {
          ev->agreed = true;
          // Settings given before agreement were only stored, so they are sent now.
          send_settings(out);
        }
      }
      return;
    case kDont:
      if (us_[option] == Q::kNo) return;
      // A DONT that refuses a pending offer needs no answer; one that ends an agreed option is
      // confirmed with WONT.
      if (us_[option] == Q::kYes) append_verb(kWont, option, out);
      us_[option] = Q::kNo;
      if (option == kComPort) ev->refused = true;
      return;
    case kWill:
      if (!they_do(option)) {
        append_verb(kDont, option, out);
      } else if (them_[option] != Q::kYes) {
        if (them_[option] == Q::kNo) append_verb(kDo, option, out);
        them_[option] = Q::kYes;
      }
      return;
    case kWont:
      if (them_[option] == Q::kNo) return;
      if (them_[option] == Q::kYes) append_verb(kDont, option, out);
      them_[option] = Q::kNo;
      return;
  }
}

void Client::subnegotiation(Events *ev) {
  if (sb_option_ != kComPort || sb_.empty()) return;
  const uint8_t cmd = sb_[0];
  // The server's messages carry the client's command number plus kServerOffset; the state byte
  // follows the command.
  if (cmd == kServerOffset + kNotifyModemstate && sb_.size() >= 2) {
    ev->modem = sb_[1];
  } else if (cmd == kServerOffset + kSignature && sb_.size() == 1) {
    // An empty signature is the server asking for the client's.
    const char *text = kSignatureText;
    append_command(kSignature, std::vector<uint8_t>(text, text + std::strlen(text)), &ev->reply);
  }
  // Everything else is an acknowledgement or news the port has no use for
  // (line state, flow control suspend / resume): read and passed over.
}

void Client::after_iac(uint8_t b, uint8_t *buf, size_t *kept) {
  if (b == kIac) {
    buf[(*kept)++] = kIac;
    state_ = State::kData;
  } else if (b >= kWill) {
    verb_ = b;
    state_ = State::kNegotiate;
  } else if (b == kSb) {
    state_ = State::kSbOption;
  } else {
    state_ = State::kData;  // NOP, GA, data mark, break...: nothing for the port
  }
}

// Gives the milliseconds left to wait for the COM port answer, 0 when it is overdue, or -1 when
// none is awaited.
int64_t Client::deadline(int64_t now_ms) const {
  if (us_[kComPort] != Q::kWantYes) return -1;
  const int64_t left = offered_at_ + kAnswerMs - now_ms;
  return left > 0 ? left : 0;
}

size_t Client::decode(uint8_t *buf, size_t n, int64_t now_ms, Events *ev) {
  // Port data is packed to the front of buf in place. An input byte yields at most one output
  // byte, so writing never overtakes reading.
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = buf[i];
    switch (state_) {
      case State::kData:
        if (b == kIac)
          state_ = State::kIac;
        else
          buf[kept++] = b;
        break;
      case State::kIac: after_iac(b, buf, &kept); break;
      case State::kNegotiate:
        command(verb_, b, ev);
        state_ = State::kData;
        break;
      case State::kSbOption:
        sb_option_ = b;
        sb_.clear();
        state_ = State::kSb;
        break;
      case State::kSb:
        if (b == kIac)
          state_ = State::kSbIac;
        else if (sb_.size() < kMaxSubneg)
          sb_.push_back(b);
        break;
      case State::kSbIac:
        if (b == kIac) {
          if (sb_.size() < kMaxSubneg) sb_.push_back(kIac);
          state_ = State::kSb;
        } else if (b == kSe) {
          subnegotiation(ev);
          state_ = State::kData;
        } else {
          // A subnegotiation cut short by another command: it is dropped,
          // and the byte is read as what follows IAC.
          after_iac(b, buf, &kept);
        }
        break;
    }
  }
  // Tested after the input, so an answer in this same buffer still counts. It also runs with n =
  // 0, which lets a caller that waited out deadline() learn of the refusal without new data.
  if (us_[kComPort] == Q::kWantYes && now_ms - offered_at_ >= kAnswerMs) {
    // No answer is a refusal; a DO that comes later still finds agreement.
    us_[kComPort] = Q::kNo;
    ev->refused = true;
  }
  return kept;
}

}  // namespace host::rfc2217
