// One password read against a scripted keypad on a test line: what goes out
// on the wire, how each kind of reply ends the read, the time-out on the
// hand-driven tick, and that the keys really do what the protocol says (the
// keypad here deciphers and enciphers with OpenSSL, not with keydemo's DES).
#include <openssl/des.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "keydemo/comisr.h"
#include "keydemo/deskpad.h"
#include "keydemo/sysclock.h"
#include "keydemo/transkeys.h"
#include "pc/machine.h"
#include "pc/test_line.h"
#include "pc/uart.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kKeysText[] =
    "QWERTYUI\nASDFGHJK\nZXCVBNM1\n2345678!\n@#$%^&*(\n"
    ")_+-=[]{\nPOIUYTRE\nLKJHGFDS\nMNBVCXZ9\n~`|\\;:,.\n";

const Bytes kOpen1 = {0x1B, 0x5B, 0x2F, 0x31};
const Bytes kOpen2 = {0x1B, 0x5B, 0x2F, 0x32};
const Bytes kClose = {0x1B, 0x5B, 0x2F, 0x33};
constexpr size_t kDownloadLen = 22;

void des_ecb(const uint8_t key[8], uint8_t block[8], bool encrypt) {
  DES_cblock k;
  std::memcpy(k, key, 8);
  DES_key_schedule ks;
  DES_set_key_unchecked(&k, &ks);
  DES_cblock in, out;
  std::memcpy(in, block, 8);
  DES_ecb_encrypt(&in, &out, &ks, encrypt ? DES_ENCRYPT : DES_DECRYPT);
  std::memcpy(block, out, 8);
}

int hex(uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The password block `block` as the keypad sends it under `work_key`.
Bytes frame_for(const uint8_t work_key[8], const uint8_t block_in[8]) {
  uint8_t block[8];
  std::memcpy(block, block_in, 8);
  des_ecb(work_key, block, true);
  Bytes f = {0x02, 0x10};
  for (const uint8_t b : block) {
    f.push_back(static_cast<uint8_t>("0123456789ABCDEF"[b >> 4]));
    f.push_back(static_cast<uint8_t>("0123456789ABCDEF"[b & 15]));
  }
  return f;
}

Bytes frame_for(const uint8_t work_key[8], const std::string &password) {
  uint8_t block[8] = {};
  std::memcpy(block, password.data(), password.size());
  return frame_for(work_key, block);
}

// What the keypad learnt from one download.
struct Download {
  Bytes bytes;
  int index = -1;
  uint8_t work_key[8] = {};
};

// Between the bus and COM1's UART: each byte the PC writes to THR goes on to
// the UART, then the test may act on the PC's own thread, outside the UART's
// lock, where the line may deliver bytes: a keypad answering while the PC is
// still sending, at a point of the PC's sending fixed to the byte.
class TxTap : public pc::IoDevice {
 public:
  TxTap(pc::Machine &m, pc::Uart &uart) : m_(m), uart_(uart) {
    m_.unmap(&uart_);
    m_.map(0x3F8, 0x3FF, this);
  }
  ~TxTap() override { m_.unmap(this); }
  uint8_t read(uint16_t offset) override { return uart_.read(offset); }
  void write(uint16_t offset, uint8_t value) override {
    uart_.write(offset, value);
    // Offset 0 is the divisor latch only while the link is installed, when
    // no test acts.
    if (offset == 0 && after_tx) after_tx();
  }
  std::function<void()> after_tx;

 private:
  pc::Machine &m_;
  pc::Uart &uart_;
};

// The screen's host side, here a signal only: the machine presents the
// screen when the main flow finds nothing to do and goes to sleep, which in
// a read happens only in its wait for the reply.
class SleepSignal : public pc::Display {
 public:
  void present(const pc::Screen &) override {
    if (on_sleep) on_sleep();
  }
  void bell() override {}
  std::function<void()> on_sleep;
};

// The wire, the UART on COM1, keys, tick counters and the serial link.
class Rig : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string fault;
    ASSERT_TRUE(TRANSKEYS_Parse(kKeysText, sizeof kKeysText - 1, TransKeySets, &fault)) << fault;
    CLK_InstallClockISR();
    COM_InstallSerialISR(0, 0x000C, 0x03, 0, 0);
    sleeper.on_sleep = [this] {
      std::lock_guard<std::mutex> lk(mu);
      if (!waiting && line.sent().size() >= waits_after) {
        if (at_wait) at_wait();
        waiting = true;
        cv.notify_all();
      }
    };
    m.set_display(&sleeper);
  }
  void TearDown() override {
    m.set_display(nullptr);
    COM_RemoveSerialISR();
    CLK_RemoveClockISR();
  }

  // The keypad's view of the download that ends at byte `end` of what was
  // sent: the index it names and the work key deciphered under that
  // transport key.
  Download download_at(const Bytes &sent, size_t end) {
    Download d;
    d.bytes.assign(sent.begin() + static_cast<long>(end - kDownloadLen), sent.begin() + static_cast<long>(end));
    d.index = d.bytes[21] - '0';
    if (d.index < 0 || d.index > 9) return d;
    for (int i = 0; i < 8; ++i) d.work_key[i] = static_cast<uint8_t>(hex(d.bytes[4 + 2 * i]) << 4 | hex(d.bytes[5 + 2 * i]));
    des_ecb(reinterpret_cast<const uint8_t *>(TransKeySets + d.index * TRANSKEY_STRIDE), d.work_key, false);
    return d;
  }

  // One read of way `way` into `str`.  `answer` runs on the keypad's thread
  // once the read waits for the reply: the open and the download have gone
  // out and the main flow has gone to sleep in the read's wait, as a real
  // keypad replies only after its user has typed (it injects bytes, presses
  // keys or ticks).  `while_sending`, if given, runs on the PC's thread
  // after each byte the read sends, with the count sent so far.
  int16_t read(int16_t way, char *str, const std::function<void(const Download &)> &answer,
               const std::function<void(size_t)> &while_sending = {}) {
    const size_t before = line.sent().size();
    const size_t end = before + 4 + kDownloadLen;
    {
      std::lock_guard<std::mutex> lk(mu);
      waiting = false;
      returned.store(false);
      waits_after = end;
    }
    if (while_sending) tap.after_tx = [&] { while_sending(line.sent().size() - before); };
    std::thread keypad([&] {
      std::unique_lock<std::mutex> lk(mu);
      cv.wait(lk, [&] { return waiting || returned.load(); });
      if (!waiting) {
        ADD_FAILURE() << "the read ended without waiting for a reply";
        return;
      }
      lk.unlock();
      last = download_at(line.sent(), end);
      answer(last);
    });
    const int16_t result = KEYPAD_GetPassStr(way, 10, str);
    tap.after_tx = nullptr;
    {
      std::lock_guard<std::mutex> lk(mu);
      returned.store(true);
      waits_after = SIZE_MAX;
      cv.notify_all();
    }
    keypad.join();
    return result;
  }

  pc::TestMachine m;
  pc::TestLine line;
  pc::Uart com1{m, 0x3F8, 4, &line, false};
  TxTap tap{m, com1};
  SleepSignal sleeper;
  Download last;
  std::mutex mu;
  std::condition_variable cv;
  std::function<void()> at_wait;       // runs on the PC's thread as the read starts waiting
  bool waiting = false;                // the current read sleeps in its wait
  size_t waits_after = SIZE_MAX;       // bytes sent once the read's download is out
  std::atomic<bool> returned{false};
};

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

TEST_F(Rig, ZeroByteInTheFrame) {
  for (int at = 0; at < KEYPAD_REPLY_LEN; ++at) {
    char str[10] = "prev";
    Bytes frame;
    const int16_t r = read(1, str, [&](const Download &d) {
      frame = frame_for(d.work_key, "pin1");
      frame[static_cast<size_t>(at)] = 0;
      line.inject(frame);
    });
    const Bytes sent = line.sent();
    EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), kClose) << "zero at " << at;
    if (at < KEYPAD_REPLY_LEN - 1) {
      EXPECT_EQ(r, -3) << "zero at " << at;
      EXPECT_STREQ(str, "prev") << "zero at " << at;
      continue;
    }
    // The last digit counts as its low four bits: 0.
    EXPECT_EQ(r, 0);
    uint8_t block[9] = {};
    for (int i = 0; i < 8; ++i) {
      const uint8_t lo = frame[3 + 2 * i] == 0 ? 0 : static_cast<uint8_t>(hex(frame[3 + 2 * i]));
      block[i] = static_cast<uint8_t>(hex(frame[2 + 2 * i]) << 4 | lo);
    }
    des_ecb(last.work_key, block, false);
    EXPECT_STREQ(str, reinterpret_cast<const char *>(block));
  }
}

// Reply digits are not checked: each counts as the low four bits of its
// character code once it is no uppercase hex digit.
TEST_F(Rig, ReplyDigitsCountByTheirLowFourBits) {
  // Digits 0-9 spelt as "p"-"y" (0x70-0x79) keep their values: the
  // password comes through as it was sent.
  char str[10] = "prev";
  EXPECT_EQ(read(1, str, [&](const Download &d) {
              Bytes f = frame_for(d.work_key, "lowbits");
              for (size_t i = 2; i < f.size(); ++i) {
                if (f[i] <= '9') f[i] = static_cast<uint8_t>(f[i] - '0' + 'p');
              }
              line.inject(f);
            }),
            0);
  EXPECT_STREQ(str, "lowbits");

  // Lowercase "a"-"f" count as 1-6, not 10-15: whatever that block deciphers
  // to, up to its first zero, is the password.
  Bytes frame;
  std::memset(str, 0, sizeof str);
  EXPECT_EQ(read(1, str, [&](const Download &d) {
              frame = frame_for(d.work_key, "abcdefgh");
              for (size_t i = 2; i < frame.size(); ++i) {
                if (frame[i] >= 'A') frame[i] = static_cast<uint8_t>(frame[i] - 'A' + 'a');
              }
              line.inject(frame);
            }),
            0);
  uint8_t block[9] = {};
  for (int i = 0; i < 8; ++i) {
    block[i] = static_cast<uint8_t>((frame[2 + 2 * i] & 0x0F) << 4 | (frame[3 + 2 * i] & 0x0F));
  }
  des_ecb(last.work_key, block, false);
  EXPECT_STREQ(str, reinterpret_cast<const char *>(block));
}

TEST_F(Rig, EscOnThePcKeyboardEndsTheReadAtOnceWithoutClose) {
  char str[10] = "prev";
  const int16_t r = read(1, str, [&](const Download &) {
    m.push_key(0x1E61);  // 'a': read and thrown away
    m.push_key(0x011B);
  });
  EXPECT_EQ(r, -1);
  EXPECT_STREQ(str, "prev");
  EXPECT_EQ(line.sent().size(), 4 + kDownloadLen);
  EXPECT_NE(CLK_GetSysClock(0), 0) << "Esc leaves counter 0 running";
  uint16_t code = 0;
  EXPECT_FALSE(pc::bios_key_peek(0x11, &code)) << "keys pressed during the read are used up";
}

// The main flow's read loop has run at least twice through its idle wait
// since this call (each idle wait moves the fake clock on).
void two_idle_passes(const std::atomic<bool> &returned) {
  uint64_t seen = pc::clock_ms();
  for (int moves = 0; moves < 2 && !returned.load();) {
    const uint64_t now = pc::clock_ms();
    if (now != seen) {
      seen = now;
      ++moves;
    } else {
      std::this_thread::yield();
    }
  }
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

// A break ends the program from inside the read's wait: KEYPAD_WipeKeys,
// called there, leaves neither the transport keys nor the read's work key.
// The work key's wipe shows in the reply that follows: one enciphered under
// the all-zero key is the one that deciphers.
TEST_F(Rig, WipeKeysDuringAReadClearsTheTableAndTheWorkKey) {
  at_wait = [] { KEYPAD_WipeKeys(); };
  const uint8_t zero_key[8] = {};
  char str[10] = "prev";
  EXPECT_EQ(read(1, str, [&](const Download &) { line.inject(frame_for(zero_key, "wiped")); }), 0);
  at_wait = nullptr;
  EXPECT_STREQ(str, "wiped");
  for (int i = 0; i < TRANSKEY_TABLE_SIZE; ++i) ASSERT_EQ(TransKeySets[i], 0) << i;
}

TEST(HexDigits, BothWays) {
  const char digits[] = "0123456789ABCDEF";
  for (uint8_t v = 0; v < 16; ++v) {
    EXPECT_EQ(Hex2Asc(v), static_cast<uint8_t>(digits[v]));
    EXPECT_EQ(Asc2Hex(static_cast<uint8_t>(digits[v])), v);
  }
  // Anything else is given back as it is; callers keep its low four bits.
  for (const uint8_t c : {uint8_t('a'), uint8_t('G'), uint8_t(' '), uint8_t(0), uint8_t(0xFF)}) {
    EXPECT_EQ(Asc2Hex(c), c);
  }
}

}  // namespace
