// keydemo's console toolkit: a key reader that gives extended keys as
// negative scan codes, writers for a blank-padded string and a repeated
// character at a place, the status line on row 24, and a one-line input
// field with insert and overwrite modes and horizontal scrolling.
//
// How it works: everything goes through the console run time (conio.h);
// positions are columns and rows counted from 1 inside the active window.
// StringEditor edits its own 100-byte copy (so Len is held to 99 at most)
// and shows the part from Begin on in the field; the cursor stands at
// column Lx + ip - Begin.  Keys come from the DOS console input service.
// The copy holds what is typed (a password, in keydemo): it is wiped
// whenever the editor returns, and as a break unwinds the editor from its
// wait for a key.
#pragma once

#include <cstdint>

#include "pc/key_codes.h"

// Get_Key's codes: a key's character, or minus the scan code of a key
// without one, from the BIOS codes of pc/key_codes.h.
constexpr int16_t typed_key(pc::KeyCode code) { return pc::key_char(code); }
constexpr int16_t extended_key(pc::KeyCode code) { return static_cast<int16_t>(-pc::key_scan(code)); }

constexpr int16_t KEY_BACKSPACE = typed_key(pc::key::kBackspace);
constexpr int16_t KEY_ENTER = typed_key(pc::key::kEnter);
constexpr int16_t KEY_ESC = typed_key(pc::key::kEsc);
constexpr int16_t KEY_F1 = extended_key(pc::key::kF1);
constexpr int16_t KEY_F2 = extended_key(pc::key::kF2);
constexpr int16_t KEY_F3 = extended_key(pc::key::kF3);
constexpr int16_t KEY_F9 = extended_key(pc::key::kF9);
constexpr int16_t KEY_F10 = extended_key(pc::key::kF10);
constexpr int16_t KEY_HOME = extended_key(pc::key::kHome);
constexpr int16_t KEY_LEFT = extended_key(pc::key::kLeft);
constexpr int16_t KEY_RIGHT = extended_key(pc::key::kRight);
constexpr int16_t KEY_END = extended_key(pc::key::kEnd);
constexpr int16_t KEY_INS = extended_key(pc::key::kIns);
constexpr int16_t KEY_DEL = extended_key(pc::key::kDel);

constexpr int EDIT_FIELD_ATTR = 0x1C;
constexpr int STATUS_ATTR = 0x1E;
constexpr int STATUS_ROW = 24;

// Waits for a key: its character, or minus the scan code of an extended key.
int16_t Get_Key();
// At (Lx, Ly): at most Len characters of str, then blanks to Len columns in
// all.  Nothing for a null str.
void PutString(int16_t Lx, int16_t Ly, int16_t Len, const char *str);
// At (Lx, Ly): InChar Len times (nothing for Len 0 or below).
void PutDupChar(int16_t Lx, int16_t Ly, int16_t Len, char InChar);
// InMsg on row 24 of the whole screen in 0x1E, padded to 80 columns; the
// window, attribute and cursor stay as they were.
void ShowMessage(const char *InMsg);
// A field of Len columns at (Lx, Ly), starting empty: Enter copies the text
// into str (Len + 1 bytes) and returns 1; Esc empties str and returns 0.
int16_t StringEditor(int16_t Lx, int16_t Ly, int16_t Len, char *str);
