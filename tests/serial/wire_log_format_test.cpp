// The wire log's lines as one table: events with their time stamps in, text
// out.  Times print as microseconds after a fixed second so the table reads
// plainly; the real log uses local_time_text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wire_log_format.h"
#include "pc/uart.h"

namespace {

using K = host::WireEvent::Kind;

// Handed to the formatter as its clock text, so a stamp of 5 prints as "T+5" on every machine,
// whatever its time zone.
std::string t(int64_t us) { return "T+" + std::to_string(us); }

// Ports count from 0 in an event and print one higher: port 1 comes out as COM2.
host::WireEvent data(int64_t us, int port, K kind, std::vector<uint8_t> bytes) {
  host::WireEvent e;
  e.us = us;
  e.port = port;
  e.kind = kind;
  e.bytes = std::move(bytes);
  return e;
}
host::WireEvent tx(int64_t us, std::vector<uint8_t> b, int port = 0) { return data(us, port, K::kTx, std::move(b)); }
host::WireEvent rx(int64_t us, std::vector<uint8_t> b, int port = 0) { return data(us, port, K::kRx, std::move(b)); }
host::WireEvent drop(int64_t us, std::vector<uint8_t> b, int port = 0) {
  return data(us, port, K::kDrop, std::move(b));
}
// The settings go through the UART's own decode, so a test names a frame as a program would write
// it: divisor 0x180 is 115200 / 384 = 300 baud, and LCR 0x1A is 7E1.
host::WireEvent line(int64_t us, uint16_t divisor, uint8_t lcr, int port = 0) {
  host::WireEvent e;
  e.us = us;
  e.port = port;
  e.kind = K::kLine;
  e.settings = pc::Uart::decode(divisor, lcr);
  return e;
}
host::WireEvent modem(int64_t us, bool dtr, bool rts, int port = 0) {
  host::WireEvent e;
  e.us = us;
  e.port = port;
  e.kind = K::kModem;
  e.dtr = dtr;
  e.rts = rts;
  return e;
}
host::WireEvent text(int64_t us, K kind, std::string s, int port = 0) {
  host::WireEvent e;
  e.us = us;
  e.port = port;
  e.kind = kind;
  e.text = std::move(s);
  return e;
}
// Unlike drop(), which carries the bytes the wire could not take, this carries only the number of
// events the log itself lost when its writer fell behind.
host::WireEvent dropped(int64_t us, uint64_t n, int port = 0) {
  host::WireEvent e;
  e.us = us;
  e.port = port;
  e.kind = K::kDropped;
  e.count = n;
  return e;
}

// Consecutive values, so a wrong split shows at once: bytes(0x30, 10) prints as 0123456789.
std::vector<uint8_t> bytes(int from, int n) {
  std::vector<uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(uint8_t(from + i));
  return v;
}

struct Case {
  const char *name;
  std::vector<host::WireEvent> events;
  std::vector<std::string> lines;
};

// Each call has a formatter of its own, so no open burst, frame or modem state carries over from
// one case to the next.
std::vector<std::string> run(const std::vector<host::WireEvent> &events) {
  host::WireLogFormatter f(t);
  std::string out;
  for (const auto &e : events) f.feed(e, out);
  // The last burst is still open here, since no later event ended it; without this call its bytes
  // would be missing.
  f.finish(out);
  std::vector<std::string> lines;
  size_t start = 0;
  // The split counts on a newline after every line, the last one included.
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// 9600 8N1: 1042 us a character, so a pause over 2084 us ends a burst.
TEST(WireLogFormat, Table) {
  // Cases without a line event show the frame assumed at the start, 9600 8N1. In the 16-byte case,
  // 10 + 10 + 14 bytes make lines of 16, 16 and 2. The second begins with 0x40, which came in the
  // event at 1000, so it carries that stamp and not the burst's. Pauses count from the previous
  // bytes: 4169 - 2084 is 2085, one over the limit.
  const Case cases[] = {
      {"open and lost",
       {text(5, K::kOpen, "/dev/ttyUSB0"), text(9, K::kLost, "hang-up", 1)},
       {"T+5 COM1 open /dev/ttyUSB0", "T+9 COM2 lost hang-up"}},
      {"hex and printable columns",
       {tx(100, {0x41, 0x20, 0x7E, 0x7F, 0x00, 0x0D, 0xFF, 0x1F})},
       {"T+100 COM1 tx 41 20 7E 7F 00 0D FF 1F  A ~....."}},
      {"a burst is one line per 16 bytes, stamped with its first byte",
       {tx(0, bytes(0x30, 10)), tx(1000, bytes(0x3A, 10)), tx(2000, bytes(0x44, 14))},
       {"T+0 COM1 tx 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?",
        "T+1000 COM1 tx 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F  @ABCDEFGHIJKLMNO",
        "T+2000 COM1 tx 50 51  PQ"}},
      {"a change of direction ends the burst",
       {tx(0, {0x01}), tx(1042, {0x02}), rx(1500, {0x06}), tx(2000, {0x03})},
       {"T+0 COM1 tx 01 02  ..", "T+1500 COM1 rx 06  .", "T+2000 COM1 tx 03  ."}},
      {"a pause of exactly two characters keeps the burst, one over ends it",
       {rx(0, {0x61}), rx(2084, {0x62}), rx(4169, {0x63})},
       {"T+0 COM1 rx 61 62  ab", "T+4169 COM1 rx 63  c"}},
      {"the pause follows the frame: 300 baud 7E1 is 33334 us a character",
       {line(0, 0x180, 0x1A), rx(10, {0x31}), rx(60000, {0x32}), rx(150000, {0x33})},
       {"T+0 COM1 line 300 7E1", "T+10 COM1 rx 31 32  12", "T+150000 COM1 rx 33  3"}},
      {"bursts are per port",
       {tx(0, {0x41}), rx(10, {0x42}, 1), tx(20, {0x43})},
       {"T+0 COM1 tx 41 43  AC", "T+10 COM2 rx 42  B"}},
      {"another event of the port ends its burst",
       {tx(0, {0x41}), modem(10, true, true), tx(20, {0x42})},
       {"T+0 COM1 tx 41  A", "T+10 COM1 modem DTR=1 RTS=1", "T+20 COM1 tx 42  B"}},
      {"line once per change",
       {line(0, 12, 0x03), line(1, 12, 0x03), line(2, 24, 0x03), line(3, 24, 0x03), line(4, 12, 0x03)},
       {"T+0 COM1 line 9600 8N1", "T+2 COM1 line 4800 8N1", "T+4 COM1 line 9600 8N1"}},
      {"modem once per change, from DTR=0 RTS=0 at reset",
       {modem(0, false, false), modem(1, true, true), modem(2, true, true), modem(3, true, false),
        modem(4, false, false)},
       {"T+1 COM1 modem DTR=1 RTS=1", "T+3 COM1 modem DTR=1 RTS=0", "T+4 COM1 modem DTR=0 RTS=0"}},
      {"dropped", {rx(0, {0x41}), dropped(5, 37)}, {"T+0 COM1 rx 41  A", "T+5 COM1 dropped 37"}},
      {"bytes the wire could not take are a burst of their own",
       {tx(0, {0x41}), drop(500, {0x4C, 0x4F}), drop(1500, {0x53, 0x54}), tx(2000, {0x42})},
       {"T+0 COM1 tx 41  A", "T+500 COM1 drop 4C 4F 53 54  LOST", "T+2000 COM1 tx 42  B"}},
      {"a dropped burst runs 16 bytes a line and ends on the port's other events",
       {text(0, K::kLost, "hang-up"), drop(10, bytes(0x30, 18)), text(20, K::kOpen, "/dev/pts/3")},
       {"T+0 COM1 lost hang-up", "T+10 COM1 drop 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?",
        "T+10 COM1 drop 40 41  @A", "T+20 COM1 open /dev/pts/3"}},
      {"an empty data event writes nothing", {tx(0, {})}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.events), c.lines);
  }
}

TEST(WireLogFormat, LineForEveryFrame) {
  // Indexed by LCR bits 3 to 5. Bit 3 turns parity on, so the even entries are all N; LCR 0x1A
  // gives index 3, E.
  const char parity[] = {'N', 'O', 'N', 'E', 'N', 'M', 'N', 'S'};
  for (int lcr = 0; lcr < 0x40; ++lcr) {
    int data_bits = 5 + (lcr & 3);
    // With 5 data bits this setting means 1.5 stop bits on the line, but the log still prints 2:
    // LCR 0x04 reads 5N2.
    int stop = (lcr & 4) ? 2 : 1;
    std::string want =
        "T+0 COM2 line 9600 " + std::to_string(data_bits) + parity[(lcr >> 3) & 7] + std::to_string(stop);
    // At LCR 3 the frame equals the one assumed at the start and must still be written: the first
    // report counts as a change.
    EXPECT_EQ(run({line(0, 12, uint8_t(lcr), 1)}), std::vector<std::string>{want}) << "lcr " << lcr;
  }
}

TEST(WireLogFormat, IdleWritesAQuietBurst) {
  host::WireLogFormatter f(t);
  std::string out;
  f.feed(rx(1000, {0x41, 0x42}), out);
  EXPECT_EQ(out, "");
  // The deadline is the first microsecond past the pause: 1000 + 2084 + 1 = 3085.
  EXPECT_EQ(f.next_deadline(), 1000 + 2 * 1042 + 1);
  f.idle(1000 + 2084, out);
  EXPECT_EQ(out, "") << "two character times is not yet a pause";
  f.idle(f.next_deadline(), out);
  EXPECT_EQ(out, "T+1000 COM1 rx 41 42  AB\n");
  // With no burst open there is nothing to wait for.
  EXPECT_EQ(f.next_deadline(), INT64_MAX);
  // The burst was already written, so this byte starts a new line, and finish adds only that line
  // to the text.
  f.feed(rx(3090, {0x43}), out);
  f.finish(out);
  EXPECT_EQ(out, "T+1000 COM1 rx 41 42  AB\nT+3090 COM1 rx 43  C\n");
}

TEST(WireLogFormat, LocalTimeToTheMicrosecond) {
  // The date and hour depend on the local time zone, so only the separators, the length (19
  // characters plus 7 for the fraction) and the last six digits are checked.
  std::string s = host::local_time_text(1767162658123456);
  ASSERT_EQ(s.size(), 26u) << s;
  EXPECT_EQ(s.substr(19), ".123456");
  EXPECT_EQ(s[4], '-');
  EXPECT_EQ(s[10], ' ');
  EXPECT_EQ(s[13], ':');
  // A small fraction is padded with zeros to six digits.
  EXPECT_EQ(host::local_time_text(5).substr(19), ".000005");
}

}  // namespace
