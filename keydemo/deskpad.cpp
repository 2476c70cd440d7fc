#include "keydemo/deskpad.h"

#include <array>
#include <cstring>

#include "des/qlxdes.h"
#include "keydemo/comisr.h"
#include "keydemo/sysclock.h"
#include "pc/dos.h"
#include "pc/key_codes.h"
#include "pc/secrets.h"

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kDigits = 0x10;
constexpr int kWorkLen = 20;
constexpr int kKeyLen = 8;
constexpr int kIndexAt = 8;
constexpr int kTickCounter = 0;
// A pass that found nothing sleeps at most this long; a byte, a key or a
// tick (18.2 a second) wakes it sooner.
constexpr int kIdleWaitMs = 100;

// A transport key index uniform over 0-9: bytes of 250 and above are drawn
// again, so every index has 25 of the 250 values left.
uint8_t random_index() {
  for (;;) {
    uint8_t b = 0;
    pc::random_bytes(&b, 1);
    if (b < 250) return static_cast<uint8_t>(b % TRANSKEY_COUNT);
  }
}

// TimeOut seconds as ticks: the product with 18.2 (a double) taken in
// extended precision and cut toward zero, kept to 16 bits as the counter is.
uint16_t tick_limit(int16_t TimeOut) {
  const long double product = static_cast<long double>(TimeOut) * static_cast<long double>(18.2);
  return static_cast<uint16_t>(static_cast<int32_t>(product));
}

// Everything one read keeps, so that one wipe clears all of it on every
// way out.
struct ReadState {
  uint8_t MainWorkKey[kWorkLen];
  uint8_t EncTransKey[kWorkLen];
  uint8_t TempDataStr[kWorkLen];
  uint8_t InBuf[kWorkLen];
  uint8_t PKeyPassStr[kWorkLen];
  des_ctx dc;
};

void wipe_state(ReadState &s) {
  des_clear(&s.dc);
  pc::wipe_secret(&s, sizeof s);
}

// Wipes the read's state on every way out of the read: its returns, and a
// break that unwinds it from its wait.
struct WipeOnExit {
  ReadState &s;
  ~WipeOnExit() { wipe_state(s); }
};

// The value of each byte as a hex digit of either case, -1 for every byte
// that is none.
constexpr std::array<int8_t, 256> kHexValue = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'a' + 10);
  return t;
}();

constexpr int kFirstDigit = 2;

// STX, the digit count and 16 hex digits.  A digit that is none (a zero
// byte, a garbled or shifted byte) rejects the frame: taken by its low four
// bits it would decrypt to a garbage password handed over as a success.
bool valid_frame(const uint8_t *frame) {
  if (frame[0] != kStx || frame[1] != kDigits) return false;
  for (int i = kFirstDigit; i < KEYPAD_REPLY_LEN; ++i) {
    if (kHexValue[frame[i]] < 0) return false;
  }
  return true;
}

}  // namespace

char TransKeySets[TRANSKEY_TABLE_SIZE];

namespace {

// Wiped as the program ends, however it ends: by F10's exit() or after a
// break has unwound main.
const pc::Wiper transport_keys_wiper(TransKeySets, sizeof TransKeySets);

}  // namespace

// A command cut by a break would leave the keypad with half of it (half an
// escape sequence, part of the download's digits) ahead of the close command
// the break sends: each command goes out whole first.
void KEYPAD_Open(int16_t InWay) {
  const pc::BreakHold whole;
  COM_Puts(InWay == 1 ? "\033[/1" : "\033[/2");
}

void KEYPAD_Close() {
  const pc::BreakHold whole;
  COM_Puts("\033[/3");
}

void KEYPAD_DownLoadKey(const char *InKey) {
  const pc::BreakHold whole;
  COM_Puts("\033[/4");
  COM_Puts(InKey);
}

uint8_t Hex2Asc(uint8_t c) { return c < 10 ? static_cast<uint8_t>('0' + c) : static_cast<uint8_t>(c + 0x37); }

uint8_t Asc2Hex(uint8_t c) {
  const int8_t v = kHexValue[c];
  return v < 0 ? c : static_cast<uint8_t>(v);
}

int16_t KEYPAD_GetPassStr(int16_t InWay, int16_t TimeOut, char *Str) {
  ReadState s;
  std::memset(&s, 0, sizeof s);
  const WipeOnExit wiper{s};
  int16_t Result = 0;
  KEYPAD_Open(InWay);

  pc::random_bytes(s.MainWorkKey, kKeyLen);
  std::memcpy(s.EncTransKey, s.MainWorkKey, kKeyLen);
  const uint8_t k = random_index();
  s.MainWorkKey[kIndexAt] = k;
  s.EncTransKey[kIndexAt] = k;

  des_key(&s.dc, TransKeySets + k * TRANSKEY_STRIDE);
  des_enc(&s.dc, s.EncTransKey);

  for (int i = 0; i <= kIndexAt; ++i) {
    s.TempDataStr[2 * i] = Hex2Asc(static_cast<uint8_t>(s.EncTransKey[i] >> 4));
    s.TempDataStr[2 * i + 1] = Hex2Asc(static_cast<uint8_t>(s.EncTransKey[i] & 0x0F));
  }
  s.TempDataStr[2 * (kIndexAt + 1)] = 0;

  KEYPAD_DownLoadKey(reinterpret_cast<const char *>(s.TempDataStr));

  // Only now is the ring emptied: whatever the keypad sent in answer to the
  // open or while the download went out is no part of the reply.
  CLK_SetSysClock(kTickCounter);
  COM_ReceBufClear();
  const uint16_t limit = tick_limit(TimeOut);
  int received = 0;
  while (received < KEYPAD_REPLY_LEN) {
    bool busy = false;
    if (COM_IQueue() != 0) {
      s.InBuf[received++] = static_cast<uint8_t>(COM_GetChar());
      busy = true;
      if (received == KEYPAD_REPLY_LEN) break;
    }
    uint16_t key = 0;
    if (pc::bios_key_peek(0x01, &key)) {
      key = pc::bios_key_read(0x00);
      if (key == pc::key::kEsc) return -1;
      busy = true;
    }
    if (CLK_GetSysClock(kTickCounter) > limit) {
      CLK_ClrSysClock(kTickCounter);
      return -2;
    }
    if (!busy) WaitForEvent(kIdleWaitMs);
  }

  std::memcpy(s.PKeyPassStr, s.InBuf, KEYPAD_REPLY_LEN);
  if (!valid_frame(s.PKeyPassStr)) {
    Result = -3;
  } else {
    std::memset(s.TempDataStr, 0, sizeof s.TempDataStr);
    for (int i = 0; i < kKeyLen; ++i) {
      const uint8_t hi = Asc2Hex(s.PKeyPassStr[kFirstDigit + 2 * i]);
      const uint8_t lo = Asc2Hex(s.PKeyPassStr[kFirstDigit + 1 + 2 * i]);
      s.TempDataStr[i] = static_cast<uint8_t>((hi << 4) | lo);
    }
    des_key(&s.dc, s.MainWorkKey);
    des_dec(&s.dc, s.TempDataStr);
    std::strcpy(Str, reinterpret_cast<const char *>(s.TempDataStr));
  }
  KEYPAD_Close();
  return Result;
}
