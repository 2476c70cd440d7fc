// The device endpoint: a tty (a serial adapter, a pseudo-terminal's slave)
// held exclusively and run in raw mode with the UART's frame.
//
// Facts of the Linux tty layer this relies on:
// - A rate that has a Bnnn constant is set with it (TCSETS), so that other
//   tools (stty, a terminal program, tcgetattr / cfgetospeed) read it back;
//   a rate without one needs termios2 with BOTHER (TCSETS2), which those
//   tools show as no speed at all.
// - termios2 comes from <asm/termbits.h>, which clashes with glibc's
//   <termios.h>; this file includes only the former.
// - A pseudo-terminal's number is handed to the next pair anyone opens once
//   its pair has closed.  So a pseudo-terminal reached through a symbolic
//   link that hung up is reopened only when the link has been made anew
//   (another inode or change time): a stale link would lead to someone
//   else's terminal.
// - The program's own terminal (/dev/tty, its controlling terminal, the
//   device of standard input) is never taken as a wire: it would be set raw
//   and read under the screen.
// - On a pseudo-terminal the modem-line ioctls fail with ENOTTY, and
//   TCSETS2 succeeds but forces CS8 and clears PARENB.  Both are the nature
//   of the wire, not faults: nothing is said about them.  TIOCMGET at open
//   tells the two kinds apart: a device with modem lines carries DTR / RTS,
//   its inputs and a break (TIOCSBRK / TIOCCBRK); a pseudo-terminal takes a
//   break and does nothing with it, so it is said to carry none.
// - TIOCEXCL keeps other opens out (except for root, so TIOCGEXCL is asked
//   too); flock(LOCK_EX | LOCK_NB) is what programs that respect each other
//   (this one, the usual terminal programs) check, so a held lock means the
//   port is taken.
// - A device whose TIOCMGET works has modem inputs; a helper sleeps in
//   TIOCMIWAIT for their changes (modem_watch.h) and leaves each new state
//   for the wire's thread, which it wakes.  Nothing polls them.
#include <asm/termbits.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "host/fd_io.h"
#include "host/fd_wire.h"
#include "host/modem_watch.h"

namespace host {

namespace {

std::string frame_text(const pc::LineSettings &s) {
  return std::to_string(s.rate) + " " + std::to_string(s.data_bits) + s.parity + std::to_string(s.stop_bits);
}

// The rates with a Bnnn constant, as the UART's divisor gives them
// (115200 / divisor, rounded).
struct StandardRate {
  uint32_t rate;
  tcflag_t constant;
};
constexpr StandardRate kStandardRates[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

tcflag_t standard_rate(uint32_t rate) {
  for (const StandardRate &r : kStandardRates)
    if (r.rate == rate) return r.constant;
  return 0;
}

// /dev/tty, the controlling terminal (from /proc/self/stat) and the device
// of standard input, if a terminal.
bool own_terminal(dev_t device) {
  if (device == makedev(5, 0)) return true;
  struct stat in {};
  if (::isatty(STDIN_FILENO) && ::fstat(STDIN_FILENO, &in) == 0 && S_ISCHR(in.st_mode) && in.st_rdev == device)
    return true;
  int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  const char *p = std::strrchr(buf, ')');  // the name may hold blanks
  long tty_field = 0;
  char state = 0;
  long ppid = 0, pgrp = 0, session = 0;
  if (!p || std::sscanf(p + 1, " %c %ld %ld %ld %ld", &state, &ppid, &pgrp, &session, &tty_field) != 5) return false;
  const unsigned long tty_nr = static_cast<unsigned long>(tty_field) & 0xFFFFFFFFul;
  if (tty_nr == 0) return false;
  const unsigned major_nr = unsigned((tty_nr >> 8) & 0xFFF);
  const unsigned minor_nr = unsigned((tty_nr & 0xFF) | ((tty_nr >> 12) & 0xFFF00));
  return device == makedev(major_nr, minor_nr);
}

// Unix 98 pseudo-terminal slaves.
bool pseudo_terminal(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

struct LinkStamp {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec ctime{};
  bool operator==(const LinkStamp &o) const {
    return known == o.known && dev == o.dev && ino == o.ino && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// The link itself (not its target); unknown when `path` is no link.
LinkStamp link_stamp(const std::string &path) {
  LinkStamp s;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return s;
  s.known = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.ctime = st.st_ctim;
  return s;
}

constexpr const char *kOwnTerminal = "the program's own terminal, not a serial line";

// A call that failed: what was asked, then the system's words for errno.
Fault failed(const std::string &what) {
  const int e = errno;
  return Fault(what + ": " + std::strerror(e), e);
}

class DeviceEndpoint : public Endpoint {
 public:
  explicit DeviceEndpoint(std::string path) : path_(std::move(path)) {}

  Result<int> open(int wake_fd, const std::atomic<bool> &) override {
    refused_ = false;
    if (stale_link_.known) {
      if (link_stamp(path_) == stale_link_) {
        return Fault("the link still names the pseudo-terminal that hung up; waiting for a new link");
      }
      stale_link_ = LinkStamp{};
    }
    struct stat named {};
    if (::stat(path_.c_str(), &named) == 0 && S_ISCHR(named.st_mode) && own_terminal(named.st_rdev)) {
      refused_ = true;
      return Fault(kOwnTerminal);
    }
    const LinkStamp link = link_stamp(path_);
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      return Fault(device_open_failure(e), e);
    }
    if (!::isatty(fd)) {
      ::close(fd);
      return Fault("not a terminal device");
    }
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && own_terminal(opened.st_rdev)) {  // the link moved meanwhile
      ::close(fd);
      refused_ = true;
      return Fault(kOwnTerminal);
    }
    open_link_ = pseudo_terminal(opened.st_rdev) ? link : LinkStamp{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      ::close(fd);
      return Fault(
          e == EWOULDBLOCK ? std::string("held by another program") : std::string("cannot lock: ") + std::strerror(e),
          e);
    }
    // As root, TIOCEXCL does not keep us out; ask whether someone set it.
    int excl = 0;
    if (::ioctl(fd, TIOCGEXCL, &excl) == 0 && excl) {
      ::close(fd);
      return Fault("held by another program");
    }
    ::ioctl(fd, TIOCEXCL);
    no_modem_lines_ = false;
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) == 0) {
      watch_ = std::make_unique<ModemWatch>(tty_modem_calls(fd), [this, wake_fd](uint8_t msr) {
        news_.store(msr);
        post_wake(wake_fd);
      });
    }
    return fd;
  }

  bool carries_modem_inputs() const override { return watch_ != nullptr; }
  int modem_news() override { return news_.exchange(-1); }

  // The exclusive flag belongs to the tty, not to the descriptor: drop it,
  // or it outlives us while another descriptor keeps the tty open.
  // A pseudo-terminal reached through a link: that link, as it is now, is
  // stale from here on.
  void release(int fd) override {
    watch_.reset();
    news_ = -1;
    ::ioctl(fd, TIOCNXCL);
    stale_link_ = open_link_;
    open_link_ = LinkStamp{};
  }

  bool refused() const override { return refused_; }

  Fault line_break(int fd, bool on) override {
    if (!watch_) return {};  // a pseudo-terminal takes a break and does nothing with it
    if (::ioctl(fd, on ? TIOCSBRK : TIOCCBRK) != 0) return failed("cannot send a break");
    return {};
  }

  Fault configure(int fd, const pc::LineSettings &s) override {
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) return failed("cannot read the settings");
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK |
                           IGNPAR | IUCLC | IMAXBEL);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CBAUD | (CBAUD << IBSHIFT) | CRTSCTS);
    static const tcflag_t kSize[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSize[(s.data_bits - 5) & 3] | CREAD | CLOCAL;
    switch (s.parity) {
      case 'O': t.c_cflag |= PARENB | PARODD; break;
      case 'E': t.c_cflag |= PARENB; break;
      case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
      case 'S': t.c_cflag |= PARENB | CMSPAR; break;
      default: break;
    }
    if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    int done;
    if (const tcflag_t standard = standard_rate(s.rate)) {
      struct termios k {};  // the kernel's, which termios2 extends by the two rates
      k.c_iflag = t.c_iflag;
      k.c_oflag = t.c_oflag;
      k.c_cflag = t.c_cflag | standard | (standard << IBSHIFT);
      k.c_lflag = t.c_lflag;
      k.c_line = t.c_line;
      static_assert(sizeof k.c_cc <= sizeof t.c_cc);
      std::memcpy(k.c_cc, t.c_cc, sizeof k.c_cc);
      done = ::ioctl(fd, TCSETS, &k);
    } else {
      t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
      t.c_ispeed = t.c_ospeed = s.rate;
      done = ::ioctl(fd, TCSETS2, &t);
    }
    if (done != 0) return failed("cannot run " + frame_text(s));
    return {};
  }

  // A pseudo-terminal pair does not come back: once its other side has
  // closed, its number is handed to the next pair anyone opens, which is
  // not ours to take.  Named through a symlink, it is the link that says
  // where the wire is, and a new pair can stand behind it.
  bool may_return() const override {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    return path_.rfind("/dev/pts/", 0) != 0;
  }

  Fault modem(int fd, bool dtr, bool rts) override {
    if (no_modem_lines_) return {};
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if ((on && ::ioctl(fd, TIOCMBIS, &on) != 0) || (off && ::ioctl(fd, TIOCMBIC, &off) != 0)) {
      if (errno == ENOTTY || errno == EINVAL) {
        no_modem_lines_ = true;  // a pseudo-terminal: no modem lines to set
        return {};
      }
      return failed("cannot set DTR / RTS");
    }
    return {};
  }

 private:
  const std::string path_;
  bool no_modem_lines_ = false;
  std::unique_ptr<ModemWatch> watch_;  // while open, on a device with modem inputs
  std::atomic<int> news_{-1};          // the watcher's last report not yet handed over
  bool refused_ = false;
  LinkStamp open_link_;   // the link that led to the pseudo-terminal open now
  LinkStamp stale_link_;  // the link that led to one that went away
};

}  // namespace

std::string device_open_failure(int err) {
  switch (err) {
    case EBUSY: return "held by another program";
    case EACCES:
    case EPERM: return "permission denied (is the user in group dialout?)";
    default: return std::string("cannot open: ") + std::strerror(err);
  }
}

std::unique_ptr<Endpoint> make_device_endpoint(const std::string &path) {
  return std::make_unique<DeviceEndpoint>(path);
}

}  // namespace host
