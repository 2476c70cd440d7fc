// The serial ports with real wires: pseudo-terminal pairs standing in for a
// device (settings, bytes both ways, interrupts, overrun, a device that goes
// away and comes back, a device that is missing or held by another program),
// the loopback plug, a TCP serial server, and the wire log file.
//
// Waits for the other side are bounded (kWait) but never assert on time,
// except the one loose bound on processor time while a wire is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "com1_receiver.h"
#include "host/fd_wire.h"
#include "host/notice_line.h"
#include "host/serial_ports.h"
#include "host/warnings.h"
#include "host/wire_log.h"
#include "pc/dos.h"
#include "termios2_peek.h"
#include "tests/support/test_machine.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 10s;
// The wires here try a missing or lost device again this often.
constexpr int kRetryMs = 50;
constexpr auto kRetry = std::chrono::milliseconds(kRetryMs);
using namespace serialtest;

bool wait_for(const std::function<bool()> &done, std::chrono::milliseconds limit = kWait) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A pseudo-terminal pair; the test keeps the slave side open only to read
// its settings (it never reads data from it).
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  Pty() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    path = name;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() { close_all(); }
  void close_all() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    master = slave = -1;
  }
  void write(const std::vector<uint8_t> &b) const {
    ssize_t n = ::write(master, b.data(), b.size());
    (void)n;
  }
  std::vector<uint8_t> read_some() const {
    uint8_t buf[256];
    ssize_t n = ::read(master, buf, sizeof buf);
    return n > 0 ? std::vector<uint8_t>(buf, buf + n) : std::vector<uint8_t>{};
  }
  // What the wire sent, read until at least `n` bytes came or kWait passed
  // (then fewer: the comparison that follows fails and shows what came).
  std::vector<uint8_t> read_at_least(size_t n) const {
    std::vector<uint8_t> out;
    wait_for([&] {
      const std::vector<uint8_t> b = read_some();
      out.insert(out.end(), b.begin(), b.end());
      return out.size() >= n;
    });
    return out;
  }
  struct termios slave_termios() const {
    struct termios t {};
    tcgetattr(slave, &t);
    return t;
  }
  bool raw() const { return !(slave_termios().c_lflag & ICANON); }
};

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/qlx-serial-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Point `link` at `target`, replacing what it pointed at in one step.
void repoint(const std::string &link, const std::string &target) {
  std::string tmp = link + ".new";
  ::unlink(tmp.c_str());
  ASSERT_EQ(::symlink(target.c_str(), tmp.c_str()), 0);
  ASSERT_EQ(::rename(tmp.c_str(), link.c_str()), 0);
}

std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bytes of every `dir` line ("tx", "rx" or "drop") of `port` in the log, in
// order.  How many lines they take depends on how the sender was scheduled
// (a burst ends where the next byte comes two character times later), so a
// test compares bytes, not lines.
std::vector<uint8_t> logged_bytes(const std::string &log, const std::string &port, const std::string &dir) {
  std::vector<uint8_t> bytes;
  std::istringstream in(log);
  const std::string tag = " " + port + " " + dir + " ";
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(tag);
    if (at == std::string::npos) continue;
    std::istringstream hex(line.substr(at + tag.size(), line.find("  ", at + tag.size()) - at - tag.size()));
    for (unsigned b; hex >> std::hex >> b;) bytes.push_back(uint8_t(b));
  }
  return bytes;
}

bool has_warning(const std::string &text) {
  for (const std::string &w : host::warnings_kept())
    if (w.find(text) != std::string::npos) return true;
  return false;
}

// A TCP server socket on a free loopback port, and the wire's URL for it.
void listen_on_loopback(int *listener, std::string *url) {
  *listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(*listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(*listener, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(*listener, reinterpret_cast<sockaddr *>(&addr), &len);
  *url = "socket://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

class WireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_handler_state();
    log_path = dir.path + "/wire.log";
  }
  host::SerialPortsOptions options(const std::string &com1, bool log = true) {
    host::SerialPortsOptions o;
    o.wires = {com1, "none"};
    if (log) o.wire_log = log_path;
    o.retry_ms = kRetryMs;
    return o;
  }
  TempDir dir;
  std::string log_path;
  pc::TestMachine m;
};

TEST_F(WireTest, OpeningSequenceReachesThePseudoTerminal) {
  Pty pty;
  auto ports = host::attach_serial(m, options(pty.path));
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(pty.raw()) << "the wire waits for the program to use the port";
  program_port(12, 0x03);
  ASSERT_TRUE(wait_for([&] { return pty.raw(); })) << "the wire set raw mode";

  struct Frame {
    uint16_t divisor;
    uint8_t lcr;
    uint32_t rate;
    const char *logged;
  };
  // clang-format off
  const Frame frames[] = {
      {0x000C, 0x03, 9600, "line 9600 8N1"},
      {0x0060, 0x1A, 1200, "line 1200 7E1"},
      {0x0417, 0x07, 110, "line 110 8N2"},
      {0x0007, 0x2B, 16457, "line 16457 8M1"},  // no Bnnn constant: termios2
      {0x0018, 0x3B, 4800, "line 4800 8S1"},
  };
  // clang-format on
  for (const Frame &f : frames) {
    SCOPED_TRACE(f.logged);
    program_port(f.divisor, f.lcr);
    EXPECT_TRUE(wait_for([&] { return slave_output_rate(pty.slave) == f.rate; }))
        << "rate now " << slave_output_rate(pty.slave);
    struct termios t = pty.slave_termios();
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(t.c_cflag & CSTOPB, (f.lcr & 0x04) ? tcflag_t(CSTOPB) : 0u);
  }
  put_char('A');
  put_char('B');
  std::vector<uint8_t> out = pty.read_at_least(2);
  EXPECT_EQ(out, (std::vector<uint8_t>{'A', 'B'}));
  pc::outportb(B + 4, 0);
  ports.reset();

  std::string log = slurp(log_path);
  EXPECT_NE(log.find(" COM1 open " + pty.path + "\n"), std::string::npos) << log;
  for (const Frame &f : frames) EXPECT_NE(log.find(std::string(" COM1 ") + f.logged + "\n"), std::string::npos) << log;
  // A pseudo-terminal has no modem lines: the log keeps what was asked.
  EXPECT_NE(log.find(" COM1 modem DTR=1 RTS=1\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" COM1 modem DTR=0 RTS=0\n"), std::string::npos) << log;
  EXPECT_EQ(logged_bytes(log, "COM1", "tx"), (std::vector<uint8_t>{'A', 'B'})) << log;
  struct stat st {};
  ASSERT_EQ(stat(log_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(WireTest, PeerByteRunsTheHandlerOnlyWhenAllowed) {
  Pty pty;
  auto ports = host::attach_serial(m, options(pty.path));
  program_port(12, 0x03);
  ASSERT_TRUE(wait_for([&] { return pty.raw(); }));
  pc::setvect(0x0C, rx_handler);

  struct Step {
    const char *what;
    uint8_t ier, mcr;
    bool unmasked;
  };
  const Step blocked[] = {
      {"IER bit 0 clear", 0x00, 0x0F, true},
      {"OUT2 clear", 0x01, 0x07, true},
      {"8259 line masked", 0x01, 0x0F, false},
  };
  uint8_t byte = 0x30;
  for (const Step &s : blocked) {
    SCOPED_TRACE(s.what);
    int runs = g_runs;
    pc::outportb(B + 1, s.ier);
    pc::outportb(B + 4, s.mcr);
    pc::outportb(0x21, s.unmasked ? (m.pic_mask() & 0xEF) : (m.pic_mask() | 0x10));
    pty.write({byte});
    ASSERT_TRUE(wait_for([] { return pc::inportb(B + 5) & 0x01; })) << "the byte reached RBR";
    m.settle();
    EXPECT_EQ(g_runs.load(), runs) << "no handler while blocked";
    // Everything allowed: the waiting byte's interrupt comes through.
    pc::outportb(0x21, m.pic_mask() & 0xEF);
    pc::outportb(B + 4, 0x0F);
    pc::outportb(B + 1, 0x01);
    ASSERT_TRUE(wait_for([&] { return g_runs.load() == runs + 1; }));
    EXPECT_EQ(got().back(), byte);
    ++byte;
  }
  // And with everything allowed a burst flows straight through.
  std::vector<uint8_t> burst = {'h', 'e', 'l', 'l', 'o'};
  size_t before = got().size();
  pty.write(burst);
  ASSERT_TRUE(wait_for([&] { return got().size() == before + burst.size(); }));
  std::vector<uint8_t> all = got();
  EXPECT_EQ(std::vector<uint8_t>(all.begin() + long(before), all.end()), burst);
  pc::outportb(B + 1, 0);
  pc::outportb(B + 4, 0);
}

TEST_F(WireTest, UnreadByteIsOverrun) {
  Pty pty;
  auto ports = host::attach_serial(m, options(pty.path, false));
  program_port(1, 0x03);
  ASSERT_TRUE(wait_for([&] { return pty.raw(); }));
  pc::outportb(B + 1, 0x00);  // nobody takes the bytes
  pty.write({'X', 'Y'});
  uint8_t seen = 0;
  ASSERT_TRUE(wait_for([&] {
    seen |= pc::inportb(B + 5);
    return seen & 0x02;
  }));
  EXPECT_EQ(pc::inportb(B), 'Y') << "the later byte replaced the unread one";
  EXPECT_EQ(pc::inportb(B + 5) & 0x03, 0x00);
}

TEST_F(WireTest, WireGoneAndBackThroughASymlinkWithoutSpinning) {
  std::string link = dir.path + "/ttyUSB0";
  auto first = std::make_unique<Pty>();
  repoint(link, first->path);
  auto ports = host::attach_serial(m, options(link));
  program_port(0x30, 0x03);  // 2400 baud: to see it applied again later
  ASSERT_TRUE(wait_for([&] { return first->raw(); }));
  pc::setvect(0x0C, rx_handler);
  pc::outportb(0x21, m.pic_mask() & 0xEF);
  first->write({'1'});
  ASSERT_TRUE(wait_for([] { return got().size() == 1; }));

  // Unplugged: the link points nowhere, the peer side closes.  (The link
  // moves first so the wire cannot meet the pair that the next test process
  // opens under the freed number.)
  repoint(link, dir.path + "/absent");
  first->close_all();
  ASSERT_TRUE(wait_for([&] { return has_warning("COM1: wire " + link + " went away: hang-up"); }));

  // Gone: a program that keeps sending and polls LSR must not spin.
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  auto start = std::chrono::steady_clock::now();
  auto end = start + 2s;
  while (std::chrono::steady_clock::now() < end) put_char('x');
  getrusage(RUSAGE_SELF, &after);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto secs = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
  double cpu = secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime);
  EXPECT_LT(cpu / wall, 0.5) << "processor time " << cpu << " s in " << wall << " s";

  // Plugged in again as a new device under the same name.
  Pty second;
  repoint(link, second.path);
  ASSERT_TRUE(wait_for([&] { return second.raw(); })) << "the wire came back";
  EXPECT_TRUE(wait_for([&] { return slave_output_rate(second.slave) == 2400; }))
      << "the UART's frame was applied again";
  second.write({'2', '3'});
  ASSERT_TRUE(wait_for([] { return got().size() == 3; }));
  EXPECT_EQ(got(), (std::vector<uint8_t>{'1', '2', '3'}));
  put_char('z');
  std::vector<uint8_t> out = second.read_at_least(1);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), 'z');
  ports.reset();
  std::string log = slurp(log_path);
  size_t lost = log.find(" COM1 lost hang-up\n");
  EXPECT_NE(lost, std::string::npos) << log;
  EXPECT_NE(log.find(" COM1 open " + link + "\n", lost), std::string::npos) << log;
}

TEST_F(WireTest, LastBytesBeforeTheEndReachThePeer) {
  Pty pty;
  auto ports = host::attach_serial(m, options(pty.path, false));
  program_port(1, 0x03);
  ASSERT_TRUE(wait_for([&] { return pty.raw(); }));
  const std::vector<uint8_t> last = {0x1B, 'E', 'N', 'D'};
  for (uint8_t b : last) put_char(b);
  ports.reset();  // at once, as a program that ends right after sending
  std::vector<uint8_t> out = pty.read_at_least(last.size());
  EXPECT_EQ(out, last);
}

// A program that opens the port and speaks at once (keydemo's first command)
// must not lose its first bytes while the wire is still being opened.
TEST_F(WireTest, FirstBytesSentAsThePortOpensReachThePeer) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Pty pty;
    auto ports = host::attach_serial(m, options(pty.path));
    program_port(1, 0x03);
    const std::vector<uint8_t> first = {0x02, 'O', 'P', 'E', 'N', 0x03};
    for (uint8_t b : first) put_char(b);
    std::vector<uint8_t> out = pty.read_at_least(first.size());
    EXPECT_EQ(out, first);
    ports.reset();
    if (HasFailure()) break;
  }
}

// A relative device path names the device in the directory the program
// started in, even when the current directory has changed by the time the
// wire opens (the file pick dialog changes it while it is shown).
TEST_F(WireTest, RelativeDevicePathIsFixedAtStart) {
  Pty pty;
  TempDir elsewhere;
  repoint(dir.path + "/com1", pty.path);
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path.c_str()), 0);
  auto ports = host::attach_serial(m, options("com1", false));
  ASSERT_EQ(::chdir(elsewhere.path.c_str()), 0);
  program_port(1, 0x03);
  const std::vector<uint8_t> first = {'R', 'E', 'L'};
  for (uint8_t b : first) put_char(b);
  std::vector<uint8_t> out = pty.read_at_least(first.size());
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(out, first);
}

// The same over TCP, where the dial takes a round trip.
TEST_F(WireTest, FirstBytesSentAsTheSocketDialsReachThePeer) {
  int listener = -1;
  std::string url;
  ASSERT_NO_FATAL_FAILURE(listen_on_loopback(&listener, &url));
  auto ports = host::attach_serial(m, options(url));
  program_port(1, 0x03);
  for (uint8_t b : {'h', 'i'}) put_char(b);
  int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  timeval limit{10, 0};  // a lost byte must fail the test, not hang it
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char got_bytes[2] = {};
  size_t have = 0;
  while (have < 2) {
    ssize_t n = ::read(peer, got_bytes + have, 2 - have);
    if (n <= 0) break;
    have += size_t(n);
  }
  EXPECT_EQ(std::string(got_bytes, have), "hi");
  ports.reset();
  ::close(peer);
  ::close(listener);
}

// Once the wire could not be had, what is sent is lost as on an unplugged
// cable: it does not arrive later when the device turns up.
TEST_F(WireTest, BytesSentWhileTheDeviceIsMissingAreNotDeliveredLater) {
  std::string link = dir.path + "/ttyUSB1";
  repoint(link, dir.path + "/absent");
  auto ports = host::attach_serial(m, options(link, false));
  program_port(1, 0x03);
  ASSERT_TRUE(wait_for([&] { return has_warning("COM1: wire " + link + " could not be opened"); }));
  for (uint8_t b : {'x', 'y'}) put_char(b);
  Pty pty;
  repoint(link, pty.path);
  ASSERT_TRUE(wait_for([&] { return pty.raw(); })) << "the wire came";
  put_char('z');
  std::vector<uint8_t> out = pty.read_at_least(1);
  ASSERT_FALSE(out.empty());
  std::this_thread::sleep_for(100ms);
  auto more = pty.read_some();
  out.insert(out.end(), more.begin(), more.end());
  EXPECT_EQ(out, (std::vector<uint8_t>{'z'}));
  ports.reset();
}

// The wire log tells what went out: bytes sent while the device is gone are
// logged as dropped, in their own lines between the loss and the return,
// and never as sent.
TEST_F(WireTest, BytesSentWhileTheDeviceIsGoneAreLoggedAsDropped) {
  std::string link = dir.path + "/ttyUSB2";
  auto first = std::make_unique<Pty>();
  repoint(link, first->path);
  auto ports = host::attach_serial(m, options(link));
  program_port(12, 0x03);
  ASSERT_TRUE(wait_for([&] { return first->raw(); }));
  auto read_one = [](const Pty &pty) {
    std::vector<uint8_t> out;
    wait_for([&] {
      out = pty.read_some();
      return !out.empty();
    });
    return out;
  };
  put_char('a');
  EXPECT_EQ(read_one(*first), std::vector<uint8_t>{'a'});

  repoint(link, dir.path + "/absent");
  first->close_all();
  ASSERT_TRUE(wait_for([&] { return has_warning("COM1: wire " + link + " went away: hang-up"); }));
  for (uint8_t b : {'L', 'O', 'S', 'T'}) put_char(b);

  Pty second;
  repoint(link, second.path);
  ASSERT_TRUE(wait_for([&] { return second.raw(); })) << "the wire came back";
  put_char('b');
  EXPECT_EQ(read_one(second), std::vector<uint8_t>{'b'});
  ports.reset();

  const std::string log = slurp(log_path);
  EXPECT_EQ(logged_bytes(log, "COM1", "tx"), (std::vector<uint8_t>{'a', 'b'})) << log;
  EXPECT_EQ(logged_bytes(log, "COM1", "drop"), (std::vector<uint8_t>{'L', 'O', 'S', 'T'})) << log;
  const size_t lost = log.find(" COM1 lost hang-up\n");
  const size_t drop = log.find(" COM1 drop 4C");
  const size_t back = log.find(" COM1 open " + link + "\n", lost);
  ASSERT_NE(lost, std::string::npos) << log;
  EXPECT_LT(lost, drop) << log;
  EXPECT_LT(drop, back) << log;
  EXPECT_NE(back, std::string::npos) << log;
}

// On "none" there is no wire: every byte sent is dropped.
TEST_F(WireTest, BytesSentWithoutAWireAreLoggedAsDropped) {
  auto ports = host::attach_serial(m, options("none"));
  program_port(12, 0x03);
  for (uint8_t b : {'n', 'o'}) put_char(b);
  ports.reset();
  const std::string log = slurp(log_path);
  EXPECT_EQ(logged_bytes(log, "COM1", "drop"), (std::vector<uint8_t>{'n', 'o'})) << log;
  EXPECT_TRUE(logged_bytes(log, "COM1", "tx").empty()) << log;
}

TEST_F(WireTest, PseudoTerminalNamedDirectlyDoesNotComeBack) {
  auto pty = std::make_unique<Pty>();
  std::string path = pty->path;
  auto ports = host::attach_serial(m, options(path));
  program_port(12, 0x03);
  ASSERT_TRUE(wait_for([&] { return pty->raw(); }));
  pty->close_all();
  ASSERT_TRUE(wait_for([&] {
    return has_warning("COM1: wire " + path + " went away: hang-up (a pseudo-terminal does not come back)");
  }));
  // The freed number goes to the next pair; it belongs to its opener.
  Pty next;
  std::this_thread::sleep_for(10 * kRetry);  // retries enough to have taken it
  EXPECT_FALSE(next.raw()) << next.path << " was left alone";
}

// Standard rates go out as their Bnnn constant, so that plain termios
// (stty, terminal programs, cfgetospeed) reads them back; only a rate
// without one takes termios2's BOTHER.
TEST_F(WireTest, StandardRatesAreSetWithTheirConstant) {
  Pty pty;
  auto ports = host::attach_serial(m, options(pty.path, false));
  const struct {
    uint16_t divisor;
    uint32_t rate;
    speed_t constant;  // 0: none
  } cases[] = {
      {0x000C, 9600, B9600},   {0x0018, 4800, B4800},   {0x0030, 2400, B2400},     {0x0060, 1200, B1200},
      {0x00C0, 600, B600},     {0x0180, 300, B300},     {0x0300, 150, B150},       {0x0417, 110, B110},
      {0x0006, 19200, B19200}, {0x0002, 57600, B57600}, {0x0001, 115200, B115200}, {0x0007, 16457, 0},
      {0x000D, 8862, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rate);
    program_port(c.divisor, 0x03);
    ASSERT_TRUE(wait_for([&] { return slave_output_rate(pty.slave) == c.rate; }))
        << "rate now " << slave_output_rate(pty.slave);
    struct termios t = pty.slave_termios();
    if (c.constant) {
      EXPECT_EQ(cfgetospeed(&t), c.constant);
      EXPECT_EQ(cfgetispeed(&t), c.constant);
    } else {
      EXPECT_EQ(t.c_cflag & CBAUD, tcflag_t(0010000)) << "BOTHER";
    }
  }
}

// Each port programming is a burst of register writes, each of which may
// wake the wire thread.  Many such bursts in a row, each followed by a quiet
// line: every one reaches the line (a wake taken back at the wrong moment
// would leave the thread asleep with settings waiting until some other
// event, which on a quiet line never comes).
TEST_F(WireTest, EverySettingsChangeReachesAQuietLine) {
  Pty pty;
  auto ports = host::attach_serial(m, options(pty.path, false));
  std::minstd_rand random(7);
  const auto pause = [&] { std::this_thread::sleep_for(std::chrono::microseconds(random() % 120)); };
  for (int round = 0; round < 600; ++round) {
    const uint16_t divisor = round % 2 ? 0x0030 : 0x0018;
    const uint32_t rate = round % 2 ? 2400 : 4800;
    // The writes a program makes, spread out as a program's are, so the
    // wire thread wakes and takes its wakes between them.
    pc::disable();
    pc::outportb(B + 4, 0x00);
    pause();
    pc::outportb(B + 3, 0x80);
    pc::outportb(B + 0, uint8_t(divisor));
    pc::outportb(B + 1, uint8_t(divisor >> 8));
    pc::outportb(B + 3, 0x03);
    pause();
    pc::outportb(B + 4, 0x0B);
    pause();
    pc::outportb(B + 4, 0x0F);
    pc::enable();
    const bool reached = wait_for([&] { return slave_output_rate(pty.slave) == rate; }, 3s);
    ASSERT_TRUE(reached) << "round " << round << ": rate now " << slave_output_rate(pty.slave);
  }
}

// The notice line names port, wire and reason while the wire is down, and
// is empty once it is back.
TEST_F(WireTest, NoticeLineWhileTheWireIsDown) {
  std::string link = dir.path + "/ttyUSB2";
  repoint(link, dir.path + "/absent");
  auto ports = host::attach_serial(m, options(link, false));
  EXPECT_EQ(host::notice_line(), "") << "a port not used yet is no notice";
  program_port(12, 0x03);
  ASSERT_TRUE(wait_for([&] {
    return host::notice_line() == host::notice_text("COM1", link, "cannot open: No such file or directory; retrying");
  })) << host::notice_line();
  auto pty = std::make_unique<Pty>();
  repoint(link, pty->path);
  ASSERT_TRUE(wait_for([&] { return host::notice_line().empty(); })) << host::notice_line();
  repoint(link, dir.path + "/absent");
  pty->close_all();
  ASSERT_TRUE(wait_for([&] { return host::notice_line() == host::notice_text("COM1", link, "hang-up; retrying"); }))
      << host::notice_line();
  // The program closes the port (DTR and RTS drop): its wire is none of the
  // user's business now; opened again, it is.
  const uint64_t before = host::notice_version();
  pc::outportb(B + 4, 0x00);
  EXPECT_EQ(host::notice_line(), "");
  EXPECT_NE(host::notice_version(), before) << "the presenter learns of it";
  pc::outportb(B + 4, 0x0B);
  EXPECT_EQ(host::notice_line(), host::notice_text("COM1", link, "hang-up; retrying"));
  ports.reset();
  EXPECT_EQ(host::notice_line(), "") << "no ports, no notice";
}

// A pseudo-terminal reached through a link hung up and the link stayed: the
// number it names goes to the next pair anyone opens, which the wire must
// leave alone.  Only a link made anew (even to the same name) is followed.
TEST_F(WireTest, StaleLinkToAPseudoTerminalIsNotReopened) {
  std::string link = dir.path + "/ttyPeer";
  auto first = std::make_unique<Pty>();
  const std::string number = first->path;
  repoint(link, number);
  auto ports = host::attach_serial(m, options(link, false));
  program_port(12, 0x03);
  ASSERT_TRUE(wait_for([&] { return first->raw(); }));
  first->close_all();
  ASSERT_TRUE(wait_for([&] { return has_warning("COM1: wire " + link + " went away: hang-up"); }));
  // An unrelated program's pair, under the freed number if the kernel gives
  // it again (it hands out the lowest free one).
  std::vector<std::unique_ptr<Pty>> others;
  Pty *unrelated = nullptr;
  for (int i = 0; i < 8 && !unrelated; ++i) {
    others.push_back(std::make_unique<Pty>());
    if (others.back()->path == number) unrelated = others.back().get();
  }
  if (!unrelated) unrelated = others.front().get();  // another process took the number
  std::this_thread::sleep_for(10 * kRetry);          // several retries
  EXPECT_FALSE(unrelated->raw()) << unrelated->path << " was taken through the stale link";
  EXPECT_EQ(host::notice_line(), host::notice_text("COM1", link, "hang-up; retrying"));
  repoint(link, unrelated->path);  // made anew: now it is meant
  ASSERT_TRUE(wait_for([&] { return unrelated->raw(); })) << "a link made anew is followed";
  EXPECT_TRUE(wait_for([&] { return host::notice_line().empty(); }));
  ports.reset();
}

// The program's own terminal is never a wire: set raw and read, it would
// take the keys typed for the program.  Refused once, not tried again.
TEST_F(WireTest, OwnTerminalIsRefused) {
  Pty own;  // stands in as standard input
  const int saved_stdin = ::dup(STDIN_FILENO);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(::dup2(own.slave, STDIN_FILENO), STDIN_FILENO);
  const std::string link = dir.path + "/ttyOwn";
  repoint(link, own.path);
  for (const std::string &path : {std::string("/dev/tty"), own.path, link}) {
    SCOPED_TRACE(path);
    auto ports = host::attach_serial(m, options(path, false));
    program_port(12, 0x03);
    const std::string reason = "the program's own terminal, not a serial line";
    EXPECT_TRUE(wait_for([&] { return has_warning("COM1: wire " + path + " refused: " + reason); }));
    EXPECT_TRUE(wait_for([&] { return host::notice_line() == host::notice_text("COM1", path, reason + "; refused"); }))
        << host::notice_line();
    EXPECT_FALSE(own.raw()) << "the terminal's settings were left alone";
    ports.reset();
  }
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
}

TEST_F(WireTest, MissingDeviceIsAWarningNotAFailure) {
  std::string path = dir.path + "/no-such-tty";
  auto ports = host::attach_serial(m, options(path));
  program_port(12, 0x03);
  ASSERT_TRUE(wait_for([&] {
    return has_warning("COM1: wire " + path + " could not be opened: cannot open: No such file or directory");
  }));
  put_char('q');  // dropped, and the program goes on
  EXPECT_EQ(pc::inportb(B + 5) & 0x01, 0);
}

TEST_F(WireTest, DeviceHeldByAnotherProgramIsLeftAlone) {
  // Held with a lock, or with the tty's exclusive flag (which does not keep
  // out root, as these tests may run).
  for (bool by_flock : {true, false}) {
    SCOPED_TRACE(by_flock ? "flock" : "TIOCEXCL");
    Pty pty;
    int other = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    struct termios t {};
    tcgetattr(other, &t);
    cfmakeraw(&t);
    tcsetattr(other, TCSANOW, &t);
    if (by_flock)
      ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    else
      ASSERT_EQ(ioctl(other, TIOCEXCL), 0);

    auto ports = host::attach_serial(m, options(pty.path));
    program_port(12, 0x03);
    ASSERT_TRUE(wait_for(
        [&] { return has_warning("COM1: wire " + pty.path + " could not be opened: held by another program"); }));
    pty.write({'s', 't'});
    std::vector<uint8_t> theirs;
    ASSERT_TRUE(wait_for([&] {
      uint8_t buf[16];
      ssize_t n = ::read(other, buf, sizeof buf);
      if (n > 0) theirs.insert(theirs.end(), buf, buf + n);
      return theirs.size() >= 2;
    }));
    EXPECT_EQ(theirs, (std::vector<uint8_t>{'s', 't'})) << "no byte was stolen";
    EXPECT_EQ(pc::inportb(B + 5) & 0x01, 0);

    // Released: the port is taken up within about a second.
    if (!by_flock) ioctl(other, TIOCNXCL);
    ::close(other);
    ASSERT_TRUE(wait_for([&] { return slave_output_rate(pty.slave) == 9600; }));
    pty.write({'u'});
    ASSERT_TRUE(wait_for([] { return pc::inportb(B + 5) & 0x01; }));
    EXPECT_EQ(pc::inportb(B), 'u');
    ports.reset();
    int excl = 1;
    ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0) << "the wire gave the exclusive flag back";
  }
}

TEST_F(WireTest, LoopbackPlugEchoes) {
  auto ports = host::attach_serial(m, options("loop://"));
  program_port(1, 0x03);
  pc::setvect(0x0C, rx_handler);
  pc::outportb(0x21, m.pic_mask() & 0xEF);
  for (uint8_t b : {'p', 'i', 'n', 'g'}) put_char(b);
  ASSERT_TRUE(wait_for([] { return got().size() == 4; }));
  EXPECT_EQ(got(), (std::vector<uint8_t>{'p', 'i', 'n', 'g'}));
  ports.reset();
  std::string log = slurp(log_path);
  EXPECT_NE(log.find(" COM1 open loop://\n"), std::string::npos) << log;
  // How the echoes interleave with the sends depends on the plug's thread;
  // both directions are there, after the plug was opened.
  size_t opened = log.find(" COM1 open loop://\n");
  EXPECT_LT(opened, log.find(" COM1 tx 70 ")) << log;
  EXPECT_LT(opened, log.find(" COM1 rx 70 ")) << log;
}

TEST_F(WireTest, TcpSerialServerBothWaysAndReconnect) {
  int listener = -1;
  std::string url;
  ASSERT_NO_FATAL_FAILURE(listen_on_loopback(&listener, &url));

  auto ports = host::attach_serial(m, options(url));
  program_port(1, 0x03);  // the first use dials
  int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  pc::setvect(0x0C, rx_handler);
  pc::outportb(0x21, m.pic_mask() & 0xEF);
  ASSERT_EQ(::write(peer, "ab", 2), 2);
  ASSERT_TRUE(wait_for([] { return got().size() == 2; }));
  put_char('c');
  char c = 0;
  ASSERT_EQ(::read(peer, &c, 1), 1);
  EXPECT_EQ(c, 'c');

  ::close(peer);
  ASSERT_TRUE(wait_for([&] { return has_warning("COM1: wire " + url + " went away"); }));
  peer = ::accept(listener, nullptr, nullptr);  // the wire dials again
  ASSERT_GE(peer, 0);
  ASSERT_EQ(::write(peer, "d", 1), 1);
  ASSERT_TRUE(wait_for([] { return got().size() == 3; }));
  EXPECT_EQ(got(), (std::vector<uint8_t>{'a', 'b', 'd'}));
  ports.reset();
  ::close(peer);
  ::close(listener);
}

// The programs refuse a malformed wire before they start; a port given one
// all the same (a caller of the host's own) warns with the fault.
TEST_F(WireTest, MalformedUrlsAreWarnings) {
  const struct {
    const char *url;
    const char *warning;
  } cases[] = {
      {"socket://nohost", "COM1: wire socket://nohost: no port after the host (socket://HOST:PORT)"},
      {"rfc2217://[::1]", "COM1: wire rfc2217://[::1]: no port after the address (rfc2217://HOST:PORT)"},
      {"socket://h:123456", "COM1: wire socket://h:123456: port 123456 is out of range (1 to 65535)"},
      {"telnet://x:1", "COM1: wire telnet://x:1: unknown kind of wire 'telnet:'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    auto ports = host::attach_serial(m, options(c.url));
    EXPECT_TRUE(has_warning(c.warning));
    ports.reset();
  }
}

TEST_F(WireTest, WireLogThatCannotBeOpenedIsAWarning) {
  host::SerialPortsOptions o = options("loop://");
  o.wire_log = dir.path + "/missing/dir/wire.log";
  auto ports = host::attach_serial(m, o);
  EXPECT_TRUE(has_warning("QLX_WIRELOG: cannot open " + o.wire_log + ": No such file or directory"));
  program_port(1, 0x03);
  put_char('k');
  ASSERT_TRUE(wait_for([] { return pc::inportb(B + 5) & 0x01; })) << "the port works without its log";
}

// The log's name in a shared directory: another user's link there is not
// followed (a dangling one would have made root create the file it names),
// the user's own link is.
TEST(WireLogWriter, ALinkInASharedDirectoryIsFollowedOnlyByTheRulesOfASave) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  TempDir dir;
  const std::string shared = dir.path + "/shared", hidden = dir.path + "/hidden";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::mkdir(hidden.c_str(), 0700), 0);
  constexpr uid_t kNobody = 65534;
  const std::string planted = shared + "/wire.log", own = shared + "/own.log";
  ASSERT_EQ(::symlink((hidden + "/made").c_str(), planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::symlink((hidden + "/mine").c_str(), own.c_str()), 0);
  {
    host::WireLog log(planted, [](int64_t us) { return std::to_string(us); });
    EXPECT_FALSE(log.ok());
    EXPECT_TRUE(has_warning("QLX_WIRELOG: cannot open " + planted + ": Permission denied (no wire log)"));
  }
  EXPECT_NE(::access((hidden + "/made").c_str(), F_OK), 0) << "nothing made through another user's link";
  {
    host::WireLog log(own, [](int64_t us) { return std::to_string(us); });
    EXPECT_TRUE(log.ok());
  }
  EXPECT_EQ(::access((hidden + "/mine").c_str(), F_OK), 0) << "the user's own link is followed";
}

TEST(WireLogWriter, FallingBehindIsCountedAsDropped) {
  TempDir dir;
  std::string path = dir.path + "/log";
  {
    host::WireLog log(path, [](int64_t us) { return std::to_string(us); });
    ASSERT_TRUE(log.ok());
    log.hold_writer(true);
    const size_t total = host::WireLog::kMaxEvents + 25;
    for (size_t i = 0; i < total; ++i) {
      host::WireEvent e;
      e.us = int64_t(i + 1) * 1000000;  // far apart: one line each
      e.kind = host::WireEvent::Kind::kTx;
      e.bytes = {0x55};
      log.record(std::move(e));
    }
    log.hold_writer(false);
  }
  std::string text = slurp(path);
  size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  EXPECT_EQ(lines, host::WireLog::kMaxEvents + 1);
  EXPECT_NE(text.find(" COM1 dropped 25\n"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), text.rfind("dropped"));
}

// The main flow sends while the wire's thread receives: the log's lines
// stay in the order of their time stamps.
TEST(WireLogWriter, LinesOfTwoThreadsAreInTimeOrder) {
  TempDir dir;
  std::string path = dir.path + "/log";
  {
    host::WireLog log(path, [](int64_t us) { return std::to_string(us); });
    ASSERT_TRUE(log.ok());
    auto hammer = [&log](host::WireEvent::Kind kind) {
      for (int i = 0; i < 4000; ++i) {
        host::WireEvent e;
        e.kind = kind;
        e.bytes = {uint8_t(i)};
        log.record(std::move(e));
        if (i % 200 == 199) std::this_thread::sleep_for(1ms);  // the writer keeps up
      }
    };
    std::thread rx(hammer, host::WireEvent::Kind::kRx);
    hammer(host::WireEvent::Kind::kTx);
    rx.join();
  }
  std::istringstream in(slurp(path));
  std::string line;
  int64_t last = 0;
  size_t lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    int64_t us = std::stoll(line);
    ASSERT_GE(us, last) << "line " << lines << ": " << line;
    EXPECT_EQ(line.find("dropped"), std::string::npos) << line;
    last = us;
  }
  EXPECT_GT(lines, 0u);
}

// A burst of bytes that follow each other closely stays one burst however
// slowly the writer gets through a batch: a line ends short only where the
// next byte came more than two character times (2084 us at 9600 8N1) later.
TEST(WireLogWriter, SlowWriterDoesNotSplitABurst) {
  TempDir dir;
  std::string path = dir.path + "/log";
  std::vector<int64_t> stamps;
  {
    host::WireLog log(path, [](int64_t us) {
      std::this_thread::sleep_for(2ms);  // a slow disk, a loaded machine
      return std::to_string(us);
    });
    ASSERT_TRUE(log.ok());
    for (int i = 0; i < 600; ++i) {
      host::WireEvent e;
      e.us = host::wall_us();
      e.kind = host::WireEvent::Kind::kTx;
      e.bytes = {uint8_t(i)};
      stamps.push_back(e.us);
      log.record(std::move(e));
      std::this_thread::sleep_for(300us);
    }
  }
  std::istringstream in(slurp(path));
  std::string line;
  std::vector<size_t> counts;
  while (std::getline(in, line)) {
    size_t hex = line.find(" tx ");
    ASSERT_NE(hex, std::string::npos) << line;
    size_t end = line.find("  ", hex + 4);
    ASSERT_NE(end, std::string::npos) << line;
    counts.push_back((end - hex - 4 + 1) / 3);
  }
  size_t at = 0, bad = 0;
  for (size_t k = 0; k < counts.size(); ++k) {
    at += counts[k];
    if (k + 1 < counts.size() && counts[k] < 16 && stamps[at] - stamps[at - 1] <= 2084) ++bad;
  }
  EXPECT_EQ(at, stamps.size());
  EXPECT_EQ(bad, 0u) << "lines ended short inside a burst, of " << counts.size() << " lines";
}

// Each warning reaches standard error once: at once while no screen is
// taken (the terminal keeps it on its normal screen), else when the screen
// is given back; said again, it is not repeated.
TEST(Warnings, EachIsWrittenOnceHeldWhileTheScreenIsTaken) {
  testing::internal::CaptureStderr();
  host::warn("first warning, before the screen");
  host::warnings_screen_taken(true);
  host::warn("second warning, under the screen");
  host::warn("second warning, under the screen");
  host::warn("first warning, before the screen");
  const std::string under = testing::internal::GetCapturedStderr();
  EXPECT_EQ(under, "first warning, before the screen\n") << "nothing written under the screen";
  testing::internal::CaptureStderr();
  host::warnings_screen_taken(false);
  host::warn("second warning, under the screen");
  host::warnings_screen_taken(true);
  host::warnings_screen_taken(false);
  const std::string after = testing::internal::GetCapturedStderr();
  EXPECT_EQ(after, "second warning, under the screen\n");
  auto kept = host::warnings_kept();
  ASSERT_GE(kept.size(), 2u);
  EXPECT_EQ(kept[kept.size() - 2], "first warning, before the screen");
  EXPECT_EQ(kept.back(), "second warning, under the screen");
}

TEST(NoticeText, ALongWireNameGivesWayToTheReason) {
  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  const std::string what = "permission denied (is the user in group dialout?); retrying";
  const struct {
    std::string wire, want;
  } cases[] = {
      {"/dev/ttyUSB0", "COM1 /dev/ttyUSB0: " + what},
      {by_id, "COM1 ...-if00-port0: " + what},  // exactly 80 columns
      {std::string(200, 'x'), "COM1 ..." + std::string(11, 'x') + ": " + what},
  };
  for (const auto &c : cases) {
    const std::string got = host::notice_text("COM1", c.wire, what);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(got.size(), host::kNoticeWidth);
  }
  // A reason too long for the line keeps "...", the presenter cuts the rest.
  EXPECT_EQ(host::notice_text("COM2", "/dev/ttyS1", std::string(90, 'r')), "COM2 ...: " + std::string(90, 'r'));
}

// While the program waits during a flow, the main flow takes the passes
// itself: it reads the pseudo-terminal and the handlers run on its thread.
// Every byte arrives in order, and a lone byte after the flow (the passes
// handed back to the wire's thread) still arrives.
std::atomic<std::thread::id> g_main_id;
std::atomic<int> g_on_main{0};
void rx_handler_noting_thread() {
  if (std::this_thread::get_id() == g_main_id.load()) ++g_on_main;
  rx_handler();
}

TEST(WireMainPasses, FlowIsTakenOnTheMainFlowWhileItWaits) {
  reset_handler_state();
  g_main_id = std::this_thread::get_id();
  g_on_main = 0;
  pc::Machine m(pc::MachineOptions{true, false});  // real time: the main flow may take passes
  Pty pty;
  host::SerialPortsOptions o;
  o.wires = {pty.path, "none"};
  o.retry_ms = kRetryMs;
  auto ports = host::attach_serial(m, o);
  pc::disable();
  write_opening_registers(12, 0x03);
  pc::setvect(0x0C, rx_handler_noting_thread);
  pc::outportb(0x21, pc::inportb(0x21) & 0xEF);
  pc::enable();
  ASSERT_TRUE(wait_for([&] { return pty.raw(); }));

  std::vector<uint8_t> flow;
  for (int i = 0; i < 24 * 16; ++i) flow.push_back(uint8_t(i * 13 + 1));
  std::thread peer([&] {
    for (size_t at = 0; at < flow.size(); at += 16) {
      pty.write(std::vector<uint8_t>(flow.begin() + long(at), flow.begin() + long(at + 16)));
      std::this_thread::sleep_for(17ms);  // 16 bytes at 9600 baud
    }
  });
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (got().size() < flow.size() && std::chrono::steady_clock::now() < until) m.wait_for_event(100);
  peer.join();
  EXPECT_EQ(got(), flow);
  EXPECT_GT(g_on_main.load(), 0) << "no pass of the flow was taken on the main flow";

  pty.write({0x7E});
  while (got().size() < flow.size() + 1 && std::chrono::steady_clock::now() < until + 10s) m.wait_for_event(100);
  ASSERT_EQ(got().size(), flow.size() + 1);
  EXPECT_EQ(got().back(), 0x7E);
  pc::outportb(B + 1, 0);
  pc::outportb(B + 4, 0);
}

TEST(DeviceOpenFailure, SaysWhatTheUserCanDo) {
  const struct {
    int err;
    const char *text;
  } cases[] = {
      {EACCES, "permission denied (is the user in group dialout?)"},
      {EPERM, "permission denied (is the user in group dialout?)"},
      {EBUSY, "held by another program"},
      {ENOENT, "cannot open: No such file or directory"},
      {ENXIO, "cannot open: No such device or address"},
  };
  for (const auto &c : cases) EXPECT_EQ(host::device_open_failure(c.err), c.text) << c.err;
}

}  // namespace
