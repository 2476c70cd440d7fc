#include "host/pc_keys.h"

#include "host/cp437.h"
#include "pc/key_codes.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace host::keys {

namespace {

namespace key = pc::key;
using pc::KeyCode;

constexpr PcKey named(KeyCode normal, KeyCode shift, KeyCode ctrl, KeyCode alt) {
  return PcKey{0, 0, normal, shift, ctrl, alt};
}

// A key of the cursor block, given by its keypad twin's codes: the grey key
// carries the marker, plain, with Shift and with Ctrl; Alt has none.
constexpr PcKey grey_key(KeyCode plain, KeyCode ctrl, KeyCode alt) {
  return named(key::grey(plain), key::grey(plain), key::grey(ctrl), alt);
}

constexpr PcKey function_key(int n) { return named(key::f(n), key::shift_f(n), key::ctrl_f(n), key::alt_f(n)); }

// A keypad digit (or the dot) with NumLock on: the scan code of the cursor
// key it doubles as, under the digit; Ctrl gives the cursor key's Ctrl code.
constexpr PcKey keypad_digit(KeyCode cursor, char digit, KeyCode ctrl) {
  const KeyCode code = pc::make_key(pc::key_scan(cursor), static_cast<uint8_t>(digit));
  return named(code, code, ctrl, 0);
}

// A keypad operator key: Alt gives its scan code alone.
constexpr PcKey keypad_op(KeyCode code, KeyCode ctrl) {
  return named(code, code, ctrl, pc::make_key(pc::key_scan(code), 0));
}

// A main-block key: its scan code, the characters it types, and the Ctrl and
// Alt codes (Ctrl gives a control character only on letters and a few
// punctuation keys).
constexpr PcKey typing(uint8_t scan, char ch, char shifted, KeyCode ctrl, KeyCode alt) {
  // clang-format off
  return PcKey{static_cast<uint8_t>(ch), static_cast<uint8_t>(shifted),
               pc::make_key(scan, static_cast<uint8_t>(ch)), pc::make_key(scan, static_cast<uint8_t>(shifted)),
               ctrl, alt};
  // clang-format on
}

// A letter key, by its lower-case letter.
constexpr PcKey letter(char c) {
  return typing(key::letter_scan(c), c, static_cast<char>(c - 'a' + 'A'), key::ctrl(c), key::alt(c));
}

// A digit key of the main block: Alt gives the Alt-digit code.
constexpr PcKey digit(uint8_t scan, char d, char shifted, KeyCode ctrl) {
  return typing(scan, d, shifted, ctrl, key::alt_digit(d - '0'));
}

struct NamedEntry {
  Key key;
  PcKey codes;
};

// Indexed by Key; each row names its key so the order is checked below.
constexpr NamedEntry kNamedKeys[] = {
    {Key::kUp, grey_key(key::kUp, key::kCtrlUp, key::kAltUp)},
    {Key::kDown, grey_key(key::kDown, key::kCtrlDown, key::kAltDown)},
    {Key::kRight, grey_key(key::kRight, key::kCtrlRight, key::kAltRight)},
    {Key::kLeft, grey_key(key::kLeft, key::kCtrlLeft, key::kAltLeft)},
    {Key::kHome, grey_key(key::kHome, key::kCtrlHome, key::kAltHome)},
    {Key::kEnd, grey_key(key::kEnd, key::kCtrlEnd, key::kAltEnd)},
    {Key::kIns, grey_key(key::kIns, key::kCtrlIns, key::kAltIns)},
    {Key::kDel, grey_key(key::kDel, key::kCtrlDel, key::kAltDel)},
    {Key::kPgUp, grey_key(key::kPgUp, key::kCtrlPgUp, key::kAltPgUp)},
    {Key::kPgDn, grey_key(key::kPgDn, key::kCtrlPgDn, key::kAltPgDn)},
    {Key::kCenter, named(key::kCenter, pc::make_key(pc::key_scan(key::kCenter), '5'), key::kCtrlCenter, 0)},
    {Key::kF1, function_key(1)},
    {Key::kF2, function_key(2)},
    {Key::kF3, function_key(3)},
    {Key::kF4, function_key(4)},
    {Key::kF5, function_key(5)},
    {Key::kF6, function_key(6)},
    {Key::kF7, function_key(7)},
    {Key::kF8, function_key(8)},
    {Key::kF9, function_key(9)},
    {Key::kF10, function_key(10)},
    {Key::kF11, function_key(11)},
    {Key::kF12, function_key(12)},
    {Key::kTab, named(key::kTab, key::kShiftTab, key::kCtrlTab, key::kAltTab)},
    {Key::kEnter, named(key::kEnter, key::kEnter, key::kCtrlEnter, key::kAltEnter)},
    {Key::kBackspace, named(key::kBackspace, key::kBackspace, key::kCtrlBackspace, key::kAltBackspace)},
    {Key::kEsc, named(key::kEsc, key::kEsc, key::kEsc, key::kAltEsc)},
    // Numeric keypad, as its application-mode sequences report it: NumLock
    // on, so the digits type digits and Ctrl gives the cursor-key codes.
    {Key::kKpEnter, named(key::kKeypadEnter, key::kKeypadEnter, key::kKeypadCtrlEnter, key::kKeypadAltEnter)},
    {Key::kKpSlash, named(key::kKeypadSlash, key::kKeypadSlash, key::kKeypadCtrlSlash, key::kKeypadAltSlash)},
    {Key::kKpStar, keypad_op(key::kKeypadStar, key::kKeypadCtrlStar)},
    {Key::kKpMinus, keypad_op(key::kKeypadMinus, key::kKeypadCtrlMinus)},
    {Key::kKpPlus, keypad_op(key::kKeypadPlus, key::kKeypadCtrlPlus)},
    {Key::kKpDot, keypad_digit(key::kDel, '.', key::kCtrlDel)},
    {Key::kKp0, keypad_digit(key::kIns, '0', key::kCtrlIns)},
    {Key::kKp1, keypad_digit(key::kEnd, '1', key::kCtrlEnd)},
    {Key::kKp2, keypad_digit(key::kDown, '2', key::kCtrlDown)},
    {Key::kKp3, keypad_digit(key::kPgDn, '3', key::kCtrlPgDn)},
    {Key::kKp4, keypad_digit(key::kLeft, '4', key::kCtrlLeft)},
    {Key::kKp5, keypad_digit(key::kCenter, '5', key::kCtrlCenter)},
    {Key::kKp6, keypad_digit(key::kRight, '6', key::kCtrlRight)},
    {Key::kKp7, keypad_digit(key::kHome, '7', key::kCtrlHome)},
    {Key::kKp8, keypad_digit(key::kUp, '8', key::kCtrlUp)},
    {Key::kKp9, keypad_digit(key::kPgUp, '9', key::kCtrlPgUp)},
};
static_assert(std::size(kNamedKeys) == static_cast<size_t>(Key::kCount));
constexpr bool named_keys_in_order() {
  for (size_t i = 0; i < std::size(kNamedKeys); ++i) {
    if (static_cast<size_t>(kNamedKeys[i].key) != i) return false;
  }
  return true;
}
static_assert(named_keys_in_order());

// The typing keys of the US layout, row by row.
// clang-format off
constexpr PcKey kTypingKeys[] = {
    typing(0x29, '`', '~', 0, 0x2900),
    digit(0x02, '1', '!', 0),
    digit(0x03, '2', '@', 0x0300),
    digit(0x04, '3', '#', 0),
    digit(0x05, '4', '$', 0),
    digit(0x06, '5', '%', 0),
    digit(0x07, '6', '^', 0x071E),
    digit(0x08, '7', '&', 0),
    digit(0x09, '8', '*', 0),
    digit(0x0A, '9', '(', 0),
    digit(0x0B, '0', ')', 0),
    typing(0x0C, '-', '_', 0x0C1F, 0x8200),
    typing(0x0D, '=', '+', 0, 0x8300),
    letter('q'), letter('w'), letter('e'), letter('r'), letter('t'),
    letter('y'), letter('u'), letter('i'), letter('o'), letter('p'),
    typing(0x1A, '[', '{', 0x1A1B, 0x1A00),
    typing(0x1B, ']', '}', 0x1B1D, 0x1B00),
    typing(0x2B, '\\', '|', 0x2B1C, 0x2B00),
    letter('a'), letter('s'), letter('d'), letter('f'), letter('g'),
    letter('h'), letter('j'), letter('k'), letter('l'),
    typing(0x27, ';', ':', 0, 0x2700),
    typing(0x28, '\'', '"', 0, 0x2800),
    letter('z'), letter('x'), letter('c'), letter('v'), letter('b'), letter('n'), letter('m'),
    typing(0x33, ',', '<', 0, 0x3300),
    typing(0x34, '.', '>', 0, 0x3400),
    typing(pc::key_scan(key::kSlash), '/', '?', 0, pc::make_key(pc::key_scan(key::kSlash), 0)),
    typing(pc::key_scan(key::kSpace), ' ', ' ', key::kSpace, key::kSpace),
};
// clang-format on

// For each ASCII character 0x20-0x7E: index into kTypingKeys + 1 (0: none),
// and whether Shift types it.
struct CharSlot {
  uint8_t key_plus_one = 0;
  bool shifted = false;
};

constexpr std::array<CharSlot, 128> make_char_slots() {
  std::array<CharSlot, 128> slots{};
  for (size_t i = 0; i < std::size(kTypingKeys); ++i) {
    const PcKey &k = kTypingKeys[i];
    // The unshifted character wins where both are the same (space).
    if (slots[k.shifted_ch].key_plus_one == 0) slots[k.shifted_ch] = {static_cast<uint8_t>(i + 1), true};
    slots[k.ch] = {static_cast<uint8_t>(i + 1), false};
  }
  return slots;
}
constexpr std::array<CharSlot, 128> kCharSlots = make_char_slots();

constexpr bool every_printable_has_a_key() {
  for (int c = 0x20; c < 0x7F; ++c) {
    if (kCharSlots[c].key_plus_one == 0) return false;
  }
  return true;
}
static_assert(every_printable_has_a_key());

// Control bytes that are keys of their own rather than Ctrl with a typing key.
struct ControlKey {
  uint8_t byte;
  Key key;
  unsigned mods;
};
constexpr ControlKey kControlKeys[] = {
    {0x08, Key::kBackspace, kCtrl},  // what terminals send for Ctrl-Backspace
    {0x09, Key::kTab, 0},
    {0x0D, Key::kEnter, 0},
    {0x7F, Key::kBackspace, 0},
};

// Characters people type for a code page 437 glyph that Unicode keeps
// apart from it (the PC's sharp s doubles as beta, its omega as the ohm sign).
struct Cp437Alias {
  uint16_t code_point;
  uint8_t byte;
};
constexpr Cp437Alias kCp437Aliases[] = {
    {0x03B2, 0xE1},  // beta
    {0x2126, 0xEA},  // ohm sign
    {0x2205, 0xED},  // empty set
    {0x2208, 0xEE},  // element of
};

}  // namespace

const PcKey &named_key(Key key) { return kNamedKeys[static_cast<size_t>(key)].codes; }

const PcKey *char_key(uint8_t c, unsigned *mods) {
  if (c < 0x20 || c > 0x7E) return nullptr;
  const CharSlot slot = kCharSlots[c];
  if (slot.shifted) *mods |= kShift;
  return &kTypingKeys[slot.key_plus_one - 1];
}

const PcKey *control_key(uint8_t c, unsigned *mods) {
  for (const ControlKey &k : kControlKeys) {
    if (k.byte == c) {
      *mods |= k.mods;
      return &named_key(k.key);
    }
  }
  if (c >= 0x20 || c == 0x1B) return nullptr;
  // A terminal's Ctrl clears bit 6 of the character: 0x01 is Ctrl with the
  // key of 'A', 0x1F Ctrl with the key of '_'.
  const PcKey *key = char_key(static_cast<uint8_t>(c | 0x40), mods);
  if (key) *mods |= kCtrl;
  return key;
}

uint16_t bios_code(const PcKey &key, unsigned mods) {
  if (mods & kAlt) return key.alt;
  if (mods & kCtrl) return key.ctrl;
  if (mods & kShift) return key.shift;
  return key.normal;
}

uint8_t cp437_from_unicode(uint32_t code_point) {
  if (code_point < 0x80) return 0;
  for (int b = 1; b < 256; ++b) {
    if (static_cast<uint32_t>(cp437_glyph(static_cast<uint8_t>(b))) == code_point) return static_cast<uint8_t>(b);
  }
  for (const Cp437Alias &a : kCp437Aliases) {
    if (a.code_point == code_point) return a.byte;
  }
  return 0;
}

std::vector<uint16_t> all_codes() {
  std::vector<uint16_t> codes;
  auto add = [&codes](const PcKey &k) {
    for (uint16_t c : {k.normal, k.shift, k.ctrl, k.alt}) {
      if (c != 0) codes.push_back(c);
    }
  };
  for (const NamedEntry &e : kNamedKeys) add(e.codes);
  for (const PcKey &k : kTypingKeys) add(k);
  for (int b = 1; b < 256; ++b) {
    if (cp437_glyph(static_cast<uint8_t>(b)) >= 0x80) codes.push_back(static_cast<uint16_t>(b));
  }
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

}  // namespace host::keys
