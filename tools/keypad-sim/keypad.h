// The simulated keypad: what it does with the commands keydemo sends and
// with the passwords its user types, and the replies it makes.
//
// It answers as the keypad would: open (entry or retry) puts it into input
// mode, the key download gives it a work key (decrypted under the transport
// key whose index the download names) and starts a read, and once its user
// has typed a password (or, from the script's passwords, 300 ms after the
// download has arrived, as if typed at once) it sends the password block
// encrypted under that work key and forgets the key; close leaves input
// mode.  A new command ends the read in progress.  The read script may put a
// stray byte ahead of a read's reply frame, a zero byte into it, or keep the
// read from being answered at all.
//
// How it works: the keypad is fed the wire's bytes, the typed lines and the
// time, and calls out for everything it does: `send` for each byte of a reply
// (in order), `say` for a line to its user (every command received and every
// reply sent, one line each, as plain text that may hold any byte).  It never
// reads a clock itself, so a scripted reply is due at a time the caller
// passes in and asks after with wait_ms() and at().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keypad_protocol.h"
#include "read_script.h"

namespace keypad {

class Keypad {
 public:
  using Clock = std::chrono::steady_clock;
  using Send = std::function<void(uint8_t)>;
  using Say = std::function<void(const std::string &)>;

  // `keys` is the transport key table (TRANSKEY_TABLE_SIZE characters, the
  // keys file's layout); it must outlive the keypad.
  Keypad(ReadScript script, const char *keys, Send send, Say say);
  ~Keypad();
  Keypad(const Keypad &) = delete;
  Keypad &operator=(const Keypad &) = delete;

  // How long the caller may sleep before a scripted reply is due: -1 when
  // none is pending.
  int wait_ms(Clock::time_point now) const;

  // Sends the scripted reply once it is due.
  void at(Clock::time_point now);

  // Bytes from the wire, arrived at `now`.
  void bytes(const std::vector<uint8_t> &in, Clock::time_point now);

  // A line typed by the keypad's user (without its line end; a CR before it
  // is dropped).
  void typed(std::string line);

 private:
  void command(const Command &c, Clock::time_point now);
  void abandon();
  void download(const std::string &digits, Clock::time_point now);
  void reply(const std::string &password);

  const ReadScript script_;
  const char *keys_;
  Send send_;
  Say say_;
  CommandDecoder decoder_;
  bool input_mode_ = false;
  bool waiting_ = false;                 // a read waits for a typed password
  std::optional<std::string> scripted_;  // the scripted password still to send
  Clock::time_point due_{};
  int reads_ = 0;
  uint8_t work_key_[8] = {};
};

}  // namespace keypad
