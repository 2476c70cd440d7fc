// The line status row: its text from the facts (a table), the status line
// between a UART and its wire (counts, modem lines, the port in use, the
// waker), the modem watcher's reports and its stop, and which wires carry
// modem inputs (a pseudo-terminal does not).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/modem_watch.h"
#include "host/serial_wire.h"
#include "host/status_line.h"
#include "host/status_row.h"
#include "tests/support/test_line.h"

namespace {

using namespace std::chrono_literals;

// Polls f every 2 ms and gives up after the limit, so a condition that never comes true fails the
// test instead of hanging it. f is asked before the clock is read, so a condition that already
// holds succeeds whatever the limit.
template <class F>
bool wait_for(F f, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// ---- the text ------------------------------------------------------------------

host::LineStatus facts(const std::string &wire, std::optional<uint8_t> inputs, uint64_t rx, uint64_t tx) {
  host::LineStatus s;
  s.port = "COM1";
  s.wire = wire;
  s.settings = pc::LineSettings{115200, 1, 8, 'N', 1};
  // DTR and RTS differ so that a row with the two swapped would not match the expected text.
  s.dtr = true;
  s.rts = false;
  // nullopt and 0 are different facts: nullopt prints the four inputs as dashes, 0 prints them as
  // zeros.
  s.inputs = inputs;
  s.rx = rx;
  s.tx = tx;
  return s;
}

TEST(StatusRowText, NamesTheWireTheFrameTheLinesAndTheCounts) {
  // The inputs are MSR bits: 0x10 CTS, 0x20 DSR, 0x40 RI, 0x80 DCD. The row prints DCD before RI,
  // the reverse of their bit order, so 0x20 | 0x40 must read DSR=1 DCD=0 RI=1. The count
  // 4294967296 is 2^32, which a 32-bit counter could not hold.
  const struct {
    host::LineStatus status;
    size_t width;
    const char *text;
  } cases[] = {
      {facts("/dev/ttyUSB0", std::nullopt, 0, 0), 80,
       "COM1 /dev/ttyUSB0 115200 8N1 DTR=1 RTS=0 CTS=- DSR=- DCD=- RI=- rx 0 tx 0"},
      {facts("/dev/ttyUSB0", 0x10 | 0x80, 1234, 56), 80,
       "COM1 /dev/ttyUSB0 115200 8N1 DTR=1 RTS=0 CTS=1 DSR=0 DCD=1 RI=0 rx 1234 tx 56"},
      {facts("rfc2217://lab:2002", 0x20 | 0x40, 7, 8), 80,
       "COM1 rfc2217://lab:2002 115200 8N1 DTR=1 RTS=0 CTS=0 DSR=1 DCD=0 RI=1 rx 7 tx 8"},
      // A name too long for the row loses its start; the rest stays whole.
      {facts("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", 0, 4294967296, 1), 80,
       "COM1 ...0-port0 115200 8N1 DTR=1 RTS=0 CTS=0 DSR=0 DCD=0 RI=0 rx 4294967296 tx 1"},
      {facts("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", 0, 4294967296, 1), 132,
       "COM1 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 115200 8N1 DTR=1 RTS=0 CTS=0 DSR=0 "
       "DCD=0 RI=0 rx 4294967296 tx 1"},
  };
  for (const auto &c : cases) {
    // At width 80 the long device name gets what the other fields leave. They and their spaces
    // take 70 columns, so 10 remain: three dots and the last seven characters, "0-port0". At 132
    // the same name fits whole.
    const std::string text = host::status_row_text(c.status, c.width);
    EXPECT_EQ(text, c.text);
    EXPECT_LE(text.size(), c.width);
  }
  // Divisor 384 is 115200 / 300. The frame text shows the rate and not the divisor.
  pc::LineSettings odd{300, 384, 7, 'E', 2};
  EXPECT_EQ(host::frame_text(odd), "300 7E2");
}

// ---- the status line ---------------------------------------------------------------

class FakeWire : public host::Wire {
 public:
  std::string name() const override { return "/dev/ttyFAKE"; }
  bool carries() const override { return true; }
  // The test flips this flag while the port is in use, to switch the row between dashes and
  // values.
  bool carries_modem_inputs() const override { return modem_lines.load(); }
  // Attach, like the calls below it, does nothing: in this test bytes and settings pass through
  // the TestLine, and the wire supplies just its name and whether it carries inputs.
  void attach(pc::RxSink *) override {}
  void apply(const pc::LineSettings &) override {}
  void set_modem(bool, bool) override {}
  void send(uint8_t) override {}
  std::atomic<bool> modem_lines{false};
};

struct CountingSink : pc::RxSink {
  std::mutex mu;
  std::vector<uint8_t> got;
  // -1 means no report yet; a reported byte is 0 to 255 and cannot be mistaken for it.
  int modem = -1;
  void receive(const uint8_t *d, size_t n) override {
    std::lock_guard<std::mutex> lock(mu);
    got.insert(got.end(), d, d + n);
  }
  void modem_inputs(uint8_t lines) override {
    std::lock_guard<std::mutex> lock(mu);
    modem = lines;
  }
};

TEST(StatusLine, KeepsWhatPassesAndShowsThePortInUse) {
  FakeWire wire;
  pc::TestLine inner;
  std::atomic<int> wakes{0};
  // The callback holds a reference to the local counter, so it has to be cleared before the test
  // returns.
  host::status_on_change([&] { ++wakes; });
  {
    host::StatusLine line(inner, wire, 0);
    CountingSink sink;
    line.attach(&sink);
    EXPECT_EQ(host::status_row(80), "") << "not in use before the program programs the port";

    // The version must grow when the settings or lines change, which lets a reader notice a stale
    // row without comparing text.
    uint64_t v = host::status_version();
    line.apply({57600, 2, 8, 'N', 1});
    line.set_modem(true, true);
    EXPECT_GT(host::status_version(), v);
    EXPECT_EQ(inner.settings(), (pc::LineSettings{57600, 2, 8, 'N', 1})) << "passed on";
    EXPECT_EQ(host::status_row(80), "COM1 /dev/ttyFAKE 57600 8N1 DTR=1 RTS=1 CTS=- DSR=- DCD=- RI=- rx 0 tx 0");

    line.send('a');
    line.send('b');
    // Injected bytes go from the inner line through the status line to the sink. Three in and two
    // sent give "rx 3 tx 2".
    inner.inject({1, 2, 3});
    EXPECT_EQ(inner.sent(), (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(sink.got, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_NE(host::status_row(80).find("rx 3 tx 2"), std::string::npos);

    // Inputs show only from a wire that carries them; a report wakes.
    const int before = wakes.load();
    inner.report_modem(0x10 | 0x20);
    EXPECT_EQ(sink.modem, 0x30) << "passed on to the UART";
    EXPECT_EQ(wakes.load(), before + 1);
    EXPECT_NE(host::status_row(80).find("CTS=- DSR=- DCD=- RI=-"), std::string::npos);
    // No new report is made here: the 0x30 reported earlier was kept while hidden, and shows as
    // CTS=1 DSR=1 once the wire says it carries inputs.
    wire.modem_lines = true;
    EXPECT_NE(host::status_row(80).find("CTS=1 DSR=1 DCD=0 RI=0"), std::string::npos);

    // Dropping both DTR and RTS is what counts as closing the port, and the row goes empty
    // although the line object still exists.
    line.set_modem(false, false);
    EXPECT_EQ(host::status_row(80), "") << "the program closed the port";
    // The sink is declared after the line and so is destroyed first; detaching keeps the line from
    // holding a pointer to a dead sink.
    line.attach(nullptr);
  }
  EXPECT_EQ(host::status_row(80), "");
  host::status_on_change(nullptr);
}

// ---- the modem watcher ----------------------------------------------------------------

// A pipe stands in for the device: a byte written is a change of the lines,
// and the wait is a blocking read, which the stop signal interrupts as it
// does TIOCMIWAIT.
struct FakeDevice {
  int fds[2] = {-1, -1};
  std::atomic<int> lines{0};
  FakeDevice() {
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  }
  ~FakeDevice() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // The first function waits for a change, giving 0 for a byte and -1 when the read fails or is
  // interrupted; the second reads the lines. Both capture this, so the device must outlive the
  // watch using them.
  host::ModemCalls calls() {
    return {[this] {
              char c;
              return ::read(fds[0], &c, 1) == 1 ? 0 : -1;
            },
            [this] { return lines.load(); }};
  }
  void change(int now) {
    // The new state is stored before the byte is written, so a watcher woken by that byte cannot
    // read the old lines.
    lines = now;
    const char c = 1;
    EXPECT_EQ(::write(fds[1], &c, 1), 1);
  }
};

TEST(ModemWatch, ReportsTheLinesAtStartAndAtEachChangeAndStopsWhileWaiting) {
  // Declared outside the inner block, as are the mutex and the reports, because the watcher's
  // helper uses them until the watch is destroyed.
  FakeDevice device;
  device.lines = TIOCM_CTS | TIOCM_DSR;
  std::mutex mu;
  std::vector<uint8_t> reports;
  auto report = [&](uint8_t msr) {
    std::lock_guard<std::mutex> lock(mu);
    reports.push_back(msr);
  };
  auto count = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return reports.size();
  };
  {
    host::ModemWatch watch(device.calls(), report);
    ASSERT_TRUE(wait_for([&] { return count() == 1; }));
    device.change(TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG);
    ASSERT_TRUE(wait_for([&] { return count() == 2; }));
    device.change(TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG);  // a wake with nothing new
    // If the helper is slow, the previous wake may already read 0 and report it, leaving this one
    // with nothing new. Either way the total is three reports.
    device.change(0);
    ASSERT_TRUE(wait_for([&] { return count() == 3; }));
    // Gives the helper time to return to its read, and lets a surplus report arrive before the
    // list is compared.
    std::this_thread::sleep_for(20ms);
  }  // the helper sits in its blocking read here: the stop must end it
  std::lock_guard<std::mutex> lock(mu);
  // CTS and DSR give 0x10 | 0x20 = 0x30; adding RI 0x40 and DCD 0x80 gives 0xF0.
  EXPECT_EQ(reports, (std::vector<uint8_t>{0x30, 0xF0, 0x00}));
}

// DTR and RTS are outputs and have no place in the MSR's input bits, so they must map to 0.
TEST(ModemWatch, TiocmBitsBecomeModemStatusBits) {
  const struct {
    int tiocm;
    uint8_t msr;
  } cases[] = {{0, 0},
               {TIOCM_CTS, 0x10},
               {TIOCM_DSR, 0x20},
               {TIOCM_RNG, 0x40},
               {TIOCM_CAR, 0x80},
               {TIOCM_DTR | TIOCM_RTS, 0},
               {TIOCM_CTS | TIOCM_CAR, 0x90}};
  for (const auto &c : cases) EXPECT_EQ(host::ModemWatch::msr_bits(c.tiocm), c.msr) << c.tiocm;
}

// ---- which wires carry modem inputs ---------------------------------------------------

TEST(CarriesModemInputs, APseudoTerminalLoopAndNoneDoNot) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  std::atomic<bool> opened{false};
  auto pty = host::make_wire(name, [&](host::Wire::Status st, const std::string &) {
    if (st == host::Wire::Status::kOpen) opened = true;
  });
  pty->apply({9600, 12, 8, 'N', 1});  // the first use opens it
  // The question is asked after the open, so that a false answer comes from the terminal and not
  // from a wire that has yet to open it.
  ASSERT_TRUE(wait_for([&] { return opened.load(); }));
  EXPECT_FALSE(pty->carries_modem_inputs()) << "TIOCMGET fails on a pseudo-terminal";
  // The wire goes while both ends are still open; closing the master first would hang up the
  // terminal under it.
  pty.reset();
  ::close(master);
  ::close(slave);
  for (const char *url : {"loop://", "none"}) {
    auto wire = host::make_wire(url, [](host::Wire::Status, const std::string &) {});
    wire->apply({9600, 12, 8, 'N', 1});
    EXPECT_FALSE(wire->carries_modem_inputs()) << url;
  }
}

}  // namespace
