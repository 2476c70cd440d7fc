// The keys of a US PC keyboard and the codes the enhanced BIOS keyboard
// service (int 0x16 function 0x10) gives for each of them, plain and with
// Shift, Ctrl or Alt; and the code page 437 byte of a typed Unicode character.
//
// How it works: one table row per physical key holds its four BIOS codes.  A
// terminal tells the decoder which key was pressed (a character, a control
// byte, or an escape sequence naming a function or cursor key) and which
// modifiers were held; bios_code() then picks the column the way the BIOS
// does: Alt before Ctrl before Shift.  A zero in a column means the BIOS gives
// no code for that combination (Ctrl-1, Alt on the keypad digits), and the
// key is dropped.
//
// The cursor block (arrows, Ins, Del, Home, End, PgUp, PgDn) counts as the
// grey block of the enhanced keyboard: its codes carry 0xE0 in the low byte
// (grey Up 0x48E0, Ctrl-End 0x75E0).  A terminal cannot tell the grey keys
// from their twins on the numeric keypad, and the grey ones are the keys a
// person uses.  The keypad's Enter and slash carry 0xE0 in the high byte
// (0xE00D, 0xE02F), as the application keypad reports them.  Readers fold
// the markers away as their BIOS function does (pc/key_codes.h, where the
// codes and both folds are named).
#pragma once

#include <cstdint>
#include <vector>

namespace host::keys {

// Modifier bits, as xterm numbers them (its parameter minus one).
enum Mods : unsigned { kShift = 1, kAlt = 2, kCtrl = 4 };

struct PcKey {
  uint8_t ch;                         // character the key types unshifted (0: none)
  uint8_t shifted_ch;                 // ... with Shift
  uint16_t normal, shift, ctrl, alt;  // BIOS codes; 0: no code
};

// Keys without a character of their own.
// clang-format off
enum class Key : uint8_t {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn,
  kCenter,  // keypad 5 with NumLock off
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kTab, kEnter, kBackspace, kEsc,
  kKpEnter, kKpSlash, kKpStar, kKpMinus, kKpPlus, kKpDot,
  kKp0, kKp1, kKp2, kKp3, kKp4, kKp5, kKp6, kKp7, kKp8, kKp9,
  kCount
};
// clang-format on

const PcKey &named_key(Key key);

// The key that types the ASCII character `c` (0x20-0x7E); adds kShift to
// `*mods` when the character is the key's shifted one.  nullptr otherwise.
const PcKey *char_key(uint8_t c, unsigned *mods);

// The key and modifiers a terminal's control byte stands for (0x00-0x1F and
// 0x7F, ESC excluded): 0x7F Backspace, 0x08 Ctrl-Backspace, 0x09 Tab, 0x0D
// Enter, the rest Ctrl with a letter or punctuation key.  Adds to `*mods`.
const PcKey *control_key(uint8_t c, unsigned *mods);

// The code for `key` with `mods` held (Alt wins over Ctrl, Ctrl over
// Shift); 0 when the BIOS has none.
uint16_t bios_code(const PcKey &key, unsigned mods);

// Code page 437 byte of a Unicode code point of 0x80 or above, 0 when code
// page 437 has no such character.
uint8_t cp437_from_unicode(uint32_t code_point);

// Every code the tables can yield (sorted, no duplicates, no 0): the key
// codes above plus 0x00nn for each code page 437 character outside ASCII.
std::vector<uint16_t> all_codes();

}  // namespace host::keys
