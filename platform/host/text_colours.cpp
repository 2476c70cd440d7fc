/*
 * Turns a PC text attribute into terminal colour numbers with bold and blink flags.
 */
#include "host/text_colours.h"

namespace host {

int pc_to_ansi(int pc_colour) {
  const int c = pc_colour & 0x0F;
  // Swaps bits 0 and 2 and keeps bits 1 and 3: 1 becomes 4, 14 becomes 11.
  return (c & 0x0A) | ((c & 1) << 2) | ((c & 4) >> 2);
}

CellColours cell_colours(uint8_t attr, bool blink_on, int colours) {
  CellColours out{};
  int fg = pc_to_ansi(attr & 0x0F);
  int bg = blink_on ? pc_to_ansi((attr >> 4) & 0x07) : pc_to_ansi(attr >> 4);
  out.blink = blink_on && (attr & 0x80) != 0;
  if (colours < 16) {
    out.bold = (fg & 8) != 0;
    fg &= 7;
    bg &= 7;
  }
  out.fg = fg;
  out.bg = bg;
  return out;
}

}  // namespace host
