#include "pc/key_codes.h"

#include <array>

namespace pc {

namespace {

struct KeypadTwin {
  KeyCode keypad;    // enhanced code, the marker in the high byte
  KeyCode standard;  // the main-block key with the same character
};

constexpr std::array<KeypadTwin, 3> kKeypadTwins{{
    {key::kKeypadEnter, key::kEnter},
    {key::kKeypadCtrlEnter, key::kCtrlEnter},
    {key::kKeypadSlash, key::kSlash},
}};

}  // namespace

KeyCode standard_key_code(KeyCode enhanced) {
  const uint8_t low = key_char(enhanced);
  const uint8_t high = key_scan(enhanced);
  if (low == kGreyMarker && high != 0) return make_key(high, 0);
  if (high == kGreyMarker && low != 0) {
    for (const KeypadTwin &twin : kKeypadTwins) {
      if (twin.keypad == enhanced) return twin.standard;
    }
  }
  return enhanced;
}

}  // namespace pc
