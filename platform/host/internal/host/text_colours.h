// PC text attributes as terminal colours.
//
// A PC attribute byte holds the foreground in bits 0-3 and the background in
// bits 4-6, with bit 7 either blinking (blink on) or the background's
// intensity (blink off).  PC colour order is blue=1, green=2, red=4; ANSI
// order is red=1, green=2, blue=4, so bits 0 and 2 swap; the intensity bit
// picks ANSI 8-15.  A terminal with only 8 colours shows a bright foreground
// as bold and loses a bright background.
#pragma once

#include <cstdint>

namespace host {

// PC colour 0-15 to ANSI colour 0-15.
int pc_to_ansi(int pc_colour);

struct CellColours {
  int fg;      // ANSI colour 0-15 (0-7 when the terminal has 8 colours)
  int bg;      // ANSI colour 0-15 (0-7 when the terminal has 8 colours)
  bool bold;   // bright foreground on an 8-colour terminal
  bool blink;  // attribute bit 7 while blinking is on
};

// `colours` is the terminal's colour count (8, 16, 256, ...).
CellColours cell_colours(uint8_t attr, bool blink_on, int colours);

}  // namespace host
