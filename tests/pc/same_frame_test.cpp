// Frame equality (pc/screen.h): all that a display shows counts.
#include <gtest/gtest.h>

#include "pc/screen.h"

namespace {

TEST(SameFrame, TwoFreshScreensAreTheSame) {
  const pc::Screen a, b;
  EXPECT_TRUE(pc::same_frame(a, b));
}

TEST(SameFrame, ACellsCharacterOrAttributeMakesADifference) {
  const pc::Screen a;
  pc::Screen b;
  // The far corner of the 25 by 80 screen here and the first cell below catch a comparison that
  // stops short or starts late.
  b.at(24, 79).ch = 'x';
  EXPECT_FALSE(pc::same_frame(a, b));
  // Copying the fresh screen back undoes the last change, so each check sees a single difference.
  b = a;
  b.at(0, 0).attr = 0x70;
  EXPECT_FALSE(pc::same_frame(a, b));
}

TEST(SameFrame, ACellsKindMakesADifference) {
  const pc::Screen a;
  pc::Screen b;
  // Puts the cell's own content back, so only the kind can differ from the fresh screen.
  b.put(3, 4, b.at(3, 4), pc::CellKind::kText);
  EXPECT_FALSE(pc::same_frame(a, b));
}

TEST(SameFrame, TheCursorAndTheBlinkSwitchMakeADifference) {
  const pc::Screen a;
  pc::Screen b;
  b.cursor_row = 1;
  EXPECT_FALSE(pc::same_frame(a, b));
  b = a;
  b.cursor_col = 1;
  EXPECT_FALSE(pc::same_frame(a, b));
  b = a;
  b.cursor_visible = false;
  EXPECT_FALSE(pc::same_frame(a, b));
  b = a;
  b.blink = false;
  EXPECT_FALSE(pc::same_frame(a, b));
}

}  // namespace
