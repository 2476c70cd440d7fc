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
// whenever the editor returns, and StringEditor_Wipe wipes it for a program
// that ends while the editor waits for a key.
#pragma once

#include <cstdint>

constexpr int16_t KEY_BACKSPACE = 8;
constexpr int16_t KEY_ENTER = 13;
constexpr int16_t KEY_ESC = 27;
constexpr int16_t KEY_F1 = -59;
constexpr int16_t KEY_F2 = -60;
constexpr int16_t KEY_F3 = -61;
constexpr int16_t KEY_F9 = -67;
constexpr int16_t KEY_F10 = -68;
constexpr int16_t KEY_HOME = -71;
constexpr int16_t KEY_LEFT = -75;
constexpr int16_t KEY_RIGHT = -77;
constexpr int16_t KEY_END = -79;
constexpr int16_t KEY_INS = -82;
constexpr int16_t KEY_DEL = -83;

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
// Wipes the working copy of the editor in progress (nothing when none runs).
void StringEditor_Wipe();
