// keypad-sim: a simulated DES PIN keypad on a serial wire, the other end of
// keydemo.
//
// The keypad itself (keypad.h) answers the commands it receives, with the
// passwords typed on standard input or scripted by --password (and the
// faults the other options ask for) and the transport keys from the same
// keys file keydemo reads.  Every command received is printed on standard
// output, one line each.  This file is the program around it: the options,
// the wire and the terminal.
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
#include <string>
#include <vector>

#include "des/transkeys.h"
#include "host/serial_wire.h"
#include "keypad.h"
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
  keypad::ReadScript script;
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
      case kPassword: o->script.passwords = keypad::split(optarg); break;
      // clang-format off
      case kStray: if (optarg) o->script.stray.set(optarg); else o->script.stray.set_all("1"); break;
      case kZero: o->script.zero.set(optarg); break;
      case kSilent: if (optarg) o->script.silent.set(optarg); else o->script.silent.set_all("1"); break;
      // clang-format on
      case 'h':
      case kHelp: std::fputs(kUsage, stdout); std::exit(0);
      default: return false;
    }
  }
  if (optind != argc || o->pty == !o->wire.empty() || (!o->link.empty() && !o->pty)) return false;
  if (const host::Fault fault = o->wire.empty() ? host::Fault() : host::check_wire_url(o->wire)) {
    std::fprintf(stderr, "keypad-sim: --wire '%s': %s\n", o->wire.c_str(), fault.text().c_str());
    return false;
  }
  if (o->script.passwords) {
    for (const std::string &p : *o->script.passwords) {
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
      case host::Wire::Status::kOpen: say("wire open " + text); break;
      case host::Wire::Status::kUnavailable: say("wire unavailable: " + text); break;
      case host::Wire::Status::kLost: say("wire lost: " + text); break;
      case host::Wire::Status::kGone: say("wire gone: " + text); break;
      case host::Wire::Status::kRefused: say("wire refused: " + text); break;
      case host::Wire::Status::kTrouble: say("wire trouble: " + text); break;
      case host::Wire::Status::kDegraded: say("wire degraded: " + text); break;
      case host::Wire::Status::kRecovered: say("wire recovered: " + text); break;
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

  using Clock = keypad::Keypad::Clock;
  keypad::Keypad pad(
      o.script, keys, [&wire](uint8_t b) { wire->send(b); }, say);
  std::string typed;
  bool stdin_open = true;
  for (;;) {
    pollfd fds[3] = {{inbox.fd(), POLLIN, 0}, {sig_fd, POLLIN, 0}, {stdin_open ? 0 : -1, POLLIN, 0}};
    const int n = ::poll(fds, 3, pad.wait_ms(Clock::now()));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (fds[0].revents) pad.bytes(inbox.take(), Clock::now());
    pad.at(Clock::now());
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
        pad.typed(typed.substr(0, lf));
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
