// The test screen: its window, help line and settings summary, leaving it by
// Alt-M or a click on the bar titles, Alt-X declined, the ignored keys, and
// bytes received before it opened.
#include <gtest/gtest.h>

#include <string>

#include "pc/key_codes.h"
#include "qlxtest/shell.h"
#include "qlxtest/test.h"
#include "term_fixture.h"

namespace {

using termtest::Bytes;
using termtest::CellView;

constexpr uint16_t kAltM = pc::key::alt('M');

class TestScreenTest : public termtest::PortFixture {
 protected:
  void SetUp() override {
    PortFixture::SetUp();
    // the parts of the start-up screen the test screen writes to
    ASSERT_EQ(DeskTop.open(0, 0, 24, 79, 0, 0x17, 0x17), 1);
    DeskTop.set_attr(0x71);
    ASSERT_EQ(showset_win.open(1, 37, 1, 79, 0, 0x1E, 0x1E), 1);
  }
  CellView shot_cell(size_t shot, int pair_row, int index) const {
    return termtest::cell_at(script.shots.at(shot), 3, 1, pair_row, index);
  }
  void run(std::vector<std::function<void()>> steps) {
    script.steps = std::move(steps);
    script.next = 0;
    script.shots.clear();
    Test_Proc();
  }
};

TEST_F(TestScreenTest, OpensItsWindowHelpLineAndSummary) {
  run({[&] {
    script.shoot();
    keys({kAltM});
  }});
  ASSERT_EQ(script.shots.size(), 1u);
  const pc::Screen &s = script.shots[0];
  EXPECT_EQ(s.at(2, 0).ch, 0xC9);
  EXPECT_EQ(s.at(2, 79).ch, 0xBB);
  EXPECT_EQ(s.at(23, 0).ch, 0xC8);
  EXPECT_EQ(s.at(23, 79).ch, 0xBC);
  EXPECT_EQ(termtest::attrs(s, 2, 0, 80), 0x07);
  EXPECT_EQ(termtest::text(s, 24, 0, 26), "(ALT-C) Clear (ALT-M) Menu");
  EXPECT_EQ(termtest::text(s, 24, 54, 11), "QLXTEST.KEY");
  EXPECT_EQ(termtest::text(s, 24, 67, 12), "(Alt-X) Exit");
  EXPECT_EQ(termtest::attrs(s, 24, 0, 80), 0x71);
  EXPECT_EQ(termtest::text(s, 1, 37, 6), " Port:");
  EXPECT_EQ(s.at(1, 37).attr, 0x1E);
  // blank, with the cursor cell on the first cell
  const CellView first = shot_cell(0, 0, 0);
  EXPECT_EQ(first.upper, "   ");
  EXPECT_EQ(first.upper_attr, 0x77);
  EXPECT_EQ(first.lower_attr, 0x77);
  EXPECT_EQ(shot_cell(0, 0, 1).upper_attr, 0x07);
  EXPECT_FALSE(s.cursor_visible);
  // the click area is the bar titles and stays so
  EXPECT_EQ(MouseClickRow, 1);
  EXPECT_EQ(MouseClickCol1, 0);
  EXPECT_EQ(MouseClickCol2, 30);
  // after leaving, the window is gone
  EXPECT_NE(pc::screen().at(2, 0).ch, 0xC9);
}

TEST_F(TestScreenTest, BytesReceivedBeforeItOpenedShowFirst) {
  receive({0x0D, 0xB0});
  run({[&] {
         script.shoot();
         keys({0x1E41});
       },
       [&] {
         script.shoot();
         keys({kAltM});
       }});
  ASSERT_EQ(script.shots.size(), 2u);
  EXPECT_EQ(shot_cell(0, 0, 0).upper, "0D ");
  EXPECT_EQ(shot_cell(0, 0, 0).lower, "CR ");
  EXPECT_EQ(shot_cell(0, 0, 0).lower_attr, 0x0E);
  EXPECT_EQ(shot_cell(0, 0, 1).lower, " \xB0 ");
  EXPECT_EQ(shot_cell(0, 0, 1).lower_attr, 0x0E);
  EXPECT_EQ(shot_cell(0, 0, 2).upper_attr, 0x77);
  EXPECT_EQ(shot_cell(1, 0, 2).lower, " A ");
  EXPECT_EQ(shot_cell(1, 0, 2).lower_attr, 0x0A);
  EXPECT_EQ(line.sent(), Bytes{0x41});
}

TEST_F(TestScreenTest, EachVisitStartsBlankAtTheFirstCell) {
  run({[&] { keys({0x1E41, 0x3042, kAltM}); }});
  receive({0x5A});
  run({[&] {
    script.shoot();
    keys({kAltM});
  }});
  EXPECT_EQ(shot_cell(0, 0, 0).lower, " Z ");
  EXPECT_EQ(shot_cell(0, 0, 1).upper, "   ");
  EXPECT_EQ(shot_cell(0, 0, 1).upper_attr, 0x77);
}

TEST_F(TestScreenTest, ClickOnTheBarTitlesLeavesAndOtherClicksDoNot) {
  // clang-format off
  run({[&] { machine.mouse_press(0, 1, 31); },
       [&] { machine.mouse_press(0, 2, 10); },
       [&] { machine.mouse_press(1, 1, 10); },
       [&] { machine.mouse_press(0, 1, 30); },
       [&] { ADD_FAILURE() << "still on the test screen after the click"; keys({kAltM}); }});
  // clang-format on
  EXPECT_EQ(script.next, 4u);
}

TEST_F(TestScreenTest, IgnoredKeysAreNeitherSentNorShown) {
  // clang-format off
  run({[&] { keys({0x75E0, 0x0E7F, 0x3042}); },
       [&] {
         script.shoot();
         keys({kAltM});
       }});
  // clang-format on
  EXPECT_EQ(line.sent(), Bytes{0x42});
  EXPECT_EQ(shot_cell(0, 0, 0).lower, " B ");
  EXPECT_EQ(shot_cell(0, 0, 1).upper, "   ");
}

TEST_F(TestScreenTest, DecliningTheExitBoxGoesOnWhereItWas) {
  // clang-format off
  run({[&] { keys({0x1E41, 0x3042}); },
       [&] {
         script.shoot();
         keys({0x2D00, 0x316E});  // Alt-X, then n
       },
       [&] {
         script.shoot();
         keys({0x2E63, kAltM});
       }});
  // clang-format on
  ASSERT_EQ(script.shots.size(), 2u);
  for (int row = 2; row <= 23; ++row) {
    EXPECT_EQ(termtest::text(script.shots[0], row, 0, 80), termtest::text(script.shots[1], row, 0, 80)) << row;
  }
  EXPECT_EQ(line.sent(), (Bytes{0x41, 0x42, 0x63}));
}

}  // namespace
