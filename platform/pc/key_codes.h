// BIOS keyboard codes: the enhanced codes a key is stored with (int 0x16
// functions 0x10 / 0x11) and the standard codes the older functions 0x00 /
// 0x01 give for the same key.
//
// The BIOS keeps grey keys of the enhanced keyboard apart from their keypad
// twins with a marker byte 0xE0: in the low byte for the grey cursor block
// (grey Up 0x48E0), in the high byte for the keypad's Enter and slash
// (0xE00D, 0xE02F).  The standard functions hide the marker: a low 0xE0 under
// a scan code becomes 0x00, and a high 0xE0 becomes the scan code of the main
// key the character belongs to (Enter 0x1C, slash 0x35).
#pragma once

#include <cstdint>

namespace pc {

uint16_t standard_key_code(uint16_t enhanced);

}  // namespace pc
