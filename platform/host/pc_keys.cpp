#include "host/pc_keys.h"

#include "host/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace host::keys {

namespace {

constexpr PcKey named(uint16_t normal, uint16_t shift, uint16_t ctrl, uint16_t alt) {
  return PcKey{0, 0, normal, shift, ctrl, alt};
}

// A main-block key: its scan code, the characters it types, and the Ctrl and
// Alt codes (Ctrl gives a control character only on letters and a few
// punctuation keys).
constexpr PcKey typing(uint8_t scan, char ch, char shifted, uint16_t ctrl, uint16_t alt) {
  return PcKey{static_cast<uint8_t>(ch), static_cast<uint8_t>(shifted),
               static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(ch)),
               static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(shifted)), ctrl, alt};
}

struct NamedEntry {
  Key key;
  PcKey codes;
};

// Indexed by Key; each row names its key so the order is checked below.
constexpr NamedEntry kNamedKeys[] = {
    {Key::Up, named(0x48E0, 0x48E0, 0x8DE0, 0x9800)},
    {Key::Down, named(0x50E0, 0x50E0, 0x91E0, 0xA000)},
    {Key::Right, named(0x4DE0, 0x4DE0, 0x74E0, 0x9D00)},
    {Key::Left, named(0x4BE0, 0x4BE0, 0x73E0, 0x9B00)},
    {Key::Home, named(0x47E0, 0x47E0, 0x77E0, 0x9700)},
    {Key::End, named(0x4FE0, 0x4FE0, 0x75E0, 0x9F00)},
    {Key::Ins, named(0x52E0, 0x52E0, 0x92E0, 0xA200)},
    {Key::Del, named(0x53E0, 0x53E0, 0x93E0, 0xA300)},
    {Key::PgUp, named(0x49E0, 0x49E0, 0x84E0, 0x9900)},
    {Key::PgDn, named(0x51E0, 0x51E0, 0x76E0, 0xA100)},
    {Key::Center, named(0x4C00, 0x4C35, 0x8F00, 0)},
    {Key::F1, named(0x3B00, 0x5400, 0x5E00, 0x6800)},
    {Key::F2, named(0x3C00, 0x5500, 0x5F00, 0x6900)},
    {Key::F3, named(0x3D00, 0x5600, 0x6000, 0x6A00)},
    {Key::F4, named(0x3E00, 0x5700, 0x6100, 0x6B00)},
    {Key::F5, named(0x3F00, 0x5800, 0x6200, 0x6C00)},
    {Key::F6, named(0x4000, 0x5900, 0x6300, 0x6D00)},
    {Key::F7, named(0x4100, 0x5A00, 0x6400, 0x6E00)},
    {Key::F8, named(0x4200, 0x5B00, 0x6500, 0x6F00)},
    {Key::F9, named(0x4300, 0x5C00, 0x6600, 0x7000)},
    {Key::F10, named(0x4400, 0x5D00, 0x6700, 0x7100)},
    {Key::F11, named(0x8500, 0x8700, 0x8900, 0x8B00)},
    {Key::F12, named(0x8600, 0x8800, 0x8A00, 0x8C00)},
    {Key::Tab, named(0x0F09, 0x0F00, 0x9400, 0xA500)},
    {Key::Enter, named(0x1C0D, 0x1C0D, 0x1C0A, 0x1C00)},
    {Key::Backspace, named(0x0E08, 0x0E08, 0x0E7F, 0x0E00)},
    {Key::Esc, named(0x011B, 0x011B, 0x011B, 0x0100)},
    // Numeric keypad, as its application-mode sequences report it: NumLock
    // on, so the digits type digits and Ctrl gives the cursor-key codes.
    {Key::KpEnter, named(0xE00D, 0xE00D, 0xE00A, 0xA600)},
    {Key::KpSlash, named(0xE02F, 0xE02F, 0x9500, 0xA400)},
    {Key::KpStar, named(0x372A, 0x372A, 0x9600, 0x3700)},
    {Key::KpMinus, named(0x4A2D, 0x4A2D, 0x8E00, 0x4A00)},
    {Key::KpPlus, named(0x4E2B, 0x4E2B, 0x9000, 0x4E00)},
    {Key::KpDot, named(0x532E, 0x532E, 0x9300, 0)},
    {Key::Kp0, named(0x5230, 0x5230, 0x9200, 0)},
    {Key::Kp1, named(0x4F31, 0x4F31, 0x7500, 0)},
    {Key::Kp2, named(0x5032, 0x5032, 0x9100, 0)},
    {Key::Kp3, named(0x5133, 0x5133, 0x7600, 0)},
    {Key::Kp4, named(0x4B34, 0x4B34, 0x7300, 0)},
    {Key::Kp5, named(0x4C35, 0x4C35, 0x8F00, 0)},
    {Key::Kp6, named(0x4D36, 0x4D36, 0x7400, 0)},
    {Key::Kp7, named(0x4737, 0x4737, 0x7700, 0)},
    {Key::Kp8, named(0x4838, 0x4838, 0x8D00, 0)},
    {Key::Kp9, named(0x4939, 0x4939, 0x8400, 0)},
};
static_assert(std::size(kNamedKeys) == static_cast<size_t>(Key::Count));
constexpr bool named_keys_in_order() {
  for (size_t i = 0; i < std::size(kNamedKeys); ++i) {
    if (static_cast<size_t>(kNamedKeys[i].key) != i) return false;
  }
  return true;
}
static_assert(named_keys_in_order());

// The typing keys of the US layout, row by row.
constexpr PcKey kTypingKeys[] = {
    typing(0x29, '`', '~', 0, 0x2900),
    typing(0x02, '1', '!', 0, 0x7800),
    typing(0x03, '2', '@', 0x0300, 0x7900),
    typing(0x04, '3', '#', 0, 0x7A00),
    typing(0x05, '4', '$', 0, 0x7B00),
    typing(0x06, '5', '%', 0, 0x7C00),
    typing(0x07, '6', '^', 0x071E, 0x7D00),
    typing(0x08, '7', '&', 0, 0x7E00),
    typing(0x09, '8', '*', 0, 0x7F00),
    typing(0x0A, '9', '(', 0, 0x8000),
    typing(0x0B, '0', ')', 0, 0x8100),
    typing(0x0C, '-', '_', 0x0C1F, 0x8200),
    typing(0x0D, '=', '+', 0, 0x8300),
    typing(0x10, 'q', 'Q', 0x1011, 0x1000),
    typing(0x11, 'w', 'W', 0x1117, 0x1100),
    typing(0x12, 'e', 'E', 0x1205, 0x1200),
    typing(0x13, 'r', 'R', 0x1312, 0x1300),
    typing(0x14, 't', 'T', 0x1414, 0x1400),
    typing(0x15, 'y', 'Y', 0x1519, 0x1500),
    typing(0x16, 'u', 'U', 0x1615, 0x1600),
    typing(0x17, 'i', 'I', 0x1709, 0x1700),
    typing(0x18, 'o', 'O', 0x180F, 0x1800),
    typing(0x19, 'p', 'P', 0x1910, 0x1900),
    typing(0x1A, '[', '{', 0x1A1B, 0x1A00),
    typing(0x1B, ']', '}', 0x1B1D, 0x1B00),
    typing(0x2B, '\\', '|', 0x2B1C, 0x2B00),
    typing(0x1E, 'a', 'A', 0x1E01, 0x1E00),
    typing(0x1F, 's', 'S', 0x1F13, 0x1F00),
    typing(0x20, 'd', 'D', 0x2004, 0x2000),
    typing(0x21, 'f', 'F', 0x2106, 0x2100),
    typing(0x22, 'g', 'G', 0x2207, 0x2200),
    typing(0x23, 'h', 'H', 0x2308, 0x2300),
    typing(0x24, 'j', 'J', 0x240A, 0x2400),
    typing(0x25, 'k', 'K', 0x250B, 0x2500),
    typing(0x26, 'l', 'L', 0x260C, 0x2600),
    typing(0x27, ';', ':', 0, 0x2700),
    typing(0x28, '\'', '"', 0, 0x2800),
    typing(0x2C, 'z', 'Z', 0x2C1A, 0x2C00),
    typing(0x2D, 'x', 'X', 0x2D18, 0x2D00),
    typing(0x2E, 'c', 'C', 0x2E03, 0x2E00),
    typing(0x2F, 'v', 'V', 0x2F16, 0x2F00),
    typing(0x30, 'b', 'B', 0x3002, 0x3000),
    typing(0x31, 'n', 'N', 0x310E, 0x3100),
    typing(0x32, 'm', 'M', 0x320D, 0x3200),
    typing(0x33, ',', '<', 0, 0x3300),
    typing(0x34, '.', '>', 0, 0x3400),
    typing(0x35, '/', '?', 0, 0x3500),
    typing(0x39, ' ', ' ', 0x3920, 0x3920),
};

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
    {0x08, Key::Backspace, kCtrl},  // what terminals send for Ctrl-Backspace
    {0x09, Key::Tab, 0},
    {0x0D, Key::Enter, 0},
    {0x7F, Key::Backspace, 0},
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
