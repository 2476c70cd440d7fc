// Code page 437 as the PC's character generator draws it: one table from the
// byte in screen memory to the Unicode character a terminal shows for it.
//
// Screen memory keeps the raw bytes; the table is used only when a frame is
// presented.  0x00 is drawn as a blank (the PC shows it as an empty cell),
// 0x01-0x1F are the PC's symbols (faces, suits, arrows 0x18-0x1B), 0x7F is
// the house, 0xB0-0xDF the shades and box drawing lines.
#pragma once

#include <cstdint>

namespace host {

wchar_t cp437_glyph(uint8_t byte);

}  // namespace host
