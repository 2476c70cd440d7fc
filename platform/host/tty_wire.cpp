// The device endpoint: a tty (a serial adapter, a pseudo-terminal's slave)
// held exclusively and run in raw mode with the UART's frame.
//
// Facts of the Linux tty layer this relies on:
// - Rates outside the Bnnn constants need termios2 with BOTHER; BOTHER with
//   a standard rate works too, so every rate goes that way.
// - termios2 comes from <asm/termbits.h>, which clashes with glibc's
//   <termios.h>; this file includes only the former.
// - On a pseudo-terminal the modem-line ioctls fail with ENOTTY, and
//   TCSETS2 succeeds but forces CS8 and clears PARENB.  Both are the nature
//   of the wire, not faults: nothing is said about them.
// - TIOCEXCL keeps other opens out (except for root, so TIOCGEXCL is asked
//   too); flock(LOCK_EX | LOCK_NB) is what programs that respect each other
//   (this one, the usual terminal programs) check, so a held lock means the
//   port is taken.
#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/fd_wire.h"

namespace host {

namespace {

std::string frame_text(const pc::LineSettings &s) {
  return std::to_string(s.rate) + " " + std::to_string(s.data_bits) + s.parity + std::to_string(s.stop_bits);
}

class DeviceEndpoint : public Endpoint {
 public:
  explicit DeviceEndpoint(std::string path) : path_(std::move(path)) {}

  int open(int, const std::atomic<bool> &, std::string *reason) override {
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *reason = errno == EBUSY ? std::string("held by another program")
                               : std::string("cannot open: ") + std::strerror(errno);
      return -1;
    }
    if (!::isatty(fd)) {
      ::close(fd);
      *reason = "not a terminal device";
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      ::close(fd);
      *reason = e == EWOULDBLOCK ? std::string("held by another program")
                                 : std::string("cannot lock: ") + std::strerror(e);
      return -1;
    }
    // As root, TIOCEXCL does not keep us out; ask whether someone set it.
    int excl = 0;
    if (::ioctl(fd, TIOCGEXCL, &excl) == 0 && excl) {
      ::close(fd);
      *reason = "held by another program";
      return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    no_modem_lines_ = false;
    return fd;
  }

  // The exclusive flag belongs to the tty, not to the descriptor: drop it,
  // or it outlives us while another descriptor keeps the tty open.
  void release(int fd) override { ::ioctl(fd, TIOCNXCL); }

  std::string configure(int fd, const pc::LineSettings &s) override {
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) return std::string("cannot read the settings: ") + std::strerror(errno);
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                           IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CBAUD | (CBAUD << IBSHIFT) | CRTSCTS);
    static const tcflag_t kSize[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSize[(s.data_bits - 5) & 3] | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    switch (s.parity) {
      case 'O': t.c_cflag |= PARENB | PARODD; break;
      case 'E': t.c_cflag |= PARENB; break;
      case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
      case 'S': t.c_cflag |= PARENB | CMSPAR; break;
      default: break;
    }
    if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
    t.c_ispeed = t.c_ospeed = s.rate;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::ioctl(fd, TCSETS2, &t) != 0)
      return "cannot run " + frame_text(s) + ": " + std::strerror(errno);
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

  std::string modem(int fd, bool dtr, bool rts) override {
    if (no_modem_lines_) return {};
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if ((on && ::ioctl(fd, TIOCMBIS, &on) != 0) || (off && ::ioctl(fd, TIOCMBIC, &off) != 0)) {
      if (errno == ENOTTY || errno == EINVAL) {
        no_modem_lines_ = true;  // a pseudo-terminal: no modem lines to set
        return {};
      }
      return std::string("cannot set DTR / RTS: ") + std::strerror(errno);
    }
    return {};
  }

 private:
  const std::string path_;
  bool no_modem_lines_ = false;
};

}  // namespace

std::unique_ptr<Endpoint> make_device_endpoint(const std::string &path) {
  return std::make_unique<DeviceEndpoint>(path);
}

}  // namespace host
