// BIOS keyboard codes: the names of the codes the keyboard service gives
// (scan code in the high byte, character in the low byte), the enhanced
// codes a key is stored with (int 0x16 functions 0x10 / 0x11), and the two
// folds the readers of keys on this PC apply to them.  Every reader names
// its codes from here.
//
// The BIOS keeps grey keys of the enhanced keyboard apart from their keypad
// twins with a marker byte 0xE0: in the low byte for the grey cursor block
// (grey Up 0x48E0), in the high byte for the keypad's Enter and slash
// (0xE00D, 0xE02F).  The two folds:
// - standard_key_code(): what the older functions 0x00 / 0x01 give, and so
//   DOS console input, the window kit and keydemo.  A low 0xE0 under a scan
//   code becomes 0x00, and a high 0xE0 becomes the scan code of the main key
//   the character belongs to (Enter 0x1C, slash 0x35): keypad Enter reads as
//   Enter 0x1C0D and grey Up as keypad Up 0x4800.
// - clear_grey_marker(): what qlxtest's GetBiosKey does to the enhanced
//   code.  The marker byte is cleared and nothing else: grey Up still reads
//   as keypad Up 0x4800, but keypad Enter reads as 0x000D and keypad slash as
//   0x002F, codes of their own that no main-block key gives, so a hot key can
//   be bound to either of them apart from the main keys.
#pragma once

#include <cstdint>

namespace pc {

using KeyCode = uint16_t;

constexpr uint8_t key_scan(KeyCode code) { return static_cast<uint8_t>(code >> 8); }
constexpr uint8_t key_char(KeyCode code) { return static_cast<uint8_t>(code & 0xFF); }
constexpr KeyCode make_key(uint8_t scan, uint8_t ch) { return static_cast<KeyCode>(scan << 8 | ch); }

// The enhanced code's marker byte of the grey keys.
constexpr uint8_t kGreyMarker = 0xE0;

// The enhanced code with the 0xE0 markers folded the way functions 0x00 /
// 0x01 fold them; any other code comes back as it is.
KeyCode standard_key_code(KeyCode enhanced);

// The enhanced code with its marker byte cleared, as GetBiosKey folds it: a
// low 0xE0 under a nonzero scan byte, or a high 0xE0 over a nonzero
// character.  Any other code (0x00E0, 0xE000) comes back as it is.
constexpr KeyCode clear_grey_marker(KeyCode enhanced) {
  const uint8_t low = key_char(enhanced);
  const uint8_t high = key_scan(enhanced);
  if (low == kGreyMarker && high != 0) return make_key(high, 0);
  if (high == kGreyMarker && low != 0) return make_key(0, low);
  return enhanced;
}

namespace key {

// Main block.
constexpr KeyCode kEsc = 0x011B;
constexpr KeyCode kAltEsc = 0x0100;
constexpr KeyCode kBackspace = 0x0E08;
constexpr KeyCode kCtrlBackspace = 0x0E7F;
constexpr KeyCode kAltBackspace = 0x0E00;
constexpr KeyCode kTab = 0x0F09;
constexpr KeyCode kShiftTab = 0x0F00;
constexpr KeyCode kCtrlTab = 0x9400;
constexpr KeyCode kAltTab = 0xA500;
constexpr KeyCode kEnter = 0x1C0D;
constexpr KeyCode kCtrlEnter = 0x1C0A;
constexpr KeyCode kAltEnter = 0x1C00;
constexpr KeyCode kSpace = 0x3920;
constexpr KeyCode kSlash = 0x352F;

// The cursor block as the keypad gives it (NumLock off), and as the standard
// functions give the grey keys.
constexpr KeyCode kHome = 0x4700;
constexpr KeyCode kUp = 0x4800;
constexpr KeyCode kPgUp = 0x4900;
constexpr KeyCode kLeft = 0x4B00;
constexpr KeyCode kCenter = 0x4C00;  // keypad 5
constexpr KeyCode kRight = 0x4D00;
constexpr KeyCode kEnd = 0x4F00;
constexpr KeyCode kDown = 0x5000;
constexpr KeyCode kPgDn = 0x5100;
constexpr KeyCode kIns = 0x5200;
constexpr KeyCode kDel = 0x5300;

constexpr KeyCode kCtrlLeft = 0x7300;
constexpr KeyCode kCtrlRight = 0x7400;
constexpr KeyCode kCtrlEnd = 0x7500;
constexpr KeyCode kCtrlPgDn = 0x7600;
constexpr KeyCode kCtrlHome = 0x7700;
constexpr KeyCode kCtrlPgUp = 0x8400;
constexpr KeyCode kCtrlUp = 0x8D00;
constexpr KeyCode kCtrlCenter = 0x8F00;
constexpr KeyCode kCtrlDown = 0x9100;
constexpr KeyCode kCtrlIns = 0x9200;
constexpr KeyCode kCtrlDel = 0x9300;

// Alt with a grey cursor key (the enhanced keyboard only; no marker).
constexpr KeyCode kAltHome = 0x9700;
constexpr KeyCode kAltUp = 0x9800;
constexpr KeyCode kAltPgUp = 0x9900;
constexpr KeyCode kAltLeft = 0x9B00;
constexpr KeyCode kAltRight = 0x9D00;
constexpr KeyCode kAltEnd = 0x9F00;
constexpr KeyCode kAltDown = 0xA000;
constexpr KeyCode kAltPgDn = 0xA100;
constexpr KeyCode kAltIns = 0xA200;
constexpr KeyCode kAltDel = 0xA300;

// The grey twin of a cursor-block code: its scan code over the marker.
constexpr KeyCode grey(KeyCode code) { return make_key(key_scan(code), kGreyMarker); }

// The keypad keys the enhanced functions mark in the high byte.
constexpr KeyCode kKeypadEnter = make_key(kGreyMarker, key_char(kEnter));
constexpr KeyCode kKeypadCtrlEnter = make_key(kGreyMarker, key_char(kCtrlEnter));
constexpr KeyCode kKeypadSlash = make_key(kGreyMarker, key_char(kSlash));
constexpr KeyCode kKeypadAltEnter = 0xA600;
constexpr KeyCode kKeypadCtrlSlash = 0x9500;
constexpr KeyCode kKeypadAltSlash = 0xA400;

// The same keys once GetBiosKey has cleared their marker: a character with
// no scan code (0x000D, 0x000A, 0x002F).
constexpr KeyCode kClearedKeypadEnter = clear_grey_marker(kKeypadEnter);
constexpr KeyCode kClearedKeypadCtrlEnter = clear_grey_marker(kKeypadCtrlEnter);
constexpr KeyCode kClearedKeypadSlash = clear_grey_marker(kKeypadSlash);

// The keypad's other operator keys (no grey twin, no marker).
constexpr KeyCode kKeypadStar = 0x372A;
constexpr KeyCode kKeypadMinus = 0x4A2D;
constexpr KeyCode kKeypadPlus = 0x4E2B;
constexpr KeyCode kKeypadCtrlStar = 0x9600;
constexpr KeyCode kKeypadCtrlMinus = 0x8E00;
constexpr KeyCode kKeypadCtrlPlus = 0x9000;

// Function keys F1-F12, plain and with Shift, Ctrl or Alt; 0 outside 1-12.
constexpr KeyCode fkey_in(int n, uint8_t f1, uint8_t f11) {
  if (n >= 1 && n <= 10) return make_key(static_cast<uint8_t>(f1 + n - 1), 0);
  if (n == 11 || n == 12) return make_key(static_cast<uint8_t>(f11 + n - 11), 0);
  return 0;
}
constexpr KeyCode f(int n) { return fkey_in(n, 0x3B, 0x85); }
constexpr KeyCode shift_f(int n) { return fkey_in(n, 0x54, 0x87); }
constexpr KeyCode ctrl_f(int n) { return fkey_in(n, 0x5E, 0x89); }
constexpr KeyCode alt_f(int n) { return fkey_in(n, 0x68, 0x8B); }

constexpr KeyCode kF1 = f(1);
constexpr KeyCode kF2 = f(2);
constexpr KeyCode kF3 = f(3);
constexpr KeyCode kF4 = f(4);
constexpr KeyCode kF5 = f(5);
constexpr KeyCode kF6 = f(6);
constexpr KeyCode kF7 = f(7);
constexpr KeyCode kF8 = f(8);
constexpr KeyCode kF9 = f(9);
constexpr KeyCode kF10 = f(10);
constexpr KeyCode kF11 = f(11);
constexpr KeyCode kF12 = f(12);

// The scan code of a letter key (either case; 0 for anything else), on the
// US layout.
constexpr uint8_t letter_scan(char c) {
  constexpr uint8_t kScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                  0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return kScans[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kScans[c - 'A'];
  return 0;
}
// A typed letter (the case given), Ctrl with a letter, Alt with a letter.
constexpr KeyCode letter(char c) { return make_key(letter_scan(c), static_cast<uint8_t>(c)); }
constexpr KeyCode ctrl(char c) { return make_key(letter_scan(c), static_cast<uint8_t>(c & 0x1F)); }
constexpr KeyCode alt(char c) { return make_key(letter_scan(c), 0); }

// Alt with a digit of the main block (Alt-1 0x7800 ... Alt-9, Alt-0 0x8100).
constexpr KeyCode alt_digit(int d) { return make_key(static_cast<uint8_t>(d == 0 ? 0x81 : 0x77 + d), 0); }

}  // namespace key

}  // namespace pc
