// Keys in their enhanced form, the standard form the older BIOS keyboard
// functions give, and the form qlxtest's GetBiosKey gives (the grey marker
// cleared), written out as numbers.  Shared by the tests of both folds and of
// every reader of keys: the BIOS and DOS services, the kit and keydemo's key
// reader give the standard form, GetBiosKey the cleared one.
#pragma once

#include <cstdint>

struct KeyCase {
  const char *name;
  uint16_t enhanced;
  uint16_t standard;
  uint16_t cleared;
};

inline constexpr KeyCase kKeyCases[] = {
    {"grey Up", 0x48E0, 0x4800, 0x4800},
    {"grey Home", 0x47E0, 0x4700, 0x4700},
    {"grey Ctrl-End", 0x75E0, 0x7500, 0x7500},
    {"grey Ctrl-Del", 0x93E0, 0x9300, 0x9300},
    {"grey Down", 0x50E0, 0x5000, 0x5000},
    {"grey Left", 0x4BE0, 0x4B00, 0x4B00},
    {"grey Right", 0x4DE0, 0x4D00, 0x4D00},
    {"grey PgDn", 0x51E0, 0x5100, 0x5100},
    {"grey Del", 0x53E0, 0x5300, 0x5300},
    {"keypad Enter", 0xE00D, 0x1C0D, 0x000D},
    {"keypad Ctrl-Enter", 0xE00A, 0x1C0A, 0x000A},
    {"keypad slash", 0xE02F, 0x352F, 0x002F},
    {"Esc", 0x011B, 0x011B, 0x011B},
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0D},
    {"letter a", 0x1E61, 0x1E61, 0x1E61},
    {"Alt-X", 0x2D00, 0x2D00, 0x2D00},
    {"keypad Up", 0x4800, 0x4800, 0x4800},
    {"Ctrl-Backspace", 0x0E7F, 0x0E7F, 0x0E7F},
    {"F1", 0x3B00, 0x3B00, 0x3B00},
    {"Alt-224 character", 0x00E0, 0x00E0, 0x00E0},  // no scan code: a real character
    {"marker alone", 0xE000, 0xE000, 0xE000},
    {"zero", 0x0000, 0x0000, 0x0000},
    {"slash", 0x352F, 0x352F, 0x352F},
    {"Ctrl-Enter", 0x1C0A, 0x1C0A, 0x1C0A},
};
