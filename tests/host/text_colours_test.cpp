#include "host/text_colours.h"

#include <gtest/gtest.h>

namespace {

TEST(TextColours, PcOrderToAnsiOrder) {
  // black blue green cyan red magenta brown light-grey, then the bright ones
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(host::pc_to_ansi(pc), ansi[pc]) << pc;
}

struct ColourCase {
  uint8_t attr;
  bool blink_on;
  int colours;
  host::CellColours want;
};

TEST(TextColours, AttributesOnSixteenAndEightColourTerminals) {
  const ColourCase cases[] = {
      // light grey on blue; yellow on cyan; blue on bright white (blink off)
      {0x17, false, 256, {7, 4, false, false}},
      {0x3E, false, 256, {11, 6, false, false}},
      {0xF1, false, 256, {4, 15, false, false}},
      {0x4F, false, 16, {15, 1, false, false}},
      // blink on: bit 7 blinks, the background stays dark
      {0xF1, true, 256, {4, 7, false, true}},
      {0x9E, true, 256, {11, 4, false, true}},
      // 8 colours: bright foreground as bold, bright background lost
      {0x1E, false, 8, {3, 4, true, false}},
      {0xF1, false, 8, {4, 7, false, false}},
      {0x07, false, 8, {7, 0, false, false}},
  };
  for (const ColourCase &c : cases) {
    const host::CellColours got = host::cell_colours(c.attr, c.blink_on, c.colours);
    EXPECT_EQ(got.fg, c.want.fg) << std::hex << int(c.attr);
    EXPECT_EQ(got.bg, c.want.bg) << std::hex << int(c.attr);
    EXPECT_EQ(got.bold, c.want.bold) << std::hex << int(c.attr);
    EXPECT_EQ(got.blink, c.want.blink) << std::hex << int(c.attr);
  }
}

}  // namespace
