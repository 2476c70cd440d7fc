// One password read against a scripted keypad on a test line: what goes out
// on the wire, how each kind of reply ends the read, the time-out on the
// hand-driven tick, and that the keys really do what the protocol says (the
// keypad here deciphers and enciphers with OpenSSL, not with keydemo's DES).
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keypad_rig.h"
#include "pc/dos.h"
#include "stack_residue.h"

namespace {

using namespace keypad_rig;

TEST_F(Rig, FourCharacterPasswordOpenDownloadCloseInThisOrder) {
  char str[10] = "old";
  const int16_t r = read(1, str, [&](const Download &d) { line.inject(frame_for(d.work_key, "abcd")); });
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(str, "abcd");

  const Bytes sent = line.sent();
  ASSERT_EQ(sent.size(), 4 + kDownloadLen + 4);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), kOpen1);
  EXPECT_EQ(Bytes(sent.begin() + 4, sent.begin() + 8), (Bytes{0x1B, 0x5B, 0x2F, 0x34}));
  for (size_t i = 8; i < 24; ++i) {
    EXPECT_TRUE((sent[i] >= '0' && sent[i] <= '9') || (sent[i] >= 'A' && sent[i] <= 'F')) << i;
  }
  EXPECT_EQ(sent[24], '0');
  EXPECT_TRUE(sent[25] >= '0' && sent[25] <= '9');
  EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), kClose);
  EXPECT_NE(CLK_GetSysClock(0), 0) << "counter 0 goes on running after a read that got its reply";
}

TEST_F(Rig, WayTwoOpensForRetry) {
  char str[10] = "";
  EXPECT_EQ(read(2, str, [&](const Download &d) { line.inject(frame_for(d.work_key, "x")); }), 0);
  const Bytes sent = line.sent();
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), kOpen2);
  EXPECT_STREQ(str, "x");
  // Any way but 1 opens for retry.
  for (const int16_t way : {0, 3, -1}) {
    const size_t before = line.sent().size();
    EXPECT_EQ(read(way, str, [&](const Download &d) { line.inject(frame_for(d.work_key, "y")); }), 0) << way;
    const Bytes now = line.sent();
    EXPECT_EQ(Bytes(now.begin() + static_cast<long>(before), now.begin() + static_cast<long>(before) + 4), kOpen2)
        << "way " << way;
  }
}

TEST_F(Rig, PasswordIsTheBlockUpToItsFirstZero) {
  struct Case {
    const char *name;
    uint8_t block[8];
    const char *want;
  };
  const Case cases[] = {
      {"eight characters, no zero", {'1', '2', '3', '4', '5', '6', '7', '8'}, "12345678"},
      {"empty", {0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"empty, rest not zero", {0, 'z', 'z', 'z', 'z', 'z', 'z', 'z'}, ""},
      {"two, then leftovers", {'a', 'b', 0, 'x', 'y', 'z', 1, 2}, "ab"},
      {"seven", {'p', 'q', 'r', 's', 't', 'u', 'v', 0}, "pqrstuv"},
  };
  for (const Case &c : cases) {
    char str[10];
    std::memset(str, 0x7F, sizeof str);
    EXPECT_EQ(read(1, str, [&](const Download &d) { line.inject(frame_for(d.work_key, c.block)); }), 0) << c.name;
    EXPECT_STREQ(str, c.want) << c.name;
  }
}

TEST_F(Rig, StrayByteAheadOfTheFrameIsRejectedAndClosed) {
  char str[10] = "prev";
  const int16_t r = read(1, str, [&](const Download &d) {
    Bytes f = frame_for(d.work_key, "abcd");
    f.insert(f.begin(), 0x02);
    line.inject(f);
  });
  EXPECT_EQ(r, -3);
  EXPECT_STREQ(str, "prev");
  const Bytes sent = line.sent();
  EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), kClose);
  EXPECT_NE(CLK_GetSysClock(0), 0) << "counter 0 goes on running after a rejected frame";
  // The frame's last byte stays until the next read empties the ring.
  EXPECT_EQ(COM_IQueue(), 1);
  EXPECT_EQ(read(1, str, [&](const Download &d) { line.inject(frame_for(d.work_key, "next")); }), 0);
  EXPECT_STREQ(str, "next");
}

// A keypad that acknowledges its commands answers the open while the PC is
// still sending.  Whatever arrives before the read starts waiting (however
// far the download had gone) is dropped, and the reply after it is read
// whole.
TEST_F(Rig, BytesSentBeforeTheWaitAreDropped) {
  const Bytes stale = {0x02, 0x10, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  struct Case {
    const char *name;
    size_t after;  // bytes of this read sent when the keypad's bytes arrive
    Bytes early;
  };
  const Case cases[] = {
      {"acknowledgement right after the open", 4, {0x06}},
      {"acknowledgement as the download starts", 5, {0x06}},
      {"acknowledgement in the middle of the download", 15, {0x06}},
      {"acknowledgement of the download's last byte", 4 + kDownloadLen, {0x06}},
      {"a stale frame while the download goes out", 9, stale},
  };
  for (const Case &c : cases) {
    char str[10] = "prev";
    const size_t before = line.sent().size();
    const int16_t r = read(
        1, str, [&](const Download &d) { line.inject(frame_for(d.work_key, "ok12")); },
        [&](size_t sent) {
          if (sent != c.after) return;
          line.inject(c.early);
          m.settle();
          EXPECT_EQ(COM_IQueue(), static_cast<int16_t>(c.early.size())) << c.name << ": in the ring before the wait";
        });
    EXPECT_EQ(r, 0) << c.name;
    EXPECT_STREQ(str, "ok12") << c.name;
    const Bytes sent = line.sent();
    EXPECT_EQ(sent.size() - before, 4 + kDownloadLen + 4) << c.name;
    EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), kClose) << c.name;
    EXPECT_EQ(COM_IQueue(), 0) << c.name;
  }
}

// A zero anywhere, the last digit included, rejects the frame.
TEST_F(Rig, ZeroByteInTheFrame) {
  for (int at = 0; at < KEYPAD_REPLY_LEN; ++at) {
    char str[10] = "prev";
    const int16_t r = read(1, str, [&](const Download &d) {
      Bytes frame = frame_for(d.work_key, "pin1");
      frame[static_cast<size_t>(at)] = 0;
      line.inject(frame);
    });
    EXPECT_EQ(r, -3) << "zero at " << at;
    EXPECT_STREQ(str, "prev") << "zero at " << at;
    const Bytes sent = line.sent();
    EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), kClose) << "zero at " << at;
  }
}

// Digits count by their hex value in either case: a keypad that sends
// lowercase gets its password through.
TEST_F(Rig, LowercaseAndMixedCaseDigitsGiveThePassword) {
  struct Case {
    const char *name;
    bool (*lower)(int letter);  // which letter digits (counted 0, 1, ...) go lowercase
  };
  const Case cases[] = {
      {"all lowercase", [](int) { return true; }},
      {"every other letter digit lowercase", [](int letter) { return letter % 2 == 0; }},
  };
  for (const Case &c : cases) {
    // The work key is fresh for every read, so the frame's digits are
    // random: a frame with no letter digit at all (about 1 in 2000) shows
    // nothing, and the read is made again.
    int lowered = 0;
    for (int attempt = 0; attempt < 10 && lowered == 0; ++attempt) {
      char str[10] = "prev";
      const int16_t r = read(1, str, [&](const Download &d) {
        Bytes f = frame_for(d.work_key, "Lc9-pass");
        int letter = 0;
        for (size_t i = 2; i < f.size(); ++i) {
          if (f[i] < 'A') continue;
          if (c.lower(letter++)) {
            f[i] = static_cast<uint8_t>(f[i] - 'A' + 'a');
            ++lowered;
          }
        }
        line.inject(f);
      });
      EXPECT_EQ(r, 0) << c.name;
      EXPECT_STREQ(str, "Lc9-pass") << c.name;
    }
    EXPECT_GT(lowered, 0) << c.name << ": no frame had a letter digit";
  }
}

// Any byte that is no hex digit, at any digit's place, rejects the frame
// (as -3, close sent, the caller's buffer untouched): taken by its low four
// bits it would decrypt to a garbage password handed over as a success.
TEST_F(Rig, ANonHexDigitRejectsTheFrameAndCloses) {
  // The neighbours of each digit range, a blank, bytes with the top bit set
  // (0xC1 is "A" with it), a control byte.
  const uint8_t bytes[] = {'/', ':', '@', 'G', '`', 'g', ' ', 0x80, 0xC1, 0xFF, 0x0D};
  const size_t places[] = {2, 9, 17};
  for (const uint8_t b : bytes) {
    for (const size_t at : places) {
      char str[10] = "prev";
      const int16_t r = read(1, str, [&](const Download &d) {
        Bytes f = frame_for(d.work_key, "abcd");
        f[at] = b;
        line.inject(f);
      });
      EXPECT_EQ(r, -3) << "byte 0x" << std::hex << int(b) << " at " << std::dec << at;
      EXPECT_STREQ(str, "prev") << "byte 0x" << std::hex << int(b) << " at " << std::dec << at;
      const Bytes sent = line.sent();
      EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), kClose) << "byte 0x" << std::hex << int(b);
    }
  }
}

TEST_F(Rig, EscOnThePcKeyboardEndsTheReadAtOnceWithoutClose) {
  char str[10] = "prev";
  const int16_t r = read(1, str, [&](const Download &) {
    m.push_key(0x1E61);  // 'a': read and thrown away
    m.push_key(pc::key::kEsc);
  });
  EXPECT_EQ(r, -1);
  EXPECT_STREQ(str, "prev");
  EXPECT_EQ(line.sent().size(), 4 + kDownloadLen);
  EXPECT_NE(CLK_GetSysClock(0), 0) << "Esc leaves counter 0 running";
  uint16_t code = 0;
  EXPECT_FALSE(pc::bios_key_peek(0x11, &code)) << "keys pressed during the read are used up";
}

TEST_F(Rig, TimeOutAfter181TicksWithoutClose) {
  char str[10] = "prev";
  int ticks = 0;
  const int16_t r = read(1, str, [&](const Download &) {
    line.inject({0x02, 0x10, '1', '2'});  // part of a frame: dropped by the time-out
    // One tick at a time, each seen by the read loop, until the read ends.
    while (!returned.load() && ticks < 1000) {
      m.tick();
      ++ticks;
      two_idle_passes(returned);
    }
  });
  EXPECT_EQ(ticks, 181) << "ticks until the read timed out";
  EXPECT_EQ(r, -2);
  EXPECT_STREQ(str, "prev");
  EXPECT_EQ(line.sent().size(), 4 + kDownloadLen) << "no close after a time-out";
  EXPECT_EQ(CLK_GetSysClock(0), 0) << "counter 0 is stopped by the time-out";
}

TEST_F(Rig, EveryReadHasAFreshWorkKeyAndAnyOfTheTenIndexes) {
  std::set<int> indexes;
  std::set<std::string> work_keys;
  constexpr int kReads = 150;
  for (int i = 0; i < kReads; ++i) {
    char str[10] = "";
    const int16_t r = read(1, str, [&](const Download &d) { line.inject(frame_for(d.work_key, "k")); });
    ASSERT_EQ(r, 0);
    ASSERT_STREQ(str, "k");
    ASSERT_GE(last.index, 0);
    ASSERT_LE(last.index, 9);
    indexes.insert(last.index);
    work_keys.insert(std::string(reinterpret_cast<const char *>(last.work_key), 8));
  }
  EXPECT_EQ(indexes.size(), 10u);
  EXPECT_EQ(work_keys.size(), static_cast<size_t>(kReads));
}

// A break raised in the read's wait unwinds the read: its wiper clears the
// work key on the way, so nothing of it is left on the stack the read ran
// on.  The work key is the one the keypad deciphers from the download.
TEST_F(Rig, BreakInTheReadsWaitWipesTheWorkKey) {
  auto work_key = std::make_unique<uint8_t[]>(8);
  stack_residue::Span span;
  bool seen_while_waiting = false;
  ready = [](const Bytes &sent) { return sent.size() >= 4 + kDownloadLen; };
  at_wait = [&] {
    const Bytes sent = line.sent();
    const Download d = download_at(sent, sent.size());
    std::memcpy(work_key.get(), d.work_key, 8);
    span = stack_residue::span_here();
    seen_while_waiting = stack_residue::holds(span, work_key.get(), 8);
    m.request_break(SIGTERM);
  };
  char str[10] = "prev";
  const int raised = stack_residue::break_in([&] { KEYPAD_GetPassStr(1, 10, str); });
  // Looked at first: what the test itself does next may run there.
  const bool left = stack_residue::holds(span, work_key.get(), 8);
  at_wait = nullptr;
  ready = nullptr;
  EXPECT_EQ(raised, SIGTERM);
  EXPECT_TRUE(waiting) << "the break came in the read's wait";
  EXPECT_STREQ(str, "prev") << "a read cut short leaves the caller's buffer alone";
  // The open and the download went out whole; the read sent nothing after.
  EXPECT_EQ(line.sent().size(), 4 + kDownloadLen);
  if (!seen_while_waiting) GTEST_SKIP() << "the read's locals are not on the thread's stack here";
  EXPECT_FALSE(left) << "the work key outlived the read";
}

// A break while a command goes out (here: after the open's first byte)
// waits for the command's last byte, and for the download's, which goes out
// before the read's next poll; then it unwinds the read.
TEST_F(Rig, BreakWhileACommandGoesOutComesAfterItsLastByte) {
  int written = 0;
  tap.after_tx = [&] {
    if (++written == 1) m.request_break(SIGINT);
  };
  char str[10] = "prev";
  int raised = 0;
  try {
    KEYPAD_GetPassStr(1, 10, str);
  } catch (const pc::Break &b) {
    raised = b.signo;
  }
  tap.after_tx = nullptr;
  EXPECT_EQ(raised, SIGINT);
  const Bytes sent = line.sent();
  ASSERT_EQ(sent.size(), 4 + kDownloadLen) << "the open and the download, whole";
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), kOpen1);
  EXPECT_EQ(download_ends(sent, 0), std::vector<size_t>{4 + kDownloadLen});
}

// The transport keys live as long as the program and are wiped as it ends:
// the check runs after every ordinary global object is gone.
struct KeysAtTheEnd {
  bool armed = false;
  ~KeysAtTheEnd() {
    if (!armed) return;
    bool wiped = true;
    for (const char c : TransKeySets) wiped = wiped && c == 0;
    std::fputs(wiped ? "transport keys wiped\n" : "transport keys left\n", stderr);
  }
};
__attribute__((init_priority(101))) KeysAtTheEnd keys_at_the_end;

TEST(TransportKeysDeathTest, AreWipedAsTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string fault;
        if (!TRANSKEYS_Parse(kKeysText, sizeof kKeysText - 1, TransKeySets, &fault)) std::_Exit(3);
        if (TransKeySets[0] == 0) std::_Exit(4);
        keys_at_the_end.armed = true;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^transport keys wiped\n$");
}

TEST(HexDigits, BothWays) {
  const char digits[] = "0123456789ABCDEF";
  const char lower[] = "0123456789abcdef";
  for (uint8_t v = 0; v < 16; ++v) {
    EXPECT_EQ(Hex2Asc(v), static_cast<uint8_t>(digits[v]));
    EXPECT_EQ(Asc2Hex(static_cast<uint8_t>(digits[v])), v);
    EXPECT_EQ(Asc2Hex(static_cast<uint8_t>(lower[v])), v);
  }
  // Anything else is given back as it is.
  for (const uint8_t c : {uint8_t('G'), uint8_t('g'), uint8_t(' '), uint8_t(0), uint8_t(0xFF), uint8_t(0xC1)}) {
    EXPECT_EQ(Asc2Hex(c), c);
  }
}

}  // namespace
