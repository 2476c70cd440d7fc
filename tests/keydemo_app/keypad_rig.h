// A scripted keypad for keydemo's unit tests: COM1's UART on a test line,
// the tick counters and the serial link installed, and a keypad thread that
// answers each password read once the read waits for its reply (the open
// and the download are out and the PC has gone to sleep in the read's
// wait), as a real keypad replies only after its user has typed.  The
// keypad deciphers and enciphers with OpenSSL, not with keydemo's DES.
#pragma once

#include <openssl/des.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "des/transkeys.h"
#include "keydemo/comisr.h"
#include "keydemo/deskpad.h"
#include "keydemo/sysclock.h"
#include "pc/uart.h"
#include "tests/support/test_line.h"
#include "tests/support/test_machine.h"
#include "tests/support/watchdog.h"

namespace keypad_rig {

using Bytes = std::vector<uint8_t>;

inline const char kKeysText[] =
    "QWERTYUI\nASDFGHJK\nZXCVBNM1\n2345678!\n@#$%^&*(\n"
    ")_+-=[]{\nPOIUYTRE\nLKJHGFDS\nMNBVCXZ9\n~`|\\;:,.\n";

inline const Bytes kOpen1 = {0x1B, 0x5B, 0x2F, 0x31};
inline const Bytes kOpen2 = {0x1B, 0x5B, 0x2F, 0x32};
inline const Bytes kClose = {0x1B, 0x5B, 0x2F, 0x33};
constexpr size_t kDownloadLen = 22;
inline const Bytes kDownloadHead = {0x1B, 0x5B, 0x2F, 0x34};

inline void des_ecb(const uint8_t key[8], uint8_t block[8], bool encrypt) {
  DES_cblock k;
  std::memcpy(k, key, 8);
  DES_key_schedule ks;
  DES_set_key_unchecked(&k, &ks);
  DES_cblock in, out;
  std::memcpy(in, block, 8);
  DES_ecb_encrypt(&in, &out, &ks, encrypt ? DES_ENCRYPT : DES_DECRYPT);
  std::memcpy(block, out, 8);
}

inline int hex(uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The password block `block` as the keypad sends it under `work_key`.
inline Bytes frame_for(const uint8_t work_key[8], const uint8_t block_in[8]) {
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

inline Bytes frame_for(const uint8_t work_key[8], const std::string &password) {
  uint8_t block[8] = {};
  std::memcpy(block, password.data(), password.size());
  return frame_for(work_key, block);
}

// The main flow's read loop has run at least twice through its idle wait
// since this call (each idle wait moves the fake clock on).
inline void two_idle_passes(const std::atomic<bool> &returned) {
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

// The wire, the UART on COM1, keys, tick counters and the serial link.
class Rig : public ::testing::Test {
 protected:
  // A bound on one read or flow, wide of what any takes (milliseconds).
  static constexpr std::chrono::seconds kRigLimit{60};

  void SetUp() override {
    std::string fault;
    ASSERT_TRUE(TRANSKEYS_Parse(kKeysText, sizeof kKeysText - 1, TransKeySets, &fault)) << fault;
    CLK_InstallClockISR();
    COM_InstallSerialISR(0, 0x000C, 0x03, 0, 0);
    // The main flow goes idle when it finds nothing to do and goes to
    // sleep, which in a read happens only in its wait for the reply.  The
    // keypad's thread feeds it from there (a Feed is open while it runs).
    m.on_idle = [this] {
      std::lock_guard<std::mutex> lk(mu);
      if (!waiting && ready && ready(line.sent())) {
        if (at_wait) at_wait();
        waiting = true;
        cv.notify_all();
      }
      return false;
    };
  }
  void TearDown() override {
    m.on_idle = nullptr;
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
    for (int i = 0; i < 8; ++i)
      d.work_key[i] = static_cast<uint8_t>(hex(d.bytes[4 + 2 * i]) << 4 | hex(d.bytes[5 + 2 * i]));
    des_ecb(reinterpret_cast<const uint8_t *>(TransKeySets + d.index * TRANSKEY_STRIDE), d.work_key, false);
    return d;
  }

  // The keypad's thread is told the read or flow has returned and joined,
  // also when a break (pc::Break) unwinds it.
  struct KeypadDone {
    Rig &rig;
    std::thread &keypad;
    ~KeypadDone() {
      rig.tap.after_tx = nullptr;
      rig.stop_waiting();
      keypad.join();
    }
  };

  // One read of way `way` into `str`.  `answer` runs on the keypad's thread
  // once the read waits for the reply: the open and the download have gone
  // out and the main flow has gone to sleep in the read's wait, as a real
  // keypad replies only after its user has typed (it injects bytes, presses
  // keys or ticks).  `while_sending`, if given, runs on the PC's thread
  // after each byte the read sends, with the count sent so far.
  int16_t read(int16_t way, char *str, const std::function<void(const Download &)> &answer,
               const std::function<void(size_t)> &while_sending = {}) {
    // A read that never ends (a reply the protocol misreads and waits on)
    // fails here with the test's name instead of at ctest's time-out.
    const testsupport::Watchdog watchdog("a password read on the keypad rig", kRigLimit);
    const size_t before = line.sent().size();
    const size_t end = before + 4 + kDownloadLen;
    {
      std::lock_guard<std::mutex> lk(mu);
      waiting = false;
      returned.store(false);
      ready = [end](const Bytes &sent) { return sent.size() >= end; };
    }
    if (while_sending) tap.after_tx = [&] { while_sending(line.sent().size() - before); };
    pc::TestMachine::Feed feed(m);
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
    const KeypadDone done{*this, keypad};
    return KEYPAD_GetPassStr(way, 10, str);
  }

  // Where each whole download sent from byte `from` on ends.
  static std::vector<size_t> download_ends(const Bytes &sent, size_t from) {
    std::vector<size_t> ends;
    for (size_t i = from; i + kDownloadLen <= sent.size(); ++i) {
      if (std::equal(kDownloadHead.begin(), kDownloadHead.end(), sent.begin() + static_cast<long>(i))) {
        ends.push_back(i + kDownloadLen);
        i += kDownloadLen - 1;
      }
    }
    return ends;
  }

  // Runs `flow` on the PC's thread (a demo flow that makes password reads);
  // the keypad answers read k with answers[k] once read k waits.  More reads
  // than answers fail the test; fewer reads too.
  void run_flow(const std::function<void()> &flow, const std::vector<std::function<void(const Download &)>> &answers) {
    const testsupport::Watchdog watchdog("a demo flow on the keypad rig", kRigLimit);
    const size_t before = line.sent().size();
    size_t answered = 0;
    {
      std::lock_guard<std::mutex> lk(mu);
      waiting = false;
      returned.store(false);
      ready = [&answered, before](const Bytes &sent) { return download_ends(sent, before).size() > answered; };
    }
    pc::TestMachine::Feed feed(m);
    std::thread keypad([&] {
      for (size_t k = 0; k < answers.size(); ++k) {
        std::unique_lock<std::mutex> lk(mu);
        cv.wait(lk, [&] { return waiting || returned.load(); });
        if (!waiting) {
          ADD_FAILURE() << "the flow ended after " << k << " reads, want " << answers.size();
          return;
        }
        waiting = false;
        answered = k + 1;
        lk.unlock();
        read_end = download_ends(line.sent(), before)[k];
        last = download_at(line.sent(), read_end);
        answers[k](last);
      }
    });
    {
      const KeypadDone done{*this, keypad};
      flow();
    }
    EXPECT_EQ(download_ends(line.sent(), before).size(), answers.size()) << "reads made by the flow";
  }

  // The keypad stays silent: ticks, each seen by the read loop, until the
  // read that waits times out (something goes out after its download: the
  // next read's open, a close) or the flow ends.
  void time_out() {
    for (int ticks = 0; ticks < 1000 && line.sent().size() <= read_end && !returned.load(); ++ticks) {
      m.tick();
      two_idle_passes(returned);
    }
  }

  void stop_waiting() {
    std::lock_guard<std::mutex> lk(mu);
    returned.store(true);
    ready = nullptr;
    cv.notify_all();
  }

  pc::TestMachine m;
  pc::TestLine line;
  pc::Uart com1{m, 0x3F8, 4, &line, false};
  TxTap tap{m, com1};
  Download last;
  std::mutex mu;
  std::condition_variable cv;
  std::function<void()> at_wait;             // runs on the PC's thread as the read starts waiting
  bool waiting = false;                      // the current read sleeps in its wait
  std::function<bool(const Bytes &)> ready;  // given what was sent: the PC now waits for a reply
  size_t read_end = 0;                       // in run_flow: where the answered read's download ended
  std::atomic<bool> returned{false};         // the read or the flow has returned
};

}  // namespace keypad_rig
