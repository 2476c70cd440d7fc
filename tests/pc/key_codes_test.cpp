/*
 * Pins the 16-bit key codes and the two functions that rework them. A code carries the character
 * in its low byte and, for the ordinary keys, the scan code in its high byte, so 'a' is 0x1E61.
 * Two tests run each row of the shared kKeyCases table through standard_key_code and
 * clear_grey_marker. The others hold the named constants and helper functions against literal
 * numbers, then use those names to check folding. The tests touch no machine and share only the
 * read-only table, so their order does not matter.
 */
#include "pc/key_codes.h"

#include <gtest/gtest.h>

#include "tests/support/key_cases.h"

namespace {

namespace key = pc::key;

// Folding gives the code the older BIOS functions report; the keyboard tests use the same rows to
// compare reads through functions 0x00 and 0x01.
TEST(KeyCodes, StandardCodeTable) {
  for (const KeyCase &c : kKeyCases) {
    EXPECT_EQ(pc::standard_key_code(c.enhanced), c.standard) << c.name;
  }
}

// Clearing is not folding: the names below give keypad Enter as 0x000D once its marker is cleared,
// while folding turns the same key into 0x1C0D.
TEST(KeyCodes, ClearedMarkerTable) {
  for (const KeyCase &c : kKeyCases) {
    EXPECT_EQ(pc::clear_grey_marker(c.enhanced), c.cleared) << c.name;
  }
}

// The names every reader of keys compares against, each against the BIOS
// code written out.
TEST(KeyCodes, NamesGiveTheBiosCodes) {
  struct Name {
    const char *name;
    pc::KeyCode code;
    uint16_t bios;
  };
  // The helpers have edges worth a row each. F11 does not continue from F10 (0x44 to 0x85), Alt-0
  // follows Alt-9 (0x80, then 0x81), and f() gives 0 outside 1 to 12. Both letter cases are passed
  // to ctrl() and alt().
  const Name names[] = {
      {"Esc", key::kEsc, 0x011B},
      {"Enter", key::kEnter, 0x1C0D},
      {"Ctrl-Enter", key::kCtrlEnter, 0x1C0A},
      {"Tab", key::kTab, 0x0F09},
      {"Shift-Tab", key::kShiftTab, 0x0F00},
      {"Backspace", key::kBackspace, 0x0E08},
      {"Ctrl-Backspace", key::kCtrlBackspace, 0x0E7F},
      {"Space", key::kSpace, 0x3920},
      {"slash", key::kSlash, 0x352F},
      {"Up", key::kUp, 0x4800},
      {"Down", key::kDown, 0x5000},
      {"Left", key::kLeft, 0x4B00},
      {"Right", key::kRight, 0x4D00},
      {"Home", key::kHome, 0x4700},
      {"End", key::kEnd, 0x4F00},
      {"PgUp", key::kPgUp, 0x4900},
      {"PgDn", key::kPgDn, 0x5100},
      {"Ins", key::kIns, 0x5200},
      {"Del", key::kDel, 0x5300},
      {"Ctrl-End", key::kCtrlEnd, 0x7500},
      {"Ctrl-Del", key::kCtrlDel, 0x9300},
      {"grey Up", key::grey(key::kUp), 0x48E0},
      {"grey Ctrl-End", key::grey(key::kCtrlEnd), 0x75E0},
      {"keypad Enter", key::kKeypadEnter, 0xE00D},
      {"keypad Ctrl-Enter", key::kKeypadCtrlEnter, 0xE00A},
      {"keypad slash", key::kKeypadSlash, 0xE02F},
      {"keypad Enter, marker cleared", key::kClearedKeypadEnter, 0x000D},
      {"keypad Ctrl-Enter, marker cleared", key::kClearedKeypadCtrlEnter, 0x000A},
      {"keypad slash, marker cleared", key::kClearedKeypadSlash, 0x002F},
      {"F1", key::kF1, 0x3B00},
      {"F10", key::kF10, 0x4400},
      {"F11", key::kF11, 0x8500},
      {"F12", key::kF12, 0x8600},
      {"Shift-F1", key::shift_f(1), 0x5400},
      {"Shift-F12", key::shift_f(12), 0x8800},
      {"Ctrl-F10", key::ctrl_f(10), 0x6700},
      {"Ctrl-F11", key::ctrl_f(11), 0x8900},
      {"Alt-F1", key::alt_f(1), 0x6800},
      {"Alt-F12", key::alt_f(12), 0x8C00},
      {"no F0", key::f(0), 0x0000},
      {"no F13", key::f(13), 0x0000},
      {"a", key::letter('a'), 0x1E61},
      {"Z", key::letter('Z'), 0x2C5A},
      {"Ctrl-A", key::ctrl('A'), 0x1E01},
      {"Ctrl-M", key::ctrl('m'), 0x320D},
      {"Alt-X", key::alt('X'), 0x2D00},
      {"Alt-Q", key::alt('q'), 0x1000},
      {"Alt-0", key::alt_digit(0), 0x8100},
      {"Alt-1", key::alt_digit(1), 0x7800},
      {"Alt-9", key::alt_digit(9), 0x8000},
  };
  for (const Name &n : names) EXPECT_EQ(n.code, n.bios) << n.name;
}

// Each grey cursor key folds to its keypad twin, with or without Ctrl.
TEST(KeyCodes, GreyKeysFoldToTheirKeypadTwins) {
  // Ten cursor keys, first plain and then with Ctrl, since the two forms have different scan
  // codes.
  const pc::KeyCode twins[] = {key::kUp,      key::kDown,     key::kLeft,     key::kRight,     key::kHome,
                               key::kEnd,     key::kPgUp,     key::kPgDn,     key::kIns,       key::kDel,
                               key::kCtrlUp,  key::kCtrlDown, key::kCtrlLeft, key::kCtrlRight, key::kCtrlHome,
                               key::kCtrlEnd, key::kCtrlPgUp, key::kCtrlPgDn, key::kCtrlIns,   key::kCtrlDel};
  for (pc::KeyCode twin : twins) {
    // The marker sits in the low byte here: Up is 0x4800 and its grey form 0x48E0, so folding only
    // has to zero that byte.
    EXPECT_EQ(pc::key_char(key::grey(twin)), pc::kGreyMarker) << std::hex << twin;
    EXPECT_EQ(pc::standard_key_code(key::grey(twin)), twin) << std::hex << twin;
  }
  // These three carry 0xE0 in the high byte instead, so the scan code has to be found from the
  // character: 0xE00D becomes 0x1C0D and 0xE02F becomes 0x352F.
  EXPECT_EQ(pc::standard_key_code(key::kKeypadEnter), key::kEnter);
  EXPECT_EQ(pc::standard_key_code(key::kKeypadCtrlEnter), key::kCtrlEnter);
  EXPECT_EQ(pc::standard_key_code(key::kKeypadSlash), key::kSlash);
}

}  // namespace
