#include "keypad.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "des/qlxdes.h"
#include "des/transkeys.h"
#include "pc/secrets.h"
#include "shown_text.h"

namespace keypad {

namespace {

// A scripted password is sent this long after the download has arrived: a
// real keypad replies only once its user has typed, never while the PC is
// still sending, and keydemo drops what comes before it starts waiting.  The
// margin is generous so that a PC kept from running for a moment (a loaded
// machine, a sanitizer build) still starts waiting before the reply comes.
constexpr std::chrono::milliseconds kScriptedTyping{300};

}  // namespace

Keypad::Keypad(ReadScript script, const char *keys, Send send, Say say)
    : script_(std::move(script)), keys_(keys), send_(std::move(send)), say_(std::move(say)) {}

Keypad::~Keypad() { pc::wipe_secret(work_key_, sizeof work_key_); }

int Keypad::wait_ms(Clock::time_point now) const {
  if (!scripted_) return -1;
  if (now >= due_) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due_ - now).count());
}

void Keypad::at(Clock::time_point now) {
  if (!scripted_ || now < due_) return;
  const std::string password = *scripted_;
  scripted_.reset();
  reply(password);
}

void Keypad::bytes(const std::vector<uint8_t> &in, Clock::time_point now) {
  for (const uint8_t b : in) {
    for (const Command &c : decoder_.feed(b)) command(c, now);
  }
}

void Keypad::typed(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!waiting_) {
    say_("no read is waiting for a password; line ignored");
    return;
  }
  if (line.size() > 8) {
    say_("password of " + std::to_string(line.size()) + " characters, at most 8: type it again");
    return;
  }
  waiting_ = false;
  reply(line);
}

void Keypad::command(const Command &c, Clock::time_point now) {
  switch (c.kind) {
    case Command::open_entry:
    case Command::open_retry:
      abandon();
      input_mode_ = true;
      say_(c.kind == Command::open_entry ? "open 1" : "open 2");
      break;
    case Command::close:
      abandon();
      input_mode_ = false;
      say_("close");
      break;
    case Command::stray: {
      char text[32];
      std::snprintf(text, sizeof text, "unexpected byte %02X", c.byte);
      say_(text);
      break;
    }
    case Command::download: download(c.digits, now); break;
  }
}

// A new command ends the read in progress, typed or scripted.
void Keypad::abandon() {
  if (waiting_ || scripted_) say_("read " + std::to_string(reads_) + " abandoned");
  waiting_ = false;
  scripted_.reset();
}

void Keypad::download(const std::string &digits, Clock::time_point now) {
  std::string fault;
  const std::optional<Download> d = parse_download(digits, &fault);
  if (!d) {
    say_("download malformed: " + fault);
    return;
  }
  abandon();
  if (!input_mode_) {
    say_("download index " + std::to_string(d->index) + " ignored: not in input mode (no open)");
    return;
  }
  ++reads_;
  std::memcpy(work_key_, d->encrypted_key, sizeof work_key_);
  des_ctx dc;
  des_key(&dc, keys_ + d->index * TRANSKEY_STRIDE);
  des_dec(&dc, work_key_);
  des_clear(&dc);
  say_("download index " + std::to_string(d->index) + " (read " + std::to_string(reads_) + ")");
  if (flag_at(script_.silent, reads_)) {
    say_("silent (read " + std::to_string(reads_) + ")");
    return;
  }
  if (script_.passwords && reads_ <= static_cast<int>(script_.passwords->size())) {
    scripted_ = (*script_.passwords)[reads_ - 1];
    due_ = now + kScriptedTyping;
    return;
  }
  waiting_ = true;
  // The one line a person at the keypad needs; the next one names the read.
  say_("keydemo waits for a password (about 10 s): type it here and press Enter");
  say_("type the password for read " + std::to_string(reads_) + " (at most 8 characters) and Enter");
}

void Keypad::reply(const std::string &password) {
  ReplyTweaks t;
  t.stray = flag_at(script_.stray, reads_);
  if (const std::optional<std::string> z = script_.zero.at(reads_); z && !z->empty()) t.zero_at = std::atoi(z->c_str());
  const std::vector<uint8_t> frame = build_reply(work_key_, password.substr(0, 8), t);
  pc::wipe_secret(work_key_, sizeof work_key_);
  for (const uint8_t b : frame) send_(b);
  std::string line = "reply " + quoted(password.substr(0, 8));
  if (t.stray) line += " stray";
  if (t.zero_at >= 0) line += " zero " + std::to_string(t.zero_at);
  say_(line);
}

}  // namespace keypad
