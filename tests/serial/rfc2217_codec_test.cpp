// The Telnet / RFC 2217 client codec on its own: what the server's stream
// decodes to (data, answers, modem lines, a refusal), however it is split;
// the encoding of the port's bytes and of every SET-* command; the frame and
// modem lines kept until the server agrees and sent again on a new
// connection.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/rfc2217_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace host::rfc2217;

// Telnet's command bytes: IAC opens each command, so an 0xFF meant as data must be doubled.
// Options 0 (binary) and 3 (suppress go-ahead) have no constant here and stand as bare numbers in
// the tests.
constexpr uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
// NOP and GA are complete after two bytes, while WILL, WONT, DO and DONT take an option byte as
// well. CPO is the com port option; the other options here are ones the client is expected to turn
// down.
constexpr uint8_t NOP = 241, GA = 249, ECHO = 1, TTYPE = 24, NAWS = 31, CPO = 44;

// Joins the parts as they are and doubles nothing, so a part that holds an 0xFF value must already
// be escaped.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// One SB COM-PORT-OPTION from the server (cmd already + 100), value unescaped.
Bytes server_sb(uint8_t cmd, Bytes value) {
  // Only the value is escaped. Command 107 with value 0xFF becomes IAC SB 44 107 FF FF IAC SE, so
  // the doubled byte cannot be taken for the start of the closing IAC SE.
  Bytes out{IAC, SB, CPO, cmd};
  for (uint8_t b : value) {
    out.push_back(b);
    if (b == IAC) out.push_back(IAC);
  }
  out.insert(out.end(), {IAC, SE});
  return out;
}

// The sum of all reads of one stream: bytes and counts add up, while modem keeps the last state
// told. The -1 means that no modem state came, which a plain 0 could not say, since 0 is a
// possible state.
struct Decoded {
  Bytes data;
  Bytes reply;
  int modem = -1;
  int refusals = 0;
  int agreements = 0;
};

// Feed `chunks` one read at a time to a client that has just started.
Decoded feed(Client &c, const std::vector<Bytes> &chunks, int64_t now = 0) {
  Decoded d;
  // The chunk is a copy because decode works in place: it leaves the data bytes at the front of
  // the buffer and returns their number. The case tables stay unchanged. An empty chunk is passed
  // on too, with length 0 and possibly a null pointer.
  for (Bytes chunk : chunks) {
    // The events are new for each read, but the client is not, so a command cut off at the end of
    // one chunk must be finished from the client's own state.
    Client::Events ev;
    size_t n = c.decode(chunk.data(), chunk.size(), now, &ev);
    // Decoding only takes bytes away, so the count can never exceed what was read; the insert
    // below relies on that.
    EXPECT_LE(n, chunk.size());
    d.data.insert(d.data.end(), chunk.begin(), chunk.begin() + long(n));
    d.reply.insert(d.reply.end(), ev.reply.begin(), ev.reply.end());
    // A read without a modem state must not wipe out the one from an earlier read.
    if (ev.modem >= 0) d.modem = ev.modem;
    d.refusals += ev.refused ? 1 : 0;
    d.agreements += ev.agreed ? 1 : 0;
  }
  return d;
}

// The opening offers are thrown away, so the reply holds only what the client answers. Start and
// decoding both happen at time 0, so the wait for an answer cannot run out here.
Decoded feed_fresh(const std::vector<Bytes> &chunks) {
  Client c;
  Bytes offers;
  c.start(&offers, 0);
  return feed(c, chunks);
}

TEST(Rfc2217Codec, StartOffersBinarySgaAndTheComPortAndAsksForBinaryAndSga) {
  Client c;
  Bytes out;
  c.start(&out, 0);
  // The com port is only offered with WILL and never asked for with DO: the client's side sends
  // the settings and the server's side obeys them.
  EXPECT_EQ(out, (Bytes{IAC, WILL, 0, IAC, WILL, 3, IAC, WILL, CPO, IAC, DO, 0, IAC, DO, 3}));
  EXPECT_FALSE(c.port_controlled());
}

TEST(Rfc2217Codec, ServerStreamsDecode) {
  struct Case {
    const char *what;
    std::vector<Bytes> chunks;
    Bytes data;
    Bytes reply;
    // The modem state expected, or -1 if the stream must not yield one.
    int modem;
    int refusals;
  };
  // clang-format off
  const Case cases[] = {
      {"IAC IAC in data is one 0xFF", {{'a', IAC, IAC, 'b'}}, {'a', 0xFF, 'b'}, {}, -1, 0},
      {"IAC IAC split over two reads", {{'a', IAC}, {IAC, 'b'}}, {'a', 0xFF, 'b'}, {}, -1, 0},
      {"data bytes 0x00-0xFE pass unchanged", {{0x00, 0x0D, 0x00, 0x0D, 0x0A, 0xF0, 0xFA, 0xFE}},
       {0x00, 0x0D, 0x00, 0x0D, 0x0A, 0xF0, 0xFA, 0xFE}, {}, -1, 0},
      {"modem state split over three reads",
       {{'x', IAC, SB}, {CPO, 107}, {0xB0, IAC, SE, 'y'}}, {'x', 'y'}, {}, 0xB0, 0},
      {"modem state 0xFF doubled inside the subnegotiation", {server_sb(107, {0xFF})}, {}, {}, 0xFF, 0},
      {"the last of two modem states counts", {cat({server_sb(107, {0x30}), server_sb(107, {0x11})})}, {},
       {}, 0x11, 0},
      {"commands in the middle of a byte run",
       {{'a', 'b', IAC, NOP, 'c', IAC, GA, 'd', IAC, DO, ECHO, 'e'}}, text("abcde"), {IAC, WONT, ECHO}, -1, 0},
      {"unknown options refused", {{IAC, WILL, ECHO, IAC, DO, NAWS, IAC, WILL, TTYPE, IAC, DO, TTYPE}},
       {}, {IAC, DONT, ECHO, IAC, WONT, NAWS, IAC, DONT, TTYPE, IAC, WONT, TTYPE}, -1, 0},
      {"a server offering to be the com port client is refused", {{IAC, WILL, CPO}}, {}, {IAC, DONT, CPO},
       -1, 0},
      {"what was asked for and is agreed is not answered",
       {{IAC, DO, 0, IAC, WILL, 0, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 0, IAC, WILL, 3}}, {}, {}, -1, 0},
      {"refusing what is off is not answered", {{IAC, DONT, ECHO, IAC, WONT, ECHO}}, {}, {}, -1, 0},
      {"an agreed option switched off is confirmed",
       {{IAC, WILL, 0}, {IAC, WONT, 0, IAC, DO, 3}, {IAC, DONT, 3}}, {}, {IAC, DONT, 0, IAC, WONT, 3}, -1, 0},
      {"com port option refused", {{IAC, DONT, CPO, 'z'}}, {'z'}, {}, -1, 1},
      {"com port option agreed, then withdrawn", {{IAC, DO, CPO}, {IAC, DONT, CPO}}, {}, {IAC, WONT, CPO}, -1, 1},
      {"acknowledgements and line state are passed over",
       {{cat({server_sb(101, {0, 0, 0x25, 0x80}), server_sb(102, {8}), server_sb(105, {8}),
              server_sb(106, {0x60}), server_sb(108, {}), {'k'}})}},
       {'k'}, {}, -1, 0},
      {"another option's subnegotiation is passed over", {{IAC, SB, TTYPE, 1, IAC, SE, 'q'}}, {'q'}, {}, -1, 0},
      {"another option's subnegotiation is never read as the com port's",
       {{IAC, SB, TTYPE, 107, 0xB0, IAC, SE, IAC, SB, NAWS, 100, IAC, SE}}, {}, {}, -1, 0},
      {"an option offered again after it was withdrawn is agreed again",
       {{IAC, WILL, 0}, {IAC, WONT, 0}, {IAC, WILL, 0}}, {}, {IAC, DONT, 0, IAC, DO, 0}, -1, 0},
      {"an option asked for again after it was refused is agreed again",
       {{IAC, DO, 3}, {IAC, DONT, 3}, {IAC, DO, 3}}, {}, {IAC, WONT, 3, IAC, WILL, 3}, -1, 0},
      {"a subnegotiation cut short by a command is dropped",
       {{IAC, SB, CPO, 107, 0xF0, IAC, WILL, ECHO, 'z'}}, {'z'}, {IAC, DONT, ECHO}, -1, 0},
      {"an overlong subnegotiation is read to its end", {cat({{IAC, SB, CPO, 100}, Bytes(500, 'S'), {IAC, SE, 'e'}})},
       {'e'}, {}, -1, 0},
      {"the server asking for the signature gets it", {server_sb(100, {})}, {},
       cat({{IAC, SB, CPO, 0}, text(Client::kSignatureText), {IAC, SE}}), -1, 0},
      {"the server's own signature is passed over", {server_sb(100, text("ser2net"))}, {}, {}, -1, 0},
      {"ser2net's greeting", {{IAC, WILL, 3, IAC, DO, 3, IAC, WILL, ECHO, IAC, DONT, ECHO, IAC, DO, 0, IAC, WILL, 0,
                               IAC, DO, CPO}},
       {}, {IAC, DONT, ECHO}, -1, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d = feed_fresh(c.chunks);
    EXPECT_EQ(d.data, c.data);
    // A reply is due only when an option changes or is turned down. DONT for the com port while
    // the offer is open gets no answer, but after a DO it switches off something agreed and gets
    // WONT. Both count as one refusal.
    EXPECT_EQ(d.reply, c.reply);
    EXPECT_EQ(d.modem, c.modem);
    EXPECT_EQ(d.refusals, c.refusals);
  }
}

TEST(Rfc2217Codec, EverySplitOfAStreamDecodesAlike) {
  // clang-format off
  const Bytes stream = cat({{'a', IAC, IAC}, server_sb(107, {0xFF}), {'b', IAC, WILL, ECHO, IAC, DO, CPO},
                            server_sb(105, {IAC}), {IAC, NOP, 0xFE, IAC, IAC, 'c'}});
  // clang-format on
  const Decoded whole = feed_fresh({stream});
  // The unsplit result is checked against written-out values first; otherwise a fault common to
  // all splits would pass, as each split is only compared with this one.
  ASSERT_EQ(whole.data, (Bytes{'a', 0xFF, 'b', 0xFE, 0xFF, 'c'}));
  ASSERT_EQ(whole.modem, 0xFF);
  ASSERT_EQ(whole.reply, (Bytes{IAC, DONT, ECHO}));
  // Cuts the stream into three reads at every pair of places. With j equal to i the middle read is
  // empty, and the last read has at least one byte. The 32 bytes here give 31 * 32 / 2 = 496
  // splits.
  for (size_t i = 1; i < stream.size(); ++i) {
    for (size_t j = i; j < stream.size(); ++j) {
      Bytes a(stream.begin(), stream.begin() + long(i)), b(stream.begin() + long(i), stream.begin() + long(j)),
          rest(stream.begin() + long(j), stream.end());
      Decoded d = feed_fresh({a, b, rest});
      ASSERT_EQ(d.data, whole.data) << "split at " << i << ", " << j;
      ASSERT_EQ(d.reply, whole.reply) << "split at " << i << ", " << j;
      ASSERT_EQ(d.modem, whole.modem) << "split at " << i << ", " << j;
    }
  }
}

TEST(Rfc2217Codec, PortBytesHaveIacDoubled) {
  struct Case {
    Bytes in, out;
  };
  const Case cases[] = {
      {{}, {}},
      {{'a', 'b'}, {'a', 'b'}},
      {{0xFF}, {0xFF, 0xFF}},
      {{'a', 0xFF, 'b', 0xFF, 0xFF}, {'a', 0xFF, 0xFF, 'b', 0xFF, 0xFF, 0xFF, 0xFF}},
      {{0x0D, 0x00, 0xF0, 0xFA}, {0x0D, 0x00, 0xF0, 0xFA}},
  };
  for (const Case &c : cases) {
    // The byte already in the buffer shows that encode_data appends and does not overwrite what is
    // waiting to be sent.
    Bytes out{'<'};
    Client::encode_data(c.in.data(), c.in.size(), &out);
    // Only 0xFF grows. The values of SE and SB (0xF0, 0xFA) pass as they are, since they mean
    // something only after IAC, and a CR gets no extra NUL.
    EXPECT_EQ(out, cat({{'<'}, c.out}));
  }
}

TEST(Rfc2217Codec, FrameCommands) {
  struct Case {
    // The second number never shows in the expected bytes. In the rows where it is not 0, 115200
    // divided by it gives the rate: 115200 / 12 = 9600, and 115200 / 452 = 254.9, rounded to 255.
    pc::LineSettings s;
    // Highest byte first: 9600 is 0x2580 and goes as 00 00 25 80. It is a byte list and not an
    // array of four because a rate of 255 takes five bytes.
    Bytes baud;  // the four rate bytes as sent (IAC doubled)
    // Parity is sent as 1 to 5 for N, O, E, M, S. Two stop bits are sent as 2, except with five
    // data bits, where they become 3.
    uint8_t size, parity, stop;
  };
  const Case cases[] = {
      {{9600, 12, 8, 'N', 1}, {0x00, 0x00, 0x25, 0x80}, 8, 1, 1},
      {{4800, 24, 7, 'E', 1}, {0x00, 0x00, 0x12, 0xC0}, 7, 3, 1},
      {{115200, 1, 6, 'O', 2}, {0x00, 0x01, 0xC2, 0x00}, 6, 2, 2},
      {{1200, 96, 8, 'M', 2}, {0x00, 0x00, 0x04, 0xB0}, 8, 4, 2},
      {{300, 384, 7, 'S', 1}, {0x00, 0x00, 0x01, 0x2C}, 7, 5, 1},
      {{255, 452, 5, 'N', 2}, {0x00, 0x00, 0x00, IAC, IAC}, 5, 1, 3},  // 1.5 stop bits; 0xFF doubled
      {{2, 0, 5, 'E', 1}, {0x00, 0x00, 0x00, 0x02}, 5, 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.s.rate << " " << c.s.data_bits << c.s.parity << c.s.stop_bits);
    Bytes out;
    append_line(c.s, &out);
    // clang-format off
    EXPECT_EQ(out, cat({{IAC, SB, CPO, 1}, c.baud, {IAC, SE}, {IAC, SB, CPO, 2, c.size, IAC, SE},
                        {IAC, SB, CPO, 3, c.parity, IAC, SE}, {IAC, SB, CPO, 4, c.stop, IAC, SE}}));
    // clang-format on
  }
}

TEST(Rfc2217Codec, ModemLineCommands) {
  struct Case {
    bool dtr, rts;
    // Both lines travel under command 5 and differ only by value: 8 and 9 switch DTR on and off,
    // 11 and 12 do the same for RTS. Each line has its own command, DTR first.
    uint8_t dtr_value, rts_value;
  };
  const Case cases[] = {{true, true, 8, 11}, {false, false, 9, 12}, {true, false, 8, 12}, {false, true, 9, 11}};
  for (const Case &c : cases) {
    Bytes out;
    append_control(c.dtr, c.rts, &out);
    EXPECT_EQ(out, (Bytes{IAC, SB, CPO, 5, c.dtr_value, IAC, SE, IAC, SB, CPO, 5, c.rts_value, IAC, SE}));
  }
}

TEST(Rfc2217Codec, SettingsWaitForTheServersAgreementAndGoAgainOnEachConnection) {
  const pc::LineSettings first{9600, 12, 8, 'N', 1}, second{4800, 24, 7, 'E', 1};
  Bytes expected_first, expected_second;
  append_line(first, &expected_first);
  append_control(true, false, &expected_first);
  // Only the frame is expected here: once the server has agreed, a change sends its own commands
  // and does not repeat the modem lines.
  append_line(second, &expected_second);

  Client c;
  Bytes out;
  c.start(&out, 0);
  out.clear();
  c.set_line(first, &out);
  c.set_control(true, false, &out);
  EXPECT_TRUE(out.empty()) << "nothing before the server agrees";

  Decoded d = feed(c, {{IAC, DO, CPO}});
  EXPECT_TRUE(c.port_controlled());
  EXPECT_EQ(d.reply, expected_first) << "what was asked goes out on agreement, no WILL again";
  c.set_line(second, &out);
  EXPECT_EQ(out, expected_second) << "later changes go at once";
  d = feed(c, {{IAC, DO, CPO}});
  EXPECT_TRUE(d.reply.empty()) << "a repeated DO sends nothing";

  // A new connection: the negotiation starts over, the settings go again.
  out.clear();
  c.start(&out, 0);
  EXPECT_FALSE(c.port_controlled());
  d = feed(c, {{IAC, DO, CPO}});
  // The frame set last is the one kept, so the new connection gets the second frame, not the
  // first, along with the modem lines from before.
  Bytes again;
  append_line(second, &again);
  append_control(true, false, &again);
  EXPECT_EQ(d.reply, again);

  // Refused: nothing is sent, and a later change of mind is answered.
  out.clear();
  c.start(&out, 0);
  d = feed(c, {{IAC, DONT, CPO}});
  EXPECT_EQ(d.refusals, 1);
  out.clear();
  c.set_line(first, &out);
  EXPECT_TRUE(out.empty());
  d = feed(c, {{IAC, DO, CPO}});
  // The refusal ended the offer, so this DO is a new request and needs a WILL in answer before the
  // settings. The frame is the one set while the server was refusing: it was kept though nothing
  // was sent.
  Bytes will_then_settings{IAC, WILL, CPO};
  append_line(first, &will_then_settings);
  append_control(true, false, &will_then_settings);
  EXPECT_EQ(d.reply, will_then_settings);
}

// The wire shows a server that does not control the port until it agrees:
// each change of the agreement is told once.
TEST(Rfc2217Codec, EachAgreementToTheComPortIsToldOnce) {
  struct Case {
    const char *what;
    std::vector<Bytes> chunks;
    // Counts changes, not DO commands: a second DO in a row adds nothing, but one after a
    // withdrawal counts again. Agreement to options 0 and 3 says nothing about the com port.
    int agreements;
    int refusals;
  };
  const Case cases[] = {
      {"agreed", {{IAC, DO, CPO}}, 1, 0},
      {"agreed twice over", {{IAC, DO, CPO}, {IAC, DO, CPO}}, 1, 0},
      {"refused", {{IAC, DONT, CPO}}, 0, 1},
      {"refused, then agreed", {{IAC, DONT, CPO}, {IAC, DO, CPO}}, 1, 1},
      {"agreed, withdrawn, agreed again", {{IAC, DO, CPO}, {IAC, DONT, CPO}, {IAC, DO, CPO}}, 2, 1},
      {"other options agreed", {{IAC, DO, 0, IAC, DO, 3, IAC, WILL, 0}}, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = feed_fresh(c.chunks);
    EXPECT_EQ(d.agreements, c.agreements);
    EXPECT_EQ(d.refusals, c.refusals);
  }
}

TEST(Rfc2217Codec, AnOfferLeftUnansweredCountsAsRefusedUntilTheServerAgrees) {
  // A start time far from 0 shows that the wait runs from the time given to start.
  const int64_t t0 = 1000000, wait = Client::kAnswerMs;
  Client c;
  Bytes out;
  c.start(&out, t0);
  c.set_line({9600, 12, 8, 'N', 1}, &out);
  // deadline gives the milliseconds left, not a point in time, and -1 when no answer is awaited.
  EXPECT_EQ(c.deadline(t0), wait);
  EXPECT_EQ(c.deadline(t0 + wait - 1), 1);
  EXPECT_EQ(feed(c, {{'a'}, {}}, t0 + wait - 1).refusals, 0) << "not yet";
  // Telnet traffic that is no answer does not stop the clock.
  EXPECT_EQ(feed(c, {{IAC, WILL, 0}}, t0 + wait - 1).refusals, 0);
  // A read of no bytes is enough to notice that the time is up, and it is up at exactly t0 + wait:
  // one millisecond earlier gave no refusal.
  Decoded d = feed(c, {{}}, t0 + wait);
  EXPECT_EQ(d.refusals, 1);
  EXPECT_EQ(c.deadline(t0 + wait), -1) << "nothing awaited any more";
  EXPECT_EQ(feed(c, {{}}, t0 + 10 * wait).refusals, 0) << "told once";
  d = feed(c, {{IAC, DO, CPO}}, t0 + 20 * wait);
  // The lapsed offer is treated like a refused one, so WILL goes out again. No modem line commands
  // follow, because set_control was never called on this client.
  Bytes late{IAC, WILL, CPO};
  append_line({9600, 12, 8, 'N', 1}, &late);
  EXPECT_EQ(d.reply, late) << "a late agreement is taken";
  EXPECT_EQ(d.agreements, 1) << "and told";
  EXPECT_EQ(c.deadline(t0 + 20 * wait), -1);

  // An answer in time stops the clock; so does a refusal.
  c.start(&out, t0);
  feed(c, {{IAC, DO, CPO}}, t0 + 1);
  EXPECT_EQ(c.deadline(t0 + 1), -1);
  EXPECT_EQ(feed(c, {{}}, t0 + 2 * wait).refusals, 0);
  c.start(&out, t0);
  EXPECT_EQ(feed(c, {{IAC, DONT, CPO}}, t0 + 1).refusals, 1);
  EXPECT_EQ(c.deadline(t0 + 1), -1);
  // The refusal was told when DONT came, so the end of the waiting time must not tell it a second
  // time.
  EXPECT_EQ(feed(c, {{}}, t0 + 2 * wait).refusals, 0);
}

}  // namespace
