// The matcher on a clock of its own: `??`, skipped bytes, split arrivals,
// the time limit.
#include "qlxrun/matcher.h"

#include "qlxrun/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qlxrun::Matcher;
using Clock = Matcher::Clock;
using ms = std::chrono::milliseconds;

// A fixed origin instead of the real clock: the tests pass in each time themselves, so nothing
// sleeps and the limits are exact to the millisecond.
const Clock::time_point t0{};

struct Arrival {
  int at_ms;
  std::string bytes;
};

struct MatchCase {
  const char *name;
  // Ints, not bytes, so that kAnyByte can stand beside ordinary byte values in one pattern.
  std::vector<int> pattern;
  int limit_ms;
  std::vector<Arrival> arrivals;
  bool matched;
  // Tells the caller where the unread rest begins: "OK\r\nnext" matched against "OK" uses 2 bytes
  // and leaves the rest for the next step.
  int used_of_last;  // bytes of the arrival that matched used by the match (matched only)
  // Junk before the match counts, but bytes after it do not, nor do bytes that arrive past the
  // limit.
  size_t seen;       // bytes counted up to the match, or in all
};

std::vector<int> text(const std::string &s) { return std::vector<int>(s.begin(), s.end()); }

TEST(MatcherTest, Table) {
  const int any = qlxrun::kAnyByte;
  // clang-format off
  const MatchCase cases[] = {
      {"whole at once",        text("OK\r\n"), 500, {{10, "OK\r\n"}},                     true, 4, 4},
      {"skips what is before", text("OK"),     500, {{10, "ERROR OK"}},                  true, 8, 8},
      {"split in two",         text("OK\r\n"), 500, {{10, "O"}, {20, "K\r"}, {30, "\n"}}, true, 1, 4},
      {"split with junk",      text("ABC"),    500, {{1, "xA"}, {2, "B"}, {3, "AB"}, {4, "Cz"}}, true, 1, 6},
      {"leaves what follows",  text("OK"),     500, {{10, "OK\r\nnext"}},                true, 2, 2},
      {"any byte",             {6, any, 3},    500, {{10, "\x06\x42\x03"}},             true, 3, 3},
      {"any byte is a byte",   {6, any, 3},    500, {{10, "\x06\x03"}},                 false, 0, 2},
      {"any matches 00 and FF", {any, any},    500, {{10, std::string("\0\xff", 2)}},   true, 2, 2},
      {"overlap retried",      text("aab"),    500, {{10, "aaab"}},                       true, 4, 4},
      {"wrong bytes",          text("OK"),     500, {{10, "ERROR\r\n"}},                 false, 0, 7},
      {"too late",             text("OK"),     500, {{501, "OK"}},                        false, 0, 0},
      {"at the limit",         text("OK"),     500, {{500, "OK"}},                        true, 2, 2},
      {"half before, half late", text("OK"),   500, {{100, "O"}, {600, "K"}},            false, 0, 1},
      {"zero time, at once",   text("A"),        0, {{0, "A"}},                           true, 1, 1},
  };
  // clang-format on
  for (const MatchCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The limit is passed as a point in time, not a duration; an arrival exactly on it still
    // counts, one a millisecond later does not.
    Matcher m(c.pattern, t0 + ms(c.limit_ms));
    size_t used = 0;
    for (const Arrival &a : c.arrivals) {
      // Stopping here keeps `used` at the value returned for the arrival that completed the match.
      // In "split with junk" the stream is x A B A B C: the second A breaks the first attempt, a
      // new one starts there, and C completes it as byte 6, the first byte of the last arrival.
      if (m.matched()) break;
      used = m.feed(reinterpret_cast<const uint8_t *>(a.bytes.data()), a.bytes.size(), t0 + ms(a.at_ms));
    }
    EXPECT_EQ(m.matched(), c.matched);
    if (c.matched) {
      EXPECT_EQ(used, static_cast<size_t>(c.used_of_last));
    }
    EXPECT_EQ(m.seen_count(), c.seen);
  }
}

TEST(MatcherTest, StateFollowsTheClock) {
  Matcher m({'A'}, t0 + ms(100));
  EXPECT_EQ(m.state(t0), Matcher::State::waiting);
  EXPECT_EQ(m.state(t0 + ms(99)), Matcher::State::waiting);
  // On the limit itself state() already says timed out, while feed() still accepts bytes stamped
  // with that time. A caller should therefore feed what has arrived before asking for the state.
  EXPECT_EQ(m.state(t0 + ms(100)), Matcher::State::timed_out);
  Matcher n({'A'}, t0 + ms(100));
  const uint8_t a = 'A';
  n.feed(&a, 1, t0 + ms(40));
  // A match is final: asking long after the limit does not turn it into a timeout, and
  // matched_at() keeps the time of the arrival.
  EXPECT_EQ(n.state(t0 + ms(1000)), Matcher::State::matched);
  EXPECT_EQ(n.matched_at(), t0 + ms(40));
}

TEST(MatcherTest, KeepsTheFirstBytesOfAFlood) {
  Matcher m({'Z'}, t0 + ms(100));
  const std::string flood(1000, 'y');
  // Ten chunks of 1000 bytes: the count goes on to 10000 while the bytes kept for messages stop at
  // kShown, so a flood cannot grow memory.
  for (int i = 0; i < 10; ++i) m.feed(reinterpret_cast<const uint8_t *>(flood.data()), flood.size(), t0 + ms(i));
  EXPECT_FALSE(m.matched());
  EXPECT_EQ(m.seen_count(), 10000u);
  EXPECT_EQ(m.seen().size(), Matcher::kShown);
  // a match after the flood is still found
  const uint8_t z = 'Z';
  EXPECT_EQ(m.feed(&z, 1, t0 + ms(50)), 1u);
  EXPECT_TRUE(m.matched());
}

}  // namespace
