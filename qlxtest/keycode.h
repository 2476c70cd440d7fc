// KeyCode: a 16-bit code as the PC BIOS keyboard service gives it (scan
// code in the high byte, character in the low byte, the grey marker of the
// enhanced codes cleared as GetBiosKey does), and the keys qlxtest gives a
// meaning of its own, under qlxtest's names for the BIOS codes of
// pc/key_codes.h.
#pragma once

#include <cstdint>

#include "pc/key_codes.h"

using KeyCode = pc::KeyCode;

constexpr KeyCode KEY_ESC = pc::key::kEsc;
constexpr KeyCode KEY_ENTER = pc::key::kEnter;
constexpr KeyCode KEY_PGUP = pc::key::kPgUp;
constexpr KeyCode KEY_PGDN = pc::key::kPgDn;
constexpr KeyCode KEY_UP = pc::key::kUp;
constexpr KeyCode KEY_DOWN = pc::key::kDown;
constexpr KeyCode KEY_LEFT = pc::key::kLeft;
constexpr KeyCode KEY_RIGHT = pc::key::kRight;
constexpr KeyCode KEY_ALT_X = pc::key::alt('X');
constexpr KeyCode KEY_ALT_M = pc::key::alt('M');
constexpr KeyCode KEY_ALT_C = pc::key::alt('C');
constexpr KeyCode KEY_CTRL_END = pc::key::kCtrlEnd;
constexpr KeyCode KEY_CTRL_BACKSPACE = pc::key::kCtrlBackspace;
constexpr KeyCode KEY_CTRL_DEL = pc::key::kCtrlDel;
