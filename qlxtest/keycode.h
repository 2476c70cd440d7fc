// KeyCode: a 16-bit code as the PC BIOS keyboard service gives it (scan
// code in the high byte, character in the low byte, enhanced codes folded),
// and the keys qlxtest gives a meaning of its own.
#pragma once

#include <cstdint>

using KeyCode = uint16_t;

constexpr KeyCode KEY_ESC = 0x011B;
constexpr KeyCode KEY_ENTER = 0x1C0D;
constexpr KeyCode KEY_PGUP = 0x4900;
constexpr KeyCode KEY_PGDN = 0x5100;
constexpr KeyCode KEY_ALT_X = 0x2D00;
constexpr KeyCode KEY_ALT_M = 0x3200;
constexpr KeyCode KEY_ALT_C = 0x2E00;
constexpr KeyCode KEY_CTRL_END = 0x7500;
constexpr KeyCode KEY_CTRL_BACKSPACE = 0x0E7F;
constexpr KeyCode KEY_CTRL_DEL = 0x9300;
