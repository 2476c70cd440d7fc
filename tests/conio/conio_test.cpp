// The console run time on a headless machine: window, attribute, cursor,
// output with "\n", "\r", wrapping and scrolling, and the state read back.
#include "conio/conio.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/kit/screen_text.h"
#include "tests/support/conio_picture.h"
#include "tests/support/test_machine.h"

namespace {

// 0-based screen positions, columns col1 to col2 both included.
using kittest::text;
using testsupport::conio_picture;
using testsupport::Legend;

const Legend kLook = {{0x07, '.'}, {0x1E, 'y'}, {0x1C, 'r'}};

class ConioTest : public ::testing::Test {
 protected:
  ConioTest() {
    window(1, 1, 80, 25);
    textattr(0x07);
    clrscr();
  }
  pc::TestMachine machine;
};

TEST_F(ConioTest, WindowPutsTheCursorAtItsCornerAndTheScreenCursorFollows) {
  window(1, 5, 80, 23);
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 1);
  EXPECT_EQ(pc::screen().cursor_row, 4);
  EXPECT_EQ(pc::screen().cursor_col, 0);
  gotoxy(10, 3);
  EXPECT_EQ(pc::screen().cursor_row, 6);
  EXPECT_EQ(pc::screen().cursor_col, 9);
  gotoxy(81, 1);  // outside: ignored
  gotoxy(1, 20);
  EXPECT_EQ(wherex(), 10);
  EXPECT_EQ(wherey(), 3);
  window(0, 1, 80, 25);  // does not fit: ignored
  window(10, 5, 5, 8);
  TextInfo ti{};
  gettextinfo(&ti);
  EXPECT_EQ(ti.wintop, 5);
  EXPECT_EQ(ti.winbottom, 23);
}

TEST_F(ConioTest, OutputInTheCurrentAttributeNewlineKeepsTheColumnReturnGoesBack) {
  window(1, 5, 80, 23);
  textattr(0x1E);
  cputs("abc\ndef\r\nxy");
  EXPECT_EQ(conio_picture(1, 5, 7, 7, kLook),
            "abc    |yyy....\n"
            "   def |...yyy.\n"
            "xy     |yy.....\n");
  EXPECT_EQ(wherex(), 3);
  EXPECT_EQ(wherey(), 3);
  EXPECT_EQ(cprintf("User Retry Password%01d:%s\r\n", 2, "1234"), 27);
  EXPECT_EQ(text(6, 2, 26), "User Retry Password2:1234");
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 4);
}

TEST_F(ConioTest, WrapsAtTheRightEdgeAndScrollsInsideTheWindow) {
  window(11, 3, 20, 5);  // 10 columns, 3 rows
  textattr(0x1C);
  cputs("0123456789ABCDE");
  EXPECT_EQ(text(2, 10, 19), "0123456789");
  EXPECT_EQ(text(3, 10, 14), "ABCDE");
  EXPECT_EQ(wherex(), 6);
  EXPECT_EQ(wherey(), 2);
  cputs("\r\nrow3\r\nrow4");
  // the window and a cell around it: the new row is blank in the current
  // attribute, outside the window nothing is touched
  EXPECT_EQ(conio_picture(10, 2, 21, 6, kLook),
            "            |............\n"
            " ABCDE      |.rrrrr......\n"
            " row3       |.rrrr.......\n"
            " row4       |.rrrrrrrrrr.\n"
            "            |............\n");
  EXPECT_EQ(wherey(), 3);
}

TEST_F(ConioTest, WritingTheLastColumnOfTheLastRowScrolls) {
  window(1, 5, 80, 23);
  gotoxy(1, 19);
  cputs(std::string(80, '*').c_str());
  EXPECT_EQ(text(21, 0, 79), std::string(80, '*'));
  EXPECT_EQ(text(22, 0, 79), std::string(80, ' '));
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 19);
}

TEST_F(ConioTest, ClrscrAndClreolStayInsideTheWindow) {
  textattr(0x1E);
  cputs(std::string(80 * 4, '*').c_str());
  window(1, 2, 80, 3);
  textattr(0x07);
  clrscr();
  EXPECT_EQ(text(0, 0, 79), std::string(80, '*'));
  EXPECT_EQ(text(1, 0, 79), std::string(80, ' '));
  EXPECT_EQ(text(3, 0, 79), std::string(80, '*'));
  window(1, 1, 80, 25);
  gotoxy(41, 1);
  clreol();
  EXPECT_EQ(
      conio_picture(1, 1, 80, 2, kLook),
      "****************************************                                        |yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy........................................\n"
      "                                                                                |................................................................................\n");
}

// Everything the console writes is text (pc::CellKind), so the Chinese
// build's display may join its bytes into characters; scrolling moves the
// kinds with the cells.
TEST_F(ConioTest, EverythingWrittenIsTextAndScrollingMovesTheKinds) {
  auto kinds = [](int row, int col1, int col2) {
    std::string s;
    for (int c = col1; c <= col2; ++c) s += pc::screen().kind[row][c] == pc::CellKind::kText ? 't' : 'd';
    return s;
  };
  for (auto &row : pc::screen().kind)
    for (pc::CellKind &k : row) k = pc::CellKind::kDrawing;
  window(11, 3, 20, 4);  // 10 columns, 2 rows
  cputs("\xB2\xE2\r\n\xC8\xC8");
  EXPECT_EQ(kinds(2, 9, 20), "dttddddddddd");
  EXPECT_EQ(kinds(3, 9, 20), "dttddddddddd");
  cputs("\r\n");
  EXPECT_EQ(text(2, 10, 11), "\xC8\xC8");
  EXPECT_EQ(kinds(2, 9, 20), "dttddddddddd") << "moved up with the text";
  EXPECT_EQ(kinds(3, 9, 20), "dttttttttttd") << "the new blank row";
  gotoxy(3, 1);
  clreol();
  EXPECT_EQ(kinds(2, 9, 20), "dttttttttttd");
  for (auto &row : pc::screen().kind)
    for (pc::CellKind &k : row) k = pc::CellKind::kDrawing;
  putch('x');
  clrscr();
  EXPECT_EQ(kinds(2, 9, 20), "dttttttttttd");
  EXPECT_EQ(kinds(3, 9, 20), "dttttttttttd");
  EXPECT_EQ(kinds(4, 9, 20), "dddddddddddd") << "outside the window";
}

TEST_F(ConioTest, BellAndBackspace) {
  const uint64_t bells = machine.bells();
  cputs("ab\x07\x08z");
  EXPECT_EQ(machine.bells(), bells + 1);
  EXPECT_EQ(text(0, 0, 2), "az ");
  putch(0x08);
  putch(0x08);
  putch(0x08);  // stays at the first column
  EXPECT_EQ(wherex(), 1);
}

TEST_F(ConioTest, GetTextInfoReportsTheState) {
  window(1, 5, 80, 23);
  textattr(0x1C);
  gotoxy(7, 2);
  TextInfo ti{};
  gettextinfo(&ti);
  EXPECT_EQ(ti.winleft, 1);
  EXPECT_EQ(ti.wintop, 5);
  EXPECT_EQ(ti.winright, 80);
  EXPECT_EQ(ti.winbottom, 23);
  EXPECT_EQ(ti.attribute, 0x1C);
  EXPECT_EQ(ti.normattr, 0x07);
  EXPECT_EQ(ti.currmode, 3);
  EXPECT_EQ(ti.screenheight, 25);
  EXPECT_EQ(ti.screenwidth, 80);
  EXPECT_EQ(ti.curx, 7);
  EXPECT_EQ(ti.cury, 2);
  // Saving and restoring around a write elsewhere, as a status line writer does.
  window(1, 1, 80, 25);
  textattr(0x1E);
  gotoxy(1, 24);
  cputs("Welcome");
  window(ti.winleft, ti.wintop, ti.winright, ti.winbottom);
  textattr(ti.attribute);
  gotoxy(ti.curx, ti.cury);
  EXPECT_EQ(pc::screen().cursor_row, 5);
  EXPECT_EQ(pc::screen().cursor_col, 6);
  EXPECT_EQ(text(23, 0, 6), "Welcome");
}

}  // namespace
