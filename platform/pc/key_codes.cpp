#include "pc/key_codes.h"

#include <array>

namespace pc {

namespace {

struct KeypadTwin {
  uint8_t ch;
  uint8_t scan;  // scan code of the main-block key with the same character
};

// Keypad keys that carry 0xE0 in the high byte: Enter, Ctrl-Enter, slash.
constexpr std::array<KeypadTwin, 3> kKeypadTwins{{
    {0x0D, 0x1C},
    {0x0A, 0x1C},
    {0x2F, 0x35},
}};

}  // namespace

uint16_t standard_key_code(uint16_t enhanced) {
  const uint8_t low = enhanced & 0xFF;
  const uint8_t high = enhanced >> 8;
  if (low == 0xE0 && high != 0) return static_cast<uint16_t>(high << 8);
  if (high == 0xE0 && low != 0) {
    for (const KeypadTwin &twin : kKeypadTwins) {
      if (twin.ch == low) return static_cast<uint16_t>(twin.scan << 8 | low);
    }
  }
  return enhanced;
}

}  // namespace pc
