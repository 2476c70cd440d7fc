// One password read per input, on the virtual PC with a test line as the
// keypad.  Byte 0 chooses what the keypad does once the open and the key
// download are out: bit 0 sends a true frame first (the next 8 input bytes
// as the password block, encrypted under the work key the download carries);
// bit 1 presses Esc afterwards.  The rest of the input follows as raw reply
// bytes; when fewer than 18 came, ticks run the read into its time-out.
//
// The keypad acts in the machine's idle steps, on the program's own thread:
// when the read first waits for its reply (the open and the download are
// out, counter 0 runs, the ring has been emptied) the reply goes in, and
// every later idle pass gives one tick.  Nothing depends on how threads
// are scheduled, so a loaded machine runs every input the same way.
//
// Whatever arrives: the read ends with 0, -1, -2 or -3; the caller's buffer
// holds at most 8 characters after 0, which only a frame of 16 hex digits
// gives, and is untouched after every failure.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "des/qlxdes.h"
#include "des/transkeys.h"
#include "keydemo/comisr.h"
#include "keydemo/deskpad.h"
#include "keydemo/sysclock.h"
#include "pc/key_codes.h"
#include "pc/uart.h"
#include "tests/support/test_line.h"
#include "tests/support/test_machine.h"

namespace {

const char kKeysText[] =
    "QWERTYUI\nASDFGHJK\nZXCVBNM1\n2345678!\n@#$%^&*(\n"
    ")_+-=[]{\nPOIUYTRE\nLKJHGFDS\nMNBVCXZ9\n~`|\\;:,.\n";

constexpr size_t kOpenAndDownload = 4 + 22;

int hex(uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

struct Rig {
  pc::TestMachine m;
  pc::TestLine line;
  pc::Uart com1{m, 0x3F8, 4, &line, false};
  Rig() {
    std::string fault;
    if (!TRANSKEYS_Parse(kKeysText, sizeof kKeysText - 1, TransKeySets, &fault)) std::abort();
    CLK_InstallClockISR();
    COM_InstallSerialISR(0, 0x000C, 0x03, 0, 0);
  }
};

Rig &rig() {
  static Rig *r = new Rig;  // kept for the whole run
  return *r;
}

std::vector<uint8_t> true_frame(const std::vector<uint8_t> &sent, const uint8_t *block_in) {
  uint8_t key[8];
  const int index = sent[25] - '0';
  for (int i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>(hex(sent[8 + 2 * i]) << 4 | hex(sent[9 + 2 * i]));
  des_ctx dc;
  des_key(&dc, reinterpret_cast<const uint8_t *>(TransKeySets + index * TRANSKEY_STRIDE));
  des_dec(&dc, key);
  des_key(&dc, key);
  uint8_t block[8];
  std::memcpy(block, block_in, 8);
  des_enc(&dc, block);
  std::vector<uint8_t> f = {0x02, 0x10};
  for (const uint8_t b : block) {
    f.push_back(static_cast<uint8_t>("0123456789ABCDEF"[b >> 4]));
    f.push_back(static_cast<uint8_t>("0123456789ABCDEF"[b & 15]));
  }
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Rig &r = rig();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const bool framed = (mode & 1) && size >= 9;
  const bool esc = (mode & 2) != 0;
  const uint8_t *block = data + 1;
  const uint8_t *raw = framed ? data + 9 : data + 1;
  const size_t raw_size = framed ? size - 9 : size - 1;

  r.line.clear_sent();
  std::vector<uint8_t> replied;
  bool answered = false;
  r.m.on_idle = [&] {
    if (!answered) {
      // The read goes idle only in its wait for the reply, after it has
      // started counter 0 and emptied the ring.
      const std::vector<uint8_t> sent = r.line.sent();
      if (sent.size() < kOpenAndDownload || CLK_GetSysClock(0) == 0) return false;
      if (framed) replied = true_frame(sent, block);
      replied.insert(replied.end(), raw, raw + raw_size);
      answered = true;
      r.line.inject(replied);
      if (esc) r.m.push_key(pc::key::kEsc);
      return true;
    }
    // Idle with the reply in: only the clock can end the read now (a whole
    // reply that still ends this way is caught below as a -2).
    r.m.tick();
    return true;
  };

  char str[10];
  std::memcpy(str, "prev\0xyzw", sizeof str);
  char before[10];
  std::memcpy(before, str, sizeof str);
  CLK_ClrSysClock(0);  // a read that got its reply leaves counter 0 running
  const int16_t result = KEYPAD_GetPassStr(1, 10, str);
  r.m.on_idle = nullptr;

  switch (result) {
    case 0:
      if (strnlen(str, sizeof str) > 8) std::abort();
      // A password comes only from 16 hex digits, of either case.
      if (replied.size() < KEYPAD_REPLY_LEN) std::abort();
      for (int i = 2; i < KEYPAD_REPLY_LEN; ++i) {
        if (!std::isxdigit(replied[static_cast<size_t>(i)])) std::abort();
      }
      break;
    case -1:
    case -2:
    case -3:
      if (std::memcmp(str, before, sizeof str) != 0) std::abort();
      break;
    default: std::abort();
  }
  if (result == -2 && (replied.size() >= KEYPAD_REPLY_LEN || esc)) std::abort();
  // Nothing of this input may reach the next one: bytes still on their way
  // through the UART are taken and dropped, unused keys too.
  while (r.com1.room() < pc::Uart::kRxQueueSize || COM_IQueue() != 0) {
    r.m.settle();
    COM_ReceBufClear();
  }
  uint16_t code;
  while (pc::bios_key_peek(0x11, &code)) pc::bios_key_read(0x10);
  return 0;
}
