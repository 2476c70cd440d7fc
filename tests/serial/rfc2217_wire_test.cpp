// rfc2217:// against a scripted Telnet server on a loopback port: the
// negotiation, the frame and modem lines reaching the server once it agrees
// and again after a reconnect, 0xFF both ways, modem lines the server
// reports showing in the UART's MSR, commands never reaching the UART, and a
// server that refuses the com port option (one warning, bytes still flow),
// a storm of modem-state notifications read a pass at a time.
//
// Waits for the other side are bounded (kWait) but never assert on time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "com1_receiver.h"
#include "host/notice_line.h"
#include "host/rfc2217_codec.h"
#include "host/serial_ports.h"
#include "host/serial_wire.h"
#include "host/warnings.h"
#include "pc/dos.h"
#include "tests/support/test_machine.h"

namespace {

using namespace std::chrono_literals;
using namespace serialtest;
using Bytes = std::vector<uint8_t>;
namespace rfc = host::rfc2217;

constexpr auto kWait = 10s;
// The wires here try a lost server again this often.
constexpr int kRetryMs = 50;
constexpr uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, DO = 253, DONT = 254;
constexpr uint8_t ECHO = 1, CPO = 44;

bool wait_for(const std::function<bool()> &done) {
  auto end = std::chrono::steady_clock::now() + kWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

bool contains(const Bytes &hay, const Bytes &needle, size_t from = 0) {
  return std::search(hay.begin() + long(std::min(from, hay.size())), hay.end(), needle.begin(), needle.end()) !=
         hay.end();
}

Bytes offers() {
  rfc::Client c;
  Bytes out;
  c.start(&out, 0);
  return out;
}

Bytes settings(const pc::LineSettings &s, bool dtr, bool rts) {
  Bytes out;
  rfc::append_line(s, &out);
  rfc::append_control(dtr, rts, &out);
  return out;
}

// The server side: a listener on a free loopback port and the connection
// it accepted, with everything the client sent kept.
class Server {
 public:
  explicit Server(bool v6 = false) {
    listener_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    sockaddr_in6 addr6{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr6.sin6_family = AF_INET6;
    addr6.sin6_addr = in6addr_loopback;
    sockaddr *a = v6 ? reinterpret_cast<sockaddr *>(&addr6) : reinterpret_cast<sockaddr *>(&addr);
    socklen_t len = v6 ? sizeof addr6 : sizeof addr;
    if (::bind(listener_, a, len) != 0 || ::listen(listener_, 4) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
      return;
    }
    getsockname(listener_, a, &len);
    const uint16_t port = ntohs(v6 ? addr6.sin6_port : addr.sin_port);
    url = std::string("rfc2217://") + (v6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(port);
  }
  ~Server() {
    hang_up();
    ::close(listener_);
  }
  bool accept() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, int(std::chrono::milliseconds(kWait).count())) != 1) return false;
    peer_ = ::accept(listener_, nullptr, nullptr);
    got.clear();
    return peer_ >= 0;
  }
  void hang_up() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
  }
  int fd() const { return peer_; }
  void write(const Bytes &b) { ASSERT_EQ(::write(peer_, b.data(), b.size()), ssize_t(b.size())); }
  // Reads until `done(got)` holds; false after kWait.
  bool read_until(const std::function<bool(const Bytes &)> &done) {
    auto end = std::chrono::steady_clock::now() + kWait;
    while (!done(got)) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p{peer_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      uint8_t buf[512];
      ssize_t n = ::read(peer_, buf, sizeof buf);
      if (n <= 0) return false;
      got.insert(got.end(), buf, buf + n);
    }
    return true;
  }
  bool read_until_contains(const Bytes &needle, size_t from = 0) {
    return read_until([&](const Bytes &g) { return contains(g, needle, from); });
  }

  std::string url;
  Bytes got;

 private:
  int listener_ = -1;
  int peer_ = -1;
};

class Rfc2217WireTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_handler_state(); }
  std::unique_ptr<host::SerialPorts> attach(const std::string &url) {
    host::SerialPortsOptions o;
    o.wires = {url, "none"};
    o.wire_log = log_path;  // the log stands between UART and wire: news must pass it
    o.retry_ms = kRetryMs;
    return host::attach_serial(m, o);
  }
  std::string log_path = ::testing::TempDir() + "rfc2217_wire_test.log";
  pc::TestMachine m;
};

TEST_F(Rfc2217WireTest, SettingsModemLinesAndBytesThroughAComPortServer) {
  Server server;
  auto ports = attach(server.url);
  program_port(12, 0x03);  // the first use dials
  pc::setvect(0x0C, rx_handler);
  pc::outportb(0x21, m.pic_mask() & 0xEF);
  ASSERT_TRUE(server.accept());
  const Bytes hello = offers();
  ASSERT_TRUE(server.read_until([&](const Bytes &g) { return g.size() >= hello.size(); }));
  EXPECT_EQ(server.got, hello) << "the offers first, no SET-* before the server agrees";

  // The server agrees (and offers an echo, which is refused): the frame and
  // the modem lines the UART has go out.  (The wire may tell the server of
  // the lines as they were a moment before MCR was written too: what it
  // sends last is what the UART has.)
  server.write({IAC, DO, CPO, IAC, WILL, 0, IAC, WILL, 3, IAC, DO, 0, IAC, DO, 3, IAC, WILL, ECHO});
  Bytes line9600, raised;
  rfc::append_line({9600, 12, 8, 'N', 1}, &line9600);
  rfc::append_control(true, true, &raised);
  ASSERT_TRUE(server.read_until([&](const Bytes &g) {
    return contains(g, {IAC, DONT, ECHO}, hello.size()) && g.size() >= hello.size() + line9600.size() &&
           std::equal(line9600.begin(), line9600.end(), g.begin() + long(hello.size())) &&
           contains(g, raised, hello.size() + line9600.size());
  })) << "the frame first, then the modem lines; the echo refused";

  // Bytes both ways with 0xFF, a modem state report split between writes
  // in the middle of the data: only the data reaches the UART.
  EXPECT_EQ(pc::inportb(B + 6) & 0xF0, 0xB0);
  server.write({'a', IAC, IAC, IAC, SB, CPO});
  server.write({107, 0x30, IAC, SE, 'b'});
  ASSERT_TRUE(wait_for([] { return got().size() == 3; }));
  EXPECT_EQ(got(), (Bytes{'a', 0xFF, 'b'}));
  ASSERT_TRUE(wait_for([] { return (pc::inportb(B + 6) & 0xF0) == 0x30; })) << "DCD dropped at the server";
  EXPECT_TRUE(ports->wire(0).carries_modem_inputs()) << "a server that controls its port";
  put_char(0xFF);
  put_char('c');
  size_t mark = server.got.size();
  ASSERT_TRUE(server.read_until_contains({IAC, IAC, 'c'}, mark));
  EXPECT_EQ(Bytes(server.got.begin() + long(mark), server.got.end()), (Bytes{IAC, IAC, 'c'}));

  // New settings go at once, without waiting for the acknowledgements.
  mark = server.got.size();
  program_port(24, 0x1A);  // 4800 7E1
  Bytes line4800;
  rfc::append_line({4800, 24, 7, 'E', 1}, &line4800);
  ASSERT_TRUE(server.read_until_contains(line4800, mark));
  const size_t at =
      size_t(std::search(server.got.begin() + long(mark), server.got.end(), line4800.begin(), line4800.end()) -
             server.got.begin());
  ASSERT_TRUE(server.read_until_contains(raised, at)) << "DTR and RTS raised again after the frame";

  // The server goes away and comes back: offers again, and once it agrees
  // the frame and modem lines of now.
  server.hang_up();
  ASSERT_TRUE(server.accept()) << "the wire dials again";
  ASSERT_TRUE(server.read_until([&](const Bytes &g) { return g.size() >= hello.size(); }));
  EXPECT_EQ(Bytes(server.got.begin(), server.got.begin() + long(hello.size())), hello);
  server.write({IAC, DO, CPO});
  const Bytes again = settings({4800, 24, 7, 'E', 1}, true, true);
  ASSERT_TRUE(server.read_until([&](const Bytes &g) { return g.size() >= hello.size() + again.size(); }));
  EXPECT_EQ(Bytes(server.got.begin() + long(hello.size()), server.got.end()), again);
  ports.reset();
}

TEST_F(Rfc2217WireTest, ServerThatRefusesThePortLeavesAByteStreamAndOneWarning) {
  Server server;
  int troubles = 0;
  std::mutex mu;
  Bytes received;
  struct Sink : pc::RxSink {
    std::mutex *mu;
    Bytes *got;
    int modem_reports = 0;
    void receive(const uint8_t *d, size_t n) override {
      std::lock_guard<std::mutex> lock(*mu);
      got->insert(got->end(), d, d + n);
    }
    void modem_inputs(uint8_t) override { ++modem_reports; }
  } sink;
  sink.mu = &mu;
  sink.got = &received;
  auto wire = host::make_wire(
      server.url,
      [&](host::Wire::Status st, const std::string &text) {
        if (st == host::Wire::Status::kTrouble) {
          std::lock_guard<std::mutex> lock(mu);
          ++troubles;
          EXPECT_EQ(text, "server does not control the port");
        }
      },
      kRetryMs);
  wire->attach(&sink);
  wire->apply({9600, 12, 8, 'N', 1});
  wire->set_modem(true, true);
  const Bytes hello = offers();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first connection" : "after a reconnect");
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.read_until([&](const Bytes &g) { return g.size() >= hello.size(); }));
    server.write({IAC, DONT, CPO, IAC, WILL, 0, 'o', 'k', IAC, IAC});
    wire->apply({4800, 24, 7, 'E', 1});
    wire->send(IAC);
    wire->send('!');
    ASSERT_TRUE(server.read_until_contains({IAC, IAC, '!'}));
    EXPECT_EQ(server.got, [&] {
      Bytes e = hello;
      e.insert(e.end(), {IAC, IAC, '!'});
      return e;
    }()) << "no SET-* to a server that refused, no answer to its DONT";
    ASSERT_TRUE(wait_for([&] {
      std::lock_guard<std::mutex> lock(mu);
      return received.size() == size_t(3 * (round + 1));
    }));
    EXPECT_FALSE(wire->carries_modem_inputs()) << "the server refused the com port option";
    server.hang_up();
  }
  wire->attach(nullptr);  // no receive() runs after this
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(received, (Bytes{'o', 'k', 0xFF, 'o', 'k', 0xFF}));
  EXPECT_EQ(troubles, 1) << "told once, not at every connection";
  EXPECT_EQ(sink.modem_reports, 0);
}

// A server that says nothing to the offer (no Telnet at all) is warned
// about after a while; its bytes reach the port all the same, and an
// agreement that comes late still gets the settings.
TEST_F(Rfc2217WireTest, ServerThatNeverAnswersIsWarnedAboutAndALateAgreementIsTaken) {
  Server server;
  std::mutex mu;
  std::vector<std::string> troubles;
  auto wire = host::make_wire(
      server.url,
      [&](host::Wire::Status st, const std::string &text) {
        std::lock_guard<std::mutex> lock(mu);
        if (st == host::Wire::Status::kTrouble) troubles.push_back(text);
      },
      kRetryMs);
  wire->apply({2400, 48, 8, 'N', 1});
  ASSERT_TRUE(server.accept());
  const Bytes hello = offers();
  ASSERT_TRUE(server.read_until([&](const Bytes &g) { return g.size() >= hello.size(); }));
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard<std::mutex> lock(mu);
    return !troubles.empty();
  })) << "no warning about the silent server";
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(troubles, std::vector<std::string>{"server does not control the port"});
  }
  EXPECT_EQ(server.got, hello) << "no SET-* to a server that did not agree";
  server.write({IAC, DO, CPO});
  Bytes late{IAC, WILL, CPO};
  rfc::append_line({2400, 48, 8, 'N', 1}, &late);
  ASSERT_TRUE(server.read_until_contains(late, hello.size()));
  wire.reset();
}

// While the server does not control the port (silent for kAnswerMs, or
// refusing the option) the notice line names it, the port still in use;
// it goes when the server agrees, and the warning is given once.
TEST_F(Rfc2217WireTest, AServerThatDoesNotControlThePortIsOnTheNoticeLineWhileItLasts) {
  Server server;
  auto ports = attach(server.url);
  program_port(12, 0x03);  // the first use dials; the port is in use
  ASSERT_TRUE(server.accept());
  const Bytes hello = offers();
  ASSERT_TRUE(server.read_until([&](const Bytes &g) { return g.size() >= hello.size(); }));
  const std::string notice = "COM1 " + server.url + ": server does not control the port";
  ASSERT_TRUE(wait_for([&] { return host::notice_line() == notice; }))
      << "a server silent to the offer is named; the line reads '" << host::notice_line() << "'";

  // A late agreement: the settings go out and the notice goes.
  server.write({IAC, DO, CPO});
  Bytes line;
  rfc::append_line({9600, 12, 8, 'N', 1}, &line);
  ASSERT_TRUE(server.read_until_contains(line, hello.size()));
  ASSERT_TRUE(wait_for([] { return host::notice_line().empty(); })) << host::notice_line();

  // Withdrawn: named again; agreed again: gone again.
  server.write({IAC, DONT, CPO});
  ASSERT_TRUE(wait_for([&] { return host::notice_line() == notice; })) << host::notice_line();
  server.write({IAC, DO, CPO});
  ASSERT_TRUE(wait_for([] { return host::notice_line().empty(); })) << host::notice_line();

  // The connection ends: the loss takes the line, the next connection
  // starts clean and a refusal there is named again.
  server.hang_up();
  ASSERT_TRUE(wait_for([] { return host::notice_line().find("; retrying") != std::string::npos; }))
      << host::notice_line();
  ASSERT_TRUE(server.accept());
  ASSERT_TRUE(wait_for([] { return host::notice_line().empty(); })) << "open again: " << host::notice_line();
  server.write({IAC, DONT, CPO});
  ASSERT_TRUE(wait_for([&] { return host::notice_line() == notice; })) << host::notice_line();

  ports.reset();
  EXPECT_EQ(host::notice_line(), "") << "nothing is shown of a port that has gone";
  const std::vector<std::string> kept = host::warnings_kept();
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "COM1: wire " + server.url + ": server does not control the port"), 1);
}

TEST_F(Rfc2217WireTest, ServerOnAnIpv6Address) {
  Server server(true);
  // clang-format off
  auto wire = host::make_wire(server.url, [](host::Wire::Status, const std::string &) {}, kRetryMs);
  // clang-format on
  wire->apply({19200, 6, 8, 'N', 1});
  wire->set_modem(true, false);
  ASSERT_TRUE(server.accept()) << server.url;
  const Bytes hello = offers();
  ASSERT_TRUE(server.read_until([&](const Bytes &g) { return g.size() >= hello.size(); }));
  server.write({IAC, DO, CPO});
  // The frame, then the modem lines as they are now (the wire may have
  // told the server of the lines before set_modem() too).
  Bytes line, control;
  rfc::append_line({19200, 6, 8, 'N', 1}, &line);
  rfc::append_control(true, false, &control);
  ASSERT_TRUE(server.read_until([&](const Bytes &g) {
    return contains(g, line, hello.size()) && g.size() >= control.size() &&
           std::equal(control.begin(), control.end(), g.end() - long(control.size()));
  })) << server.got.size();
  wire.reset();
}

// A server that floods the client with requests to refuse and never reads
// the answers is not read without bound: its writes come to block.
TEST_F(Rfc2217WireTest, ServerThatNeverReadsItsAnswersIsHeldBack) {
  Server server;
  // clang-format off
  auto wire = host::make_wire(server.url, [](host::Wire::Status, const std::string &) {}, kRetryMs);
  // clang-format on
  wire->apply({9600, 12, 8, 'N', 1});
  ASSERT_TRUE(server.accept());
  ::fcntl(server.fd(), F_SETFL, ::fcntl(server.fd(), F_GETFL) | O_NONBLOCK);
  Bytes flood;
  for (int i = 0; i < 4096; ++i) flood.insert(flood.end(), {IAC, DO, 99});
  size_t written = 0;
  const size_t limit = size_t(64) << 20;  // far beyond any socket buffers
  auto end = std::chrono::steady_clock::now() + kWait;
  bool blocked = false;
  while (written < limit && std::chrono::steady_clock::now() < end) {
    ssize_t n = ::write(server.fd(), flood.data(), flood.size());
    if (n > 0) {
      written += size_t(n);
      continue;
    }
    ASSERT_TRUE(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) << std::strerror(errno);
    // Blocked for good once the client has stopped reading: wait a little
    // for it to catch up, then try again.
    pollfd p{server.fd(), POLLOUT, 0};
    if (::poll(&p, 1, 500) == 0) {
      blocked = true;
      break;
    }
  }
  EXPECT_TRUE(blocked) << written << " bytes written and still read";
  wire.reset();
}

// A storm of modem-state notifications: a burst is taken as its latest
// state, with the data behind it in order, and a server that goes on
// sending them is read a pass at a time, not as fast as it can write (which
// on loopback is hundreds of megabytes a second, a whole core of decoding).
TEST_F(Rfc2217WireTest, AStormOfModemStateNotificationsIsTakenAPassAtATime) {
  Server server;
  auto ports = attach(server.url);
  program_port(12, 0x03);
  pc::setvect(0x0C, rx_handler);
  pc::outportb(0x21, m.pic_mask() & 0xEF);
  ASSERT_TRUE(server.accept());
  server.write({IAC, DO, CPO});
  auto notify = [](uint8_t lines) { return Bytes{IAC, SB, CPO, 107, lines, IAC, SE}; };

  Bytes burst;
  for (int i = 0; i < 10000; ++i) {
    const Bytes n = notify(i % 2 ? 0x10 : 0xF0);
    burst.insert(burst.end(), n.begin(), n.end());
  }
  const Bytes last = notify(0x30);
  burst.insert(burst.end(), last.begin(), last.end());
  burst.push_back('z');
  server.write(burst);
  ASSERT_TRUE(wait_for([] { return got().size() == 1; }));
  EXPECT_EQ(got(), (Bytes{'z'}));
  EXPECT_EQ(pc::inportb(B + 6) & 0xF0, 0x30) << "the latest state of the burst";

  // The storm: 64 MB is far beyond every socket buffer and takes loopback a
  // fraction of a second when the client reads all it can.
  ::fcntl(server.fd(), F_SETFL, ::fcntl(server.fd(), F_GETFL) | O_NONBLOCK);
  Bytes storm;
  for (int i = 0; i < 4096; ++i) {
    const Bytes n = notify(i % 2 ? 0x10 : 0xF0);
    storm.insert(storm.end(), n.begin(), n.end());
  }
  size_t written = 0;
  const size_t limit = size_t(64) << 20;
  const auto end = std::chrono::steady_clock::now() + kWait;
  while (written < limit && std::chrono::steady_clock::now() < end) {
    const ssize_t n = ::write(server.fd(), storm.data(), storm.size());
    if (n > 0) {
      written += size_t(n);
      continue;
    }
    ASSERT_TRUE(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) << std::strerror(errno);
    pollfd p{server.fd(), POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
  EXPECT_LT(written, limit) << "the client read the storm as fast as the server wrote it";
  ports.reset();
}

}  // namespace
