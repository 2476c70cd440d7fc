// The test screen: its window, help line and settings summary, leaving it by
// Alt-M or a click on the bar titles, Alt-X declined, the ignored keys, and
// bytes received before it opened.
#include <gtest/gtest.h>

#include <string>

#include "pc/key_codes.h"
#include "qlxtest/shell.h"
#include "qlxtest/test.h"
#include "term_fixture.h"
#include "tests/support/byte_cells_picture.h"

namespace {

using termtest::Bytes;
using termtest::CellView;
using testsupport::Legend;

// The desktop light grey on blue, the settings summary yellow on blue, the
// test window light grey on black with the cursor cell grey, the help line
// blue on grey; in the byte display the hex brown, received bytes yellow, a
// typed character light green.
const Legend kLook = {{0x17, '.'}, {0x07, 'w'}, {0x71, 'h'}, {0x1E, 'y'},
                      {0x77, 'C'}, {0x06, 'x'}, {0x0E, 'Y'}, {0x0A, 'g'}};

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
  // The first n cells of the byte display in a shot.
  std::string shot_cells(size_t shot, int n) const {
    return testsupport::byte_cells(script.shots.at(shot), 3, 1, n, kLook);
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
  // the summary, the window blank with the cursor cell on the first cell
  EXPECT_EQ(
      testsupport::picture(s, 1, 0, 4, 80, kLook),
      "                                      Port:COM1  Rate:9600  Data:8  Parity:None |.....................................yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
      "╔══════════════════════════════════════════════════════════════════════════════╗|wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
      "║                                                                              ║|wCCCwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
      "║                                                                              ║|wCCCwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n");
  EXPECT_EQ(
      testsupport::picture(s, 23, 0, 2, 80, kLook),
      "╚══════════════════════════════════════════════════════════════════════════════╝|wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
      "(ALT-C) Clear (ALT-M) Menu                            QLXTEST.KEY  (Alt-X) Exit |hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh\n");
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
  EXPECT_EQ(shot_cells(0, 4),
            "0D B0       |xxxxxxCCCwww\n"
            "CR  ░       |YYYYYYCCCwww\n");
  EXPECT_EQ(shot_cells(1, 4),
            "0D B0 41    |xxxxxxxxxCCC\n"
            "CR  ░  A    |YYYYYYgggCCC\n");
  EXPECT_EQ(line.sent(), Bytes{0x41});
}

TEST_F(TestScreenTest, EachVisitStartsBlankAtTheFirstCell) {
  run({[&] { keys({0x1E41, 0x3042, kAltM}); }});
  receive({0x5A});
  run({[&] {
    script.shoot();
    keys({kAltM});
  }});
  EXPECT_EQ(shot_cells(0, 3),
            "5A       |xxxCCCwww\n"
            " Z       |YYYCCCwww\n");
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
