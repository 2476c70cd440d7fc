// keypad-sim: a simulated DES PIN keypad on a serial wire, the other end of
// keydemo.
//
// It answers the keypad's commands as the keypad would: open (entry or
// retry) puts it into input mode, the key download gives it a work key
// (decrypted under the transport key whose index the download names, from
// the same keys file keydemo reads), and once its user has typed a password
// on standard input (or, from --password, 300 ms after the download has
// arrived, as if typed at once) it replies with the password block encrypted
// under that work key; close leaves input mode.
// Every command received is printed on standard output, one line each.
//
// How it works: the wire is the platform's (a device path or socket://, as
// the programs open them), or a pseudo-terminal pair it makes itself with
// --pty; the wire's thread hands received bytes over and wakes the loop
// through an eventfd, and one poll loop serves the wire, standard input, the
// signals that end it and the time a scripted reply is due.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "des/qlxdes.h"
#include "des/transkeys.h"
#include "host/serial_wire.h"
#include "keypad_protocol.h"
#include "pc/secrets.h"
#include "shown_text.h"

namespace {

const char kUsage[] =
    "Usage: keypad-sim (--wire URL | --pty [--link PATH]) [--password LIST]\n"
    "                  [--stray[=LIST]] [--zero N|LIST] [--silent[=LIST]] [-h|--help]\n"
    "A simulated DES PIN keypad for keydemo, at 9600 baud 8N1.\n"
    "  --wire URL       a wire as keydemo takes them: a device path (/dev/ttyUSB0, a\n"
    "                   pseudo-terminal's slave), socket://HOST:PORT or\n"
    "                   rfc2217://HOST:PORT\n"
    "  --pty            make a pseudo-terminal pair; the first output line is\n"
    "                   \"PTY <slave path>\"\n"
    "  --link PATH      with --pty: also make PATH a symbolic link to the slave\n"
    "  --password LIST  passwords for the reads, comma-separated, one per read (an\n"
    "                   empty item is an empty password), each sent 300 ms after its\n"
    "                   download has arrived; later reads wait for a line on\n"
    "                   standard input\n"
    "  --stray[=LIST]   a stray byte ahead of the reply frame\n"
    "  --zero N|LIST    a zero byte in place of frame byte N (0-17)\n"
    "  --silent[=LIST]  never answer\n"
    "  -h, --help       print this text\n"
    "A LIST holds one item per read (read 1 first; 1 or 0 for --stray and --silent,\n"
    "a number or nothing for --zero); reads past its end get nothing.  Without a\n"
    "list (or with a single value) the option applies to every read.\n"
    "Environment:\n"
    "  KEYDEMO_KEYS     transport keys file (default\n"
    "                   $XDG_CONFIG_HOME/keydemo/transport.keys)\n";

// A line on standard output (or, complain(), standard error), its control
// bytes shown as text.
void say(const std::string &line) {
  std::fputs(keypad::escape_controls(line).c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void complain(const std::string &line) {
  std::fputs(("keypad-sim: " + keypad::escape_controls(line) + "\n").c_str(), stderr);
}

std::vector<std::string> split(const std::string &list) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// An option's value per read: one value for every read, or a list with an
// item per read.
class PerRead {
 public:
  void set_all(const std::string &value) {
    all_ = value;
    every_ = true;
    items_.clear();
  }
  void set(const std::string &value) {
    if (value.find(',') == std::string::npos) {
      set_all(value);
    } else {
      every_ = false;
      items_ = split(value);
    }
  }
  // The item for read `n` (1-based), if any.
  std::optional<std::string> at(int n) const {
    if (every_) return all_;
    if (n >= 1 && n <= static_cast<int>(items_.size())) return items_[n - 1];
    return std::nullopt;
  }

 private:
  bool every_ = false;
  std::string all_;
  std::vector<std::string> items_;
};

bool flag_at(const PerRead &p, int n) {
  const std::optional<std::string> v = p.at(n);
  return v && (*v == "1" || *v == "y" || *v == "yes");
}

// Received bytes from the wire's thread, handed to the poll loop, which
// polls fd() and is woken on every arrival.
class Inbox : public pc::RxSink {
 public:
  Inbox() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Inbox() override {
    if (wake_fd_ >= 0) ::close(wake_fd_);
  }
  void receive(const uint8_t *data, size_t n) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      bytes_.insert(bytes_.end(), data, data + n);
    }
    if (wake_fd_ >= 0) {
      const uint64_t one = 1;
      const ssize_t w = ::write(wake_fd_, &one, sizeof one);
      (void)w;  // the count cannot fill up: every take() sets it back to zero
    }
  }
  std::vector<uint8_t> take() {
    uint64_t count;
    const ssize_t r = ::read(wake_fd_, &count, sizeof count);
    (void)r;  // EAGAIN: nothing posted since the last take(), the count is zero
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<uint8_t> out;
    out.swap(bytes_);
    return out;
  }
  int fd() const { return wake_fd_; }

 private:
  int wake_fd_ = -1;
  std::mutex mu_;
  std::vector<uint8_t> bytes_;
};

// A pseudo-terminal pair of our own: the wire is its master; the slave is
// kept open (raw), so the master never sees a hang-up while keydemo is
// away, and what keydemo sends before we read it waits in the pair.
class PtyPair {
 public:
  bool open(std::string *fault) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      *fault = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    const char *name = ::ptsname(master_);
    if (!name) {
      *fault = "no slave name";
      return false;
    }
    slave_name_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
      *fault = "cannot open " + slave_name_ + ": " + std::strerror(errno);
      return false;
    }
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::tcgetattr(master_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master_, TCSANOW, &t);
    return true;
  }
  ~PtyPair() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  int master() const { return master_; }
  const std::string &slave_name() const { return slave_name_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
};

// A symbolic link that goes away with the program.
class Link {
 public:
  bool make(const std::string &path, const std::string &target, std::string *fault) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        *fault = path + " exists and is no symbolic link";
        return false;
      }
      ::unlink(path.c_str());
    }
    if (::symlink(target.c_str(), path.c_str()) != 0) {
      *fault = "cannot link " + path + ": " + std::strerror(errno);
      return false;
    }
    path_ = path;
    return true;
  }
  ~Link() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

 private:
  std::string path_;
};

struct Options {
  std::string wire;
  bool pty = false;
  std::string link;
  std::optional<std::vector<std::string>> passwords;
  PerRead stray, zero, silent;
};

// A scripted password is sent this long after the download has arrived: a
// real keypad replies only once its user has typed, never while the PC is
// still sending, and keydemo drops what comes before it starts waiting.  The
// margin is generous so that a PC kept from running for a moment (a loaded
// machine, a sanitizer build) still starts waiting before the reply comes.
constexpr std::chrono::milliseconds kScriptedTyping{300};

class Keypad {
 public:
  using Clock = std::chrono::steady_clock;

  Keypad(const Options &o, const char *keys, host::Wire &wire) : o_(o), keys_(keys), wire_(wire) {}
  ~Keypad() { pc::wipe_secret(work_key_, sizeof work_key_); }

  // How long the poll loop may sleep before a scripted reply is due: -1
  // when none is pending.
  int wait_ms(Clock::time_point now) const {
    if (!scripted_) return -1;
    if (now >= due_) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due_ - now).count());
  }

  // Sends the scripted reply once it is due.
  void at(Clock::time_point now) {
    if (!scripted_ || now < due_) return;
    const std::string password = *scripted_;
    scripted_.reset();
    reply(password);
  }

  void bytes(const std::vector<uint8_t> &in) {
    for (const uint8_t b : in) {
      for (const keypad::Command &c : decoder_.feed(b)) command(c);
    }
  }

  // A line typed on standard input.
  void typed(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!waiting_) {
      say("no read is waiting for a password; line ignored");
      return;
    }
    if (line.size() > 8) {
      say("password of " + std::to_string(line.size()) + " characters, at most 8: type it again");
      return;
    }
    waiting_ = false;
    reply(line);
  }

 private:
  void command(const keypad::Command &c) {
    switch (c.kind) {
      case keypad::Command::open_entry:
      case keypad::Command::open_retry:
        abandon();
        input_mode_ = true;
        say(c.kind == keypad::Command::open_entry ? "open 1" : "open 2");
        break;
      case keypad::Command::close:
        abandon();
        input_mode_ = false;
        say("close");
        break;
      case keypad::Command::stray: {
        char text[32];
        std::snprintf(text, sizeof text, "unexpected byte %02X", c.byte);
        say(text);
        break;
      }
      case keypad::Command::download: download(c.digits); break;
    }
  }

  // A new command ends the read in progress, typed or scripted.
  void abandon() {
    if (waiting_ || scripted_) say("read " + std::to_string(reads_) + " abandoned");
    waiting_ = false;
    scripted_.reset();
  }

  void download(const std::string &digits) {
    std::string fault;
    const std::optional<keypad::Download> d = keypad::parse_download(digits, &fault);
    if (!d) {
      say("download malformed: " + fault);
      return;
    }
    abandon();
    if (!input_mode_) {
      say("download index " + std::to_string(d->index) + " ignored: not in input mode (no open)");
      return;
    }
    ++reads_;
    std::memcpy(work_key_, d->encrypted_key, sizeof work_key_);
    des_ctx dc;
    des_key(&dc, keys_ + d->index * TRANSKEY_STRIDE);
    des_dec(&dc, work_key_);
    des_clear(&dc);
    say("download index " + std::to_string(d->index) + " (read " + std::to_string(reads_) + ")");
    if (flag_at(o_.silent, reads_)) {
      say("silent (read " + std::to_string(reads_) + ")");
      return;
    }
    if (o_.passwords && reads_ <= static_cast<int>(o_.passwords->size())) {
      scripted_ = (*o_.passwords)[reads_ - 1];
      due_ = Clock::now() + kScriptedTyping;
      return;
    }
    waiting_ = true;
    // The one line a person at the keypad needs; the next one names the read.
    say("keydemo waits for a password (about 10 s): type it here and press Enter");
    say("type the password for read " + std::to_string(reads_) + " (at most 8 characters) and Enter");
  }

  void reply(const std::string &password) {
    keypad::ReplyTweaks t;
    t.stray = flag_at(o_.stray, reads_);
    if (const std::optional<std::string> z = o_.zero.at(reads_); z && !z->empty()) t.zero_at = std::atoi(z->c_str());
    const std::vector<uint8_t> frame = keypad::build_reply(work_key_, password.substr(0, 8), t);
    pc::wipe_secret(work_key_, sizeof work_key_);
    for (const uint8_t b : frame) wire_.send(b);
    std::string line = "reply " + keypad::quoted(password.substr(0, 8));
    if (t.stray) line += " stray";
    if (t.zero_at >= 0) line += " zero " + std::to_string(t.zero_at);
    say(line);
  }

  const Options &o_;
  const char *keys_;
  host::Wire &wire_;
  keypad::CommandDecoder decoder_;
  bool input_mode_ = false;
  bool waiting_ = false;
  std::optional<std::string> scripted_;  // the scripted password still to send
  Clock::time_point due_{};
  int reads_ = 0;
  uint8_t work_key_[8] = {};
};

bool parse_options(int argc, char **argv, Options *o) {
  enum { kWire = 1, kPty, kLink, kPassword, kStray, kZero, kSilent, kHelp };
  // clang-format off
  static const option longs[] = {
      {"wire", required_argument, nullptr, kWire},     {"pty", no_argument, nullptr, kPty},
      {"link", required_argument, nullptr, kLink},     {"password", required_argument, nullptr, kPassword},
      {"stray", optional_argument, nullptr, kStray},   {"zero", required_argument, nullptr, kZero},
      {"silent", optional_argument, nullptr, kSilent}, {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  // clang-format on
  int c;
  while ((c = getopt_long(argc, argv, "h", longs, nullptr)) != -1) {
    switch (c) {
      case kWire: o->wire = optarg; break;
      case kPty: o->pty = true; break;
      case kLink: o->link = optarg; break;
      case kPassword: o->passwords = split(optarg); break;
      // clang-format off
      case kStray: if (optarg) o->stray.set(optarg); else o->stray.set_all("1"); break;
      case kZero: o->zero.set(optarg); break;
      case kSilent: if (optarg) o->silent.set(optarg); else o->silent.set_all("1"); break;
      // clang-format on
      case 'h':
      case kHelp: std::fputs(kUsage, stdout); std::exit(0);
      default: return false;
    }
  }
  if (optind != argc || o->pty == !o->wire.empty() || (!o->link.empty() && !o->pty)) return false;
  if (const std::string fault = o->wire.empty() ? std::string() : host::check_wire_url(o->wire); !fault.empty()) {
    std::fprintf(stderr, "keypad-sim: --wire '%s': %s\n", o->wire.c_str(), fault.c_str());
    return false;
  }
  if (o->passwords) {
    for (const std::string &p : *o->passwords) {
      if (p.size() > 8) {
        complain("password " + keypad::quoted(p) + " longer than 8 characters");
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!parse_options(argc, argv, &o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  static char keys[TRANSKEY_TABLE_SIZE];
  std::string fault;
  if (!TRANSKEYS_Load(keys, &fault)) {
    complain(fault);
    return 2;
  }

  // The signals that end the simulator are taken from a descriptor; blocked
  // before any thread starts, so every thread inherits the block.
  sigset_t ends;
  sigemptyset(&ends);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, s);
  pthread_sigmask(SIG_BLOCK, &ends, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int sig_fd = ::signalfd(-1, &ends, SFD_CLOEXEC | SFD_NONBLOCK);

  PtyPair pty;
  Link link;
  std::unique_ptr<host::Wire> wire;
  auto observer = [](host::Wire::Status status, const std::string &text) {
    switch (status) {
      case host::Wire::Status::open: say("wire open " + text); break;
      case host::Wire::Status::unavailable: say("wire unavailable: " + text); break;
      case host::Wire::Status::lost: say("wire lost: " + text); break;
      case host::Wire::Status::gone: say("wire gone: " + text); break;
      case host::Wire::Status::refused: say("wire refused: " + text); break;
      case host::Wire::Status::trouble: say("wire trouble: " + text); break;
      case host::Wire::Status::degraded: say("wire degraded: " + text); break;
      case host::Wire::Status::recovered: say("wire recovered: " + text); break;
    }
  };
  if (o.pty) {
    if (!pty.open(&fault) || (!o.link.empty() && !link.make(o.link, pty.slave_name(), &fault))) {
      complain(fault);
      return 1;
    }
    say("PTY " + pty.slave_name());
    wire = host::make_descriptor_wire("pty " + pty.slave_name(), pty.master(), observer);
  } else {
    wire = host::make_wire(o.wire, observer);
  }
  Inbox inbox;
  wire->apply(pc::LineSettings{9600, 12, 8, 'N', 1});
  wire->set_modem(true, true);
  wire->attach(&inbox);

  Keypad keypad(o, keys, *wire);
  std::string typed;
  bool stdin_open = true;
  for (;;) {
    pollfd fds[3] = {{inbox.fd(), POLLIN, 0}, {sig_fd, POLLIN, 0}, {stdin_open ? 0 : -1, POLLIN, 0}};
    const int n = ::poll(fds, 3, keypad.wait_ms(Keypad::Clock::now()));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (fds[0].revents) keypad.bytes(inbox.take());
    keypad.at(Keypad::Clock::now());
    if (fds[2].revents) {
      char buf[256];
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) {
        stdin_open = false;
        continue;
      }
      typed.append(buf, static_cast<size_t>(n));
      size_t lf;
      while ((lf = typed.find('\n')) != std::string::npos) {
        keypad.typed(typed.substr(0, lf));
        typed.erase(0, lf + 1);
      }
    }
  }
  wire->attach(nullptr);
  wire.reset();
  pc::wipe_secret(keys, sizeof keys);
  if (sig_fd >= 0) ::close(sig_fd);
  return 0;
}
