// Windows: borders, titles, shadows, text, clearing, row deletion, cell
// attributes, the cursor, boxes, and the composition of the stack.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "screen_text.h"
#include "tests/support/screen_picture.h"
#include "tests/support/test_machine.h"

using kittest::attr;
using kittest::ch;
using kittest::text;
using testsupport::Legend;
using testsupport::picture;

namespace {

// Opens windows on a simulated PC screen, changes them through WinObj and compares the resulting
// cells with what the stack of windows should show. Expected screens are mostly written as
// pictures: characters to the left of the bar, one legend letter per attribute to the right.
// Window calls such as write() take interior coordinates with the row first, while picture(),
// text(), attr() and ch() take screen coordinates, so many expected numbers come from adding the
// window's corner and its border. The order of open() and to_front() calls decides which window
// covers which. The fixture closes the windows left open after a test.
class WindowTest : public ::testing::Test {
 protected:
  pc::TestMachine machine;
  // A destructor's body runs before the members are destroyed, so the windows are closed while the
  // machine still exists.
  ~WindowTest() override { Win_close_all(); }
};

// The expected frame for one border type, as character codes of the PC's code page: four corners,
// then the horizontal and the vertical line.
struct BorderCase {
  int type;
  uint8_t tl, tr, bl, br, h, v;
};

TEST_F(WindowTest, EachBorderTypeDrawsItsGlyphs) {
  // Types 7 and -1 lie outside 1 to 6 and are expected to draw the same single-line frame as type
  // 3. Type 1 is a frame of blanks, which still takes up its row or column on each side.
  const BorderCase cases[] = {
      {1, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
      {3, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3}, {4, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
      {5, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB}, {6, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
      {7, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3}, {-1, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
  };
  const Legend legend = {{0x17, '.'}, {0x1F, 'B'}, {0x07, 'w'}};
  for (const BorderCase &c : cases) {
    SCOPED_TRACE(c.type);
    // Declared inside the loop, so each window goes out of scope before the next type is tried.
    // There is no close() call: the blank check after the loop relies on the end of that scope
    // taking the window off the screen.
    WinObj w;
    ASSERT_EQ(w.open(2, 10, 6, 20, c.type, 0x17, 0x1F), 1);
    // the border in its attribute around a blank interior in its own
    auto glyph = [](uint8_t code, int n = 1) {
      // One glyph can take several bytes in UTF-8, so a run is built by appending whole strings;
      // the std::string(n, char) form would not do.
      std::string one = code == ' ' ? " " : testsupport::picture_glyph(code), out;
      for (int i = 0; i < n; ++i) out += one;
      return out;
    };
    // Eleven columns less the two border cells leave nine blanks, which show the interior
    // attribute (.) between border cells in theirs (B).
    const std::string middle = glyph(c.v) + std::string(9, ' ') + glyph(c.v) + "|B.........B\n";
    EXPECT_EQ(picture(2, 10, 5, 11, legend), glyph(c.tl) + glyph(c.h, 9) + glyph(c.tr) + "|BBBBBBBBBBB\n" + middle +
                                                 middle + middle + glyph(c.bl) + glyph(c.h, 9) + glyph(c.br) +
                                                 "|BBBBBBBBBBB\n");
    // Both corners given to open() belong to the window: rows 2 to 6 make five, less two for the
    // border gives 3; columns 10 to 20 make eleven, less two gives 9.
    EXPECT_EQ(w.rows(), 3);
    EXPECT_EQ(w.cols(), 9);
  }
  // closed, the cells are blank in light grey
  std::string blank;
  for (int r = 0; r < 5; ++r) blank += "           |wwwwwwwwwww\n";
  EXPECT_EQ(picture(2, 10, 5, 11, legend), blank);
}

TEST_F(WindowTest, NoBorderMakesTheWholeWindowInterior) {
  WinObj w;
  ASSERT_EQ(w.open(0, 0, 24, 79, 0, 0x17, 0x17), 1);
  // Type 0 takes no cells for a frame, so rows 0 to 24 give 25 and columns 0 to 79 give 80, and
  // interior (0, 0) is the window's own corner.
  EXPECT_EQ(w.rows(), 25);
  EXPECT_EQ(w.cols(), 80);
  w.write(0, 0, "AB");
  EXPECT_EQ(picture(0, 0, 1, 3, {{0x17, '.'}}), "AB |...\n");
}

TEST_F(WindowTest, RejectsRectanglesOffTheScreen) {
  WinObj w;
  // The three calls break one rule each: bottom row 25 is past row 24, bottom row 2 is above top
  // row 3, and right column 80 is past column 79.
  EXPECT_EQ(w.open(0, 0, 25, 79, 2, 0x17, 0x1F), 0);
  EXPECT_EQ(w.open(3, 10, 2, 20, 2, 0x17, 0x1F), 0);
  EXPECT_EQ(w.open(0, 70, 4, 80, 2, 0x17, 0x1F), 0);
  EXPECT_FALSE(w.is_open());
  w.write(0, 0, "x");  // does nothing
  w.clear();
  // On a window that is not open, read() returns at once with the code of the Esc key, although no
  // key was queued.
  EXPECT_EQ(w.read(), 0x011B);
  EXPECT_EQ(text(0, 0, 79), std::string(80, ' '));
}

TEST_F(WindowTest, TitleIsCentredOnTheTopBorderInTheBorderAttribute) {
  WinObj w;
  // Title and shadow are set before open(), so they are already there when the window is first
  // drawn.
  w.set_title(" About ");
  w.set_shadow(true);
  ASSERT_EQ(w.open(6, 20, 16, 60, 2, 0x13, 0x1F), 1);
  // Interior 39 columns from 21: 39 / 2 - 7 / 2 = 16, so from column 37.
  const Legend legend = {{0x1F, 'B'}};
  EXPECT_EQ(picture(6, 20, 1, 41, legend),
            "╔════════════════ About ════════════════╗|BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\n");
  // A title set on an open window shows without reopening it. This one has 13 characters: 39 / 2 -
  // 13 / 2 = 13, so it starts at column 34.
  w.set_title(" Other title ");
  EXPECT_EQ(picture(6, 20, 1, 41, legend),
            "╔═════════════ Other title ═════════════╗|BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\n");
}

TEST_F(WindowTest, ShadowDarkensTheCellsBelowAndRightKeepingTheirCharacters) {
  WinObj back;
  ASSERT_EQ(back.open(0, 0, 24, 79, 0, 0x17, 0x17), 1);
  // The desktop gets a visible pattern, so that the picture can tell a darkened cell, which keeps
  // its character, from a cell that was blanked.
  back.set_fill(0xB2);
  back.clear();
  WinObj w;
  w.set_shadow(true);
  ASSERT_EQ(w.open(5, 10, 8, 20, 2, 0x1E, 0x1F), 1);
  // The shadow: the two columns right of the window from its second row
  // down, and the row below from two columns right of its left edge; the
  // desktop's characters stay, darkened.
  const Legend legend = {{0x17, '.'}, {0x1F, 'B'}, {0x1E, 'y'}, {0x08, 's'}};
  // The picture starts one row above and one column left of the window. The shadow takes columns
  // 21 and 22 in rows 6 to 8, then columns 12 to 22 in row 9.
  EXPECT_EQ(picture(4, 9, 6, 15, legend),
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...............\n"
            "▓╔═════════╗▓▓▓|.BBBBBBBBBBB...\n"
            "▓║         ║▓▓▓|.ByyyyyyyyyBss.\n"
            "▓║         ║▓▓▓|.ByyyyyyyyyBss.\n"
            "▓╚═════════╝▓▓▓|.BBBBBBBBBBBss.\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...sssssssssss.\n");
  // The desktop's cells must come back with attribute 0x17, so the darkening may only exist on the
  // composed screen and not in the desktop's own cells.
  w.close();
  std::string desktop;
  for (int r = 0; r < 6; ++r) desktop += "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...............\n";
  EXPECT_EQ(picture(4, 9, 6, 15, legend), desktop);
}

TEST_F(WindowTest, WriteCentreClipAndCursor) {
  WinObj w;
  ASSERT_EQ(w.open(2, 10, 4, 21, 3, 0x17, 0x1F), 1);  // 10 inner columns
  w.set_attr(0x3E);
  // From column 6 only columns 6 to 9 are left, so ABCD is shown; EFG is cut off and neither wraps
  // nor touches the border.
  w.write(0, 6, "ABCDEFG");
  EXPECT_EQ(picture(2, 10, 3, 12, {{0x17, '.'}, {0x1F, 'B'}, {0x3E, 'n'}}),
            "┌──────────┐|BBBBBBBBBBBB\n"
            "│      ABCD│|B......nnnnB\n"
            "└──────────┘|BBBBBBBBBBBB\n");
  EXPECT_EQ(w.where_row(), 0);
  // After a clipped write the cursor rests at 10, one past the last interior column, and not at 13
  // where the whole string would have ended.
  EXPECT_EQ(w.where_col(), 10);
  w.center(0, "xy");  // 10 / 2 - 2 / 2 = 4
  EXPECT_EQ(text(3, 15, 16), "xy");
  WinObj desk;
  ASSERT_EQ(desk.open(0, 0, 24, 79, 0, 0x17, 0x17), 1);
  // Odd lengths round down: 31 characters in 80 columns give 80 / 2 - 31 / 2 = 25, so the text
  // fills columns 25 to 55.
  desk.center(0, "QLX Test Program (Version 1.20)");
  EXPECT_EQ(text(0, 25, 55), "QLX Test Program (Version 1.20)");
  EXPECT_EQ(ch(0, 24), ' ');
}

TEST_F(WindowTest, ClearUsesTheFillCharacterAndClrEolBlanksFromTheCursor) {
  WinObj w;
  ASSERT_EQ(w.open(0, 0, 24, 79, 0, 0x17, 0x17), 1);
  w.set_fill(0xB2);
  w.clear();
  EXPECT_EQ(ch(12, 40), 0xB2);
  EXPECT_EQ(attr(24, 79), 0x17);
  w.set_fill(' ');
  w.set_attr(0x3E);
  // gotoxy takes the row first: this is row 0, column 5. The five cells before the cursor and the
  // whole of row 1 must keep the fill character and the old attribute.
  w.gotoxy(0, 5);
  w.clr_eol();
  EXPECT_EQ(
      picture(0, 0, 2, 80, {{0x17, '.'}, {0x3E, 'n'}}),
      "▓▓▓▓▓                                                                           |.....nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
      "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|................................................................................\n");
}

TEST_F(WindowTest, DelLineMovesRowsUpAndBlanksTheBottomInTheCurrentAttribute) {
  WinObj w;
  ASSERT_EQ(w.open(2, 0, 7, 9, 2, 0x07, 0x07), 1);  // rows 3..6 inside
  const char *rows[] = {"row0", "row1", "row2", "row3"};
  for (int r = 0; r < 4; ++r) w.write(r, 0, rows[r]);
  // Changes only what is drawn from here on: the rows already written keep 0x07, and the row that
  // del_line() empties at the bottom takes 0x10.
  w.set_attr(0x10);
  // Removes interior row 1, so row2 moves from screen row 5 to 4 and row3 from 6 to 5. Only the
  // interior moves.
  w.del_line(1);
  // the border stays
  EXPECT_EQ(picture(2, 0, 6, 10, {{0x07, 'w'}, {0x10, 'b'}}),
            "╔════════╗|wwwwwwwwww\n"
            "║row0    ║|wwwwwwwwww\n"
            "║row2    ║|wwwwwwwwww\n"
            "║row3    ║|wwwwwwwwww\n"
            "║        ║|wbbbbbbbbw\n"
            "╚════════╝|wwwwwwwwww\n");
}

// A row deletion moves the window's rows on the screen as they are when the
// window is at the front, and recomposes them under a window in front of it;
// either way the screen is what the stack shows.
TEST_F(WindowTest, DelLineShowsTheStackWhetherTheWindowIsInFrontOrCovered) {
  // The same deletion is run with the window in front and with it partly covered, and the expected
  // results differ only where the cover lies.
  struct Case {
    const char *name;
    bool covered;
    const char *row4;  // screen row 4, columns 1-8, after the deletion
  };
  // clang-format off
  const Case cases[] = {
      {"front window",             false, "row2    "},
      {"covered by a later window", true,  "row2XXXX"},
  };
  // clang-format on
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    WinObj w, cover;
    ASSERT_EQ(w.open(2, 0, 7, 9, 2, 0x07, 0x07), 1);  // rows 3..6 inside
    const char *rows[] = {"row0", "row1", "row2", "row3"};
    for (int r = 0; r < 4; ++r) w.write(r, 0, rows[r]);
    if (k.covered) {
      // The cover is one borderless row over screen row 4, columns 5 to 8, the right half of the
      // interior row about to be deleted. After the deletion, row2 shows in columns 1 to 4 and the
      // cover still shows beside it.
      ASSERT_EQ(cover.open(4, 5, 4, 8, 0, 0x4F, 0x4F), 1);
      cover.write(0, 0, "XXXX");
    }
    w.set_attr(0x10);
    w.del_line(1);
    EXPECT_EQ(text(3, 1, 8), "row0    ");
    EXPECT_EQ(text(4, 1, 8), k.row4);
    EXPECT_EQ(text(5, 1, 8), "row3    ");
    EXPECT_EQ(text(6, 1, 8), std::string(8, ' '));
    // The text check alone cannot tell which attribute the blanks have; this one requires the
    // current attribute over the full interior width.
    EXPECT_TRUE(kittest::attrs(6, 1, 8, 0x10));
    EXPECT_EQ(attr(4, 5), k.covered ? 0x4F : 0x07);
    EXPECT_EQ(ch(7, 1), 0xCD);  // the border stays
    // In the first case the cover was not opened, so this also requires that closing such a window
    // leaves the screen as it was.
    cover.close();
    EXPECT_EQ(text(4, 1, 8), "row2    ") << "what the cover hid moved with the rest";
    w.close();
  }
}

TEST_F(WindowTest, CellAttributesReadAndWrite) {
  WinObj w;
  ASSERT_EQ(w.open(2, 8, 22, 69, 2, 0x13, 0x1F), 1);
  w.set_attr(0x1B);
  w.write(0, 2, "HotKey");
  EXPECT_EQ(w.get_cell_attr(0, 2), 0x1B);
  // With the border, interior (0, 0) is screen (3, 9), so column 3 is screen column 12. That cell
  // holds the o of HotKey, which must stay when its attribute changes.
  w.set_cell_attr(0, 3, 0x3C);
  EXPECT_EQ(w.get_cell_attr(0, 3), 0x3C);
  EXPECT_EQ(attr(3, 12), 0x3C);
  EXPECT_EQ(ch(3, 12), 'o');
  // Columns 8 to 69 less the border leave 60, numbered 0 to 59, so 60 is the first one outside.
  EXPECT_EQ(w.get_cell_attr(0, 60), 0);  // outside the interior
  w.set_cell_attr(-1, 0, 0x44);          // ignored
  // Interior (-1, 0) would fall on screen (2, 9), a cell of the top border; its unchanged
  // attribute shows that the write was dropped.
  EXPECT_EQ(attr(2, 9), 0x1F);
}

TEST_F(WindowTest, ShowCursorPlacesTheScreenCursorWithoutShowingIt) {
  WinObj w;
  ASSERT_EQ(w.open(2, 8, 22, 69, 2, 0x13, 0x1F), 1);
  Win_hidecur();
  // Interior (4, 7) is screen row 2 + 1 + 4 = 7 and column 8 + 1 + 7 = 16. Position and visibility
  // are separate: show_cursor() sets the first, Win_hidecur() and Win_showcur() the second.
  w.gotoxy(4, 7);
  w.show_cursor();
  EXPECT_EQ(pc::screen().cursor_row, 7);
  EXPECT_EQ(pc::screen().cursor_col, 16);
  EXPECT_FALSE(pc::screen().cursor_visible);
  Win_showcur();
  EXPECT_TRUE(pc::screen().cursor_visible);
}

TEST_F(WindowTest, BoxInsideTheWindow) {
  WinObj w;
  ASSERT_EQ(w.open(5, 20, 18, 57, 2, 0x13, 0x1F), 1);
  w.write(1, 5, "zz");
  // Corners are interior coordinates, both included: screen rows 6 to 9, columns 22 to 37. The box
  // is drawn in the window's text attribute, not its border attribute, and without filling it
  // leaves the zz inside alone.
  w.box(0, 1, 3, 16, 3, false);
  const Legend legend = {{0x13, 'c'}};
  EXPECT_EQ(picture(6, 22, 4, 16, legend),  // not filled
            "┌──────────────┐|cccccccccccccccc\n"
            "│   zz         │|cccccccccccccccc\n"
            "│              │|cccccccccccccccc\n"
            "└──────────────┘|cccccccccccccccc\n");
  // The same rectangle again with filling on: the new frame replaces the old one and the zz is
  // blanked.
  w.box(0, 1, 3, 16, 4, true);
  EXPECT_EQ(picture(6, 22, 4, 16, legend),  // filled
            "╒══════════════╕|cccccccccccccccc\n"
            "│              │|cccccccccccccccc\n"
            "│              │|cccccccccccccccc\n"
            "╘══════════════╛|cccccccccccccccc\n");
}

TEST_F(WindowTest, ClosingAWindowInTheMiddleShowsWhatLiesUnder) {
  WinObj a, b, c;
  ASSERT_EQ(a.open(0, 0, 24, 79, 0, 0x17, 0x17), 1);
  a.set_fill(0xB2);
  a.clear();
  b.set_shadow(true);
  ASSERT_EQ(b.open(5, 10, 10, 30, 2, 0x1E, 0x1F), 1);
  b.write(0, 0, "middle");
  c.set_shadow(true);
  ASSERT_EQ(c.open(8, 20, 14, 40, 3, 0x4F, 0x4F), 1);
  c.write(0, 0, "top");
  const Legend legend = {{0x17, '.'}, {0x1F, 'B'}, {0x1E, 'y'}, {0x4F, 'r'}, {0x08, 's'}};
  // Rows 5-15, columns 10-42: b at the back with its shadow, c over both.
  EXPECT_EQ(picture(5, 10, 11, 33, legend),
            "╔═══════════════════╗▓▓▓▓▓▓▓▓▓▓▓▓|BBBBBBBBBBBBBBBBBBBBB............\n"
            "║middle             ║▓▓▓▓▓▓▓▓▓▓▓▓|ByyyyyyyyyyyyyyyyyyyBss..........\n"
            "║                   ║▓▓▓▓▓▓▓▓▓▓▓▓|ByyyyyyyyyyyyyyyyyyyBss..........\n"
            "║         ┌───────────────────┐▓▓|Byyyyyyyyyrrrrrrrrrrrrrrrrrrrrr..\n"
            "║         │top                │▓▓|Byyyyyyyyyrrrrrrrrrrrrrrrrrrrrrss\n"
            "╚═════════│                   │▓▓|BBBBBBBBBBrrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓│                   │▓▓|..ssssssssrrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓│                   │▓▓|..........rrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓│                   │▓▓|..........rrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓└───────────────────┘▓▓|..........rrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|............sssssssssssssssssssss\n");
  // Closing a window that is not in front has to uncover the desktop without disturbing c, which
  // lies partly over b and over b's shadow.
  b.close();
  // b's cells and its shadow show the desktop again; c and its shadow stay.
  EXPECT_EQ(picture(5, 10, 11, 33, legend),
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|.................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|.................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|.................................\n"
            "▓▓▓▓▓▓▓▓▓▓┌───────────────────┐▓▓|..........rrrrrrrrrrrrrrrrrrrrr..\n"
            "▓▓▓▓▓▓▓▓▓▓│top                │▓▓|..........rrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓│                   │▓▓|..........rrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓│                   │▓▓|..........rrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓│                   │▓▓|..........rrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓│                   │▓▓|..........rrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓└───────────────────┘▓▓|..........rrrrrrrrrrrrrrrrrrrrrss\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|............sssssssssssssssssssss\n");
  c.close();
  // This cell lay in c's bottom shadow (row 15, columns 22 to 42), and the next one held the t of
  // top; both must show the desktop again.
  EXPECT_EQ(attr(15, 30), 0x17);
  EXPECT_EQ(ch(9, 21), 0xB2);
}

TEST_F(WindowTest, BringToFrontShowsTheWindowOverTheOthers) {
  WinObj bar, set;
  // Stack order follows the open() calls, not the declarations: bar is declared first but opened
  // second, so it starts out covering set.
  ASSERT_EQ(set.open(1, 37, 1, 79, 0, 0x1E, 0x1E), 1);
  set.write(0, 0, " Port:COM1");
  ASSERT_EQ(bar.open(1, 0, 1, 79, 0, 0xF1, 0xF1), 1);
  const Legend legend = {{0xF1, 'm'}, {0x1E, 'y'}};
  EXPECT_EQ(picture(1, 36, 1, 12, legend), "            |mmmmmmmmmmmm\n");
  set.to_front();
  EXPECT_EQ(picture(1, 36, 1, 12, legend), "  Port:COM1 |myyyyyyyyyyy\n");
  bar.to_front();
  EXPECT_EQ(picture(1, 36, 1, 12, legend), "            |mmmmmmmmmmmm\n");
  // Writing into a covered window changes nothing visible until it comes up.
  set.write(0, 0, " Port:COM2");
  // Column 46 is where the last character of set's text would show (37 + 9); bar's blank is there
  // instead. The new text is kept and appears once set comes to the front.
  EXPECT_EQ(ch(1, 46), ' ');
  set.to_front();
  EXPECT_EQ(text(1, 37, 46), " Port:COM2");
}

TEST_F(WindowTest, ShadowOfAWindowBroughtForwardFallsOnTheWindowBelow) {
  WinObj low, high;
  low.set_shadow(true);
  ASSERT_EQ(low.open(2, 2, 6, 20, 2, 0x17, 0x1F), 1);
  high.set_shadow(true);
  ASSERT_EQ(high.open(4, 10, 10, 40, 3, 0x4F, 0x4F), 1);
  high.write(0, 10, "abc");  // screen (5, 21..23)
  const Legend legend = {{0x17, '.'}, {0x1F, 'B'}, {0x4F, 'r'}, {0x08, 's'}, {0x07, 'w'}};
  // Kept in a variable because the same picture must come back at the end, after low has been in
  // front for a while.
  const std::string high_in_front =
      "╔═════════════════╗                      |BBBBBBBBBBBBBBBBBBBwwwwwwwwwwwwwwwwwwwwww\n"
      "║                 ║                      |B.................Bsswwwwwwwwwwwwwwwwwwww\n"
      "║       ┌─────────────────────────────┐  |B.......rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrww\n"
      "║       │          abc                │  |B.......rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrss\n"
      "╚═══════│                             │  |BBBBBBBBrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrss\n"
      "        │                             │  |wwssssssrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrss\n"
      "        │                             │  |wwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrss\n"
      "        │                             │  |wwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrss\n"
      "        └─────────────────────────────┘  |wwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrss\n"
      "                                         |wwwwwwwwwwsssssssssssssssssssssssssssssss\n"
      "                                         |wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n";
  EXPECT_EQ(picture(2, 2, 11, 41, legend), high_in_front);
  // Of abc in columns 21 to 23, low's shadow reaches only the a and the b; the c keeps high's
  // attribute.
  low.to_front();
  // low's right shadow (columns 21, 22 from row 3) now lies on high's text
  // and its bottom shadow row on high's interior; high's own shadow is
  // still there.
  EXPECT_EQ(picture(2, 2, 11, 41, legend),
            "╔═════════════════╗                      |BBBBBBBBBBBBBBBBBBBwwwwwwwwwwwwwwwwwwwwww\n"
            "║                 ║                      |B.................Bsswwwwwwwwwwwwwwwwwwww\n"
            "║                 ║───────────────────┐  |B.................Bssrrrrrrrrrrrrrrrrrrww\n"
            "║                 ║abc                │  |B.................Bssrrrrrrrrrrrrrrrrrrss\n"
            "╚═════════════════╝                   │  |BBBBBBBBBBBBBBBBBBBssrrrrrrrrrrrrrrrrrrss\n"
            "        │                             │  |wwsssssssssssssssssssrrrrrrrrrrrrrrrrrrss\n"
            "        │                             │  |wwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrss\n"
            "        │                             │  |wwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrss\n"
            "        └─────────────────────────────┘  |wwwwwwwwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrss\n"
            "                                         |wwwwwwwwwwsssssssssssssssssssssssssssssss\n"
            "                                         |wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n");
  // An exact match with the first picture means that low's shadow left no darkened cells behind in
  // high.
  high.to_front();
  EXPECT_EQ(picture(2, 2, 11, 41, legend), high_in_front);
}

TEST_F(WindowTest, CloseAllLeavesBlanksInLightGrey) {
  WinObj a, b;
  ASSERT_EQ(a.open(0, 0, 24, 79, 0, 0x17, 0x17), 1);
  a.set_fill(0xB2);
  a.clear();
  b.set_shadow(true);
  ASSERT_EQ(b.open(3, 3, 9, 9, 2, 0x40, 0x4F), 1);
  // Closes both windows while their objects still exist, so is_open() can be asked afterwards.
  Win_close_all();
  EXPECT_FALSE(a.is_open());
  EXPECT_FALSE(b.is_open());
  for (int r = 0; r < pc::kRows; ++r) {
    EXPECT_EQ(text(r, 0, 79), std::string(80, ' ')) << r;
    // Blanks read the same in any attribute, so the text check alone would miss cells left in a
    // window's colours or in the shadow's.
    EXPECT_TRUE(kittest::attrs(r, 0, 79, 0x07)) << r;
  }
}

TEST_F(WindowTest, ReopeningMovesTheWindowToTheTopWithAFreshInterior) {
  WinObj a, b;
  ASSERT_EQ(a.open(2, 2, 6, 20, 2, 0x17, 0x1F), 1);
  a.write(0, 0, "first");
  ASSERT_EQ(b.open(2, 2, 6, 20, 3, 0x4F, 0x4F), 1);
  // a is opened again while still open and lying under b. It must come out on top, lose the word
  // first and take the new interior attribute 0x13; had it stayed below, b's single-line frame
  // would show here.
  ASSERT_EQ(a.open(2, 2, 6, 20, 2, 0x13, 0x1F), 1);
  EXPECT_EQ(picture(2, 2, 5, 19, {{0x1F, 'B'}, {0x13, 'c'}}),
            "╔═════════════════╗|BBBBBBBBBBBBBBBBBBB\n"
            "║                 ║|BcccccccccccccccccB\n"
            "║                 ║|BcccccccccccccccccB\n"
            "║                 ║|BcccccccccccccccccB\n"
            "╚═════════════════╝|BBBBBBBBBBBBBBBBBBB\n");
}

}  // namespace
