// keydemo's serial link on COM1 joined, through the host's serial ports, to
// a real pseudo-terminal: what its peer writes arrives in the receive ring,
// in order; what the link sends comes out at the peer.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/serial_ports.h"
#include "keydemo/comisr.h"
#include "tests/support/test_machine.h"

namespace {

using namespace std::chrono_literals;

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_name_ = ptsname(master_);
    // Raw from the start, so nothing the peer writes waits for a line end
    // before the wire has put the slave into raw mode itself.
    slave_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  const std::string &slave_name() const { return slave_name_; }

  void write_all(const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += size_t(n);
    }
  }
  // What arrives within `wait` (returns as soon as `want` bytes are in).
  std::vector<uint8_t> read_some(size_t want, std::chrono::milliseconds wait) {
    std::vector<uint8_t> got;
    const auto until = std::chrono::steady_clock::now() + wait;
    while (got.size() < want && std::chrono::steady_clock::now() < until) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        uint8_t buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) got.insert(got.end(), buf, buf + n);
      }
    }
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
};

TEST(SerialLinkOnPty, PeerBytesArriveInTheRingAndSentBytesReachThePeer) {
  Pty pty;
  ASSERT_TRUE(pty.ok()) << "no pseudo-terminal";
  setenv("QLX_COM1", pty.slave_name().c_str(), 1);
  setenv("QLX_COM2", "none", 1);
  unsetenv("QLX_WIRELOG");

  pc::TestMachine m;
  std::unique_ptr<host::SerialPorts> ports = host::attach_serial(m);
  // 1200 baud: like the 8250 it models, the UART holds one received byte,
  // and the next one overruns it unless the handler has run within one
  // character time.  8 ms of slack keeps a loaded machine running under a
  // sanitizer from losing bytes that way.
  COM_InstallSerialISR(0, 0x0060, 0x03, 0, 0);

  // The wire opens on its own thread; until it does, sends are dropped.
  // Send a probe until one comes out at the peer.
  bool open = false;
  for (int i = 0; i < 250 && !open; ++i) {
    COM_PutChar('?');
    open = !pty.read_some(1, 40ms).empty();
  }
  ASSERT_TRUE(open) << "the wire to " << pty.slave_name() << " never carried a byte";
  pty.read_some(1000, 100ms);  // late probes

  // A reply frame, then the control bytes a tty layer would act on in
  // cooked mode (NUL, ^C, ^D, XON / XOFF, CR, LF, ^Z, ESC, DEL) and the top
  // values: all must pass untouched.
  std::vector<uint8_t> payload = {0x02, 0x10};
  for (const char c : std::string("0123456789ABCDEF")) payload.push_back(uint8_t(c));
  for (int v = 0x00; v < 0x20; ++v) payload.push_back(uint8_t(v));
  for (int v : {0x7F, 0x80, 0xE0, 0xFE, 0xFF}) payload.push_back(uint8_t(v));
  pty.write_all(payload);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (COM_IQueue() < int16_t(payload.size()) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(2ms);
  }
  std::vector<uint8_t> ring;
  while (COM_IQueue() > 0) ring.push_back(uint8_t(COM_GetChar()));
  EXPECT_EQ(ring, payload);
  EXPECT_EQ(COM_IQueue(), 0);

  COM_Puts("\x1b[/3");
  EXPECT_EQ(pty.read_some(4, 5s), (std::vector<uint8_t>{0x1B, 0x5B, 0x2F, 0x33}));

  COM_RemoveSerialISR();
  ports.reset();
}

}  // namespace
