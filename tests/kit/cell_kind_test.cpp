// The kind of every cell the kit composes (pc::CellKind): text where a
// program wrote text, drawing for borders, boxes, fills and blanks, and a
// shadow that keeps the kind of what it darkens.  The Chinese build's display
// joins only text cells into characters, so a wrong kind shows as a stray
// Chinese character over a border or a shadow.
#include <gtest/gtest.h>

#include <string>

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

using pc::CellKind;

CellKind kind(int row, int col) { return pc::screen().kind[row][col]; }

// The kinds of a stretch of a row, one letter a cell: t text, d drawing,
// u unknown.
std::string kinds(int row, int col1, int col2) {
  std::string s;
  for (int c = col1; c <= col2; ++c) {
    switch (kind(row, c)) {
      case CellKind::kText: s += 't'; break;
      case CellKind::kDrawing: s += 'd'; break;
      default: s += 'u'; break;
    }
  }
  return s;
}

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

class CellKindTest : public ::testing::Test {
 protected:
  CellKindTest() {
    desk.open(0, 0, 24, 79, 0, 0x17, 0x17);
    desk.set_fill(0xB2);
    desk.clear();
  }
  ~CellKindTest() override { Win_close_all(); }

  pc::TestMachine machine;
  WinObj desk;
};

TEST_F(CellKindTest, FillsBordersAndBlanksAreDrawingsTextAndTitlesAreText) {
  EXPECT_EQ(kinds(5, 0, 79), repeat('d', 80)) << "the shaded desktop";
  desk.write(24, 2, "\xB2\xE2\xCA\xD4");
  EXPECT_EQ(kinds(24, 0, 7), "ddttttdd");

  WinObj w;
  w.set_title(" \xC9\xE8\xD6\xC3 ");  // six bytes on the top border
  ASSERT_EQ(w.open(4, 20, 9, 39, 2, 0x1E, 0x1F), 1);
  // Top border: corner, line, the title centred (start 18 / 2 - 6 / 2 = 6), line, corner.
  EXPECT_EQ(ch(4, 27), ' ');
  EXPECT_EQ(ch(4, 28), 0xC9);
  EXPECT_EQ(kinds(4, 20, 39), "d" + repeat('d', 6) + repeat('t', 6) + repeat('d', 6) + "d");
  EXPECT_EQ(kinds(6, 20, 39), "d" + repeat('d', 18) + "d") << "side borders and the blank interior";
  EXPECT_EQ(kinds(9, 20, 39), repeat('d', 20));

  w.write(1, 2, "\xCD\xA8\xD1\xB6");
  w.center(3, "ab");
  EXPECT_EQ(kinds(6, 21, 26), "ddtttt");
  EXPECT_EQ(kinds(8, 28, 31), "dttd");
  // Text ends where it ends: the cells after it stay what they were.
  EXPECT_EQ(kind(6, 27), CellKind::kDrawing);

  // clear() fills: its cells are drawings again, even where text stood.
  w.set_fill(0xB1);
  w.clear();
  EXPECT_EQ(kinds(6, 21, 38), repeat('d', 18));
  // clr_eol() writes blanks as text would; blanks never join a character.
  w.gotoxy(0, 16);
  w.clr_eol();
  EXPECT_EQ(kinds(5, 36, 39), "dttd");
}

TEST_F(CellKindTest, AShadowKeepsTheKindAndCharacterOfWhatItDarkens) {
  // Text on the desktop where the shadow will fall, right of the window and
  // below it.
  desk.write(6, 41, "\xC8\xC8");
  desk.write(10, 30, "\xB2\xE2");
  WinObj w;
  w.set_shadow(true);
  ASSERT_EQ(w.open(4, 20, 9, 39, 3, 0x70, 0x70), 1);
  // The shadow darkens columns 40 and 41 from row 5 and row 10 from column
  // 22, keeping the characters under it (0xE2 shows as '?').
  const Legend legend = {{0x17, '.'}, {0x70, 'm'}, {0x08, 's'}};
  EXPECT_EQ(picture(4, 19, 7, 25, legend),
            "▓┌──────────────────┐▓▓▓▓|.mmmmmmmmmmmmmmmmmmmm....\n"
            "▓│                  │▓▓▓▓|.mmmmmmmmmmmmmmmmmmmmss..\n"
            "▓│                  │▓╚╚▓|.mmmmmmmmmmmmmmmmmmmmss..\n"
            "▓│                  │▓▓▓▓|.mmmmmmmmmmmmmmmmmmmmss..\n"
            "▓│                  │▓▓▓▓|.mmmmmmmmmmmmmmmmmmmmss..\n"
            "▓└──────────────────┘▓▓▓▓|.mmmmmmmmmmmmmmmmmmmmss..\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓?▓▓▓▓▓▓▓▓▓▓▓▓|...ssssssssssssssssssss..\n");
  // Over the shaded desktop: two shade characters, drawings.
  EXPECT_EQ(kinds(5, 40, 41), "dd");
  // Over text: the text's bytes and kind (the shadow is only a colour).
  EXPECT_EQ(kinds(6, 40, 42), "dtt");
  EXPECT_EQ(kinds(10, 22, 41), repeat('d', 8) + "tt" + repeat('d', 10));

  // A shadow over another window's border: the border stays a drawing.
  WinObj top;
  top.set_shadow(true);
  ASSERT_EQ(top.open(2, 10, 7, 38, 3, 0x70, 0x70), 1);
  // w's left border (8, 20) under top's shadow; w's right border beside
  // w's shadow, both under top's shadow: 0xB3 0xB2 in one attribute at (8,
  // 39), which a display judging by looks takes for a character.
  EXPECT_EQ(picture(1, 9, 10, 35, legend),
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
            "▓┌───────────────────────────┐▓▓▓▓▓|.mmmmmmmmmmmmmmmmmmmmmmmmmmmmm.....\n"
            "▓│                           │▓▓▓▓▓|.mmmmmmmmmmmmmmmmmmmmmmmmmmmmmss...\n"
            "▓│                           │┐▓▓▓▓|.mmmmmmmmmmmmmmmmmmmmmmmmmmmmmss...\n"
            "▓│                           ││▓▓▓▓|.mmmmmmmmmmmmmmmmmmmmmmmmmmmmmsss..\n"
            "▓│                           ││▓╚╚▓|.mmmmmmmmmmmmmmmmmmmmmmmmmmmmmsss..\n"
            "▓└───────────────────────────┘│▓▓▓▓|.mmmmmmmmmmmmmmmmmmmmmmmmmmmmmsss..\n"
            "▓▓▓▓▓▓▓▓▓▓▓│                  │▓▓▓▓|...ssssssssssssssssssssssssssssss..\n"
            "▓▓▓▓▓▓▓▓▓▓▓└──────────────────┘▓▓▓▓|...........mmmmmmmmmmmmmmmmmmmmss..\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓?▓▓▓▓▓▓▓▓▓▓▓▓|.............ssssssssssssssssssss..\n");
  EXPECT_EQ(kinds(8, 19, 21), "ddd");
  EXPECT_EQ(kinds(8, 39, 40), "dd");

  // Closing the windows shows the desktop again, kinds and all.
  top.close();
  w.close();
  EXPECT_EQ(picture(1, 9, 10, 35, legend),
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓╚╚▓|...................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓?▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n");
  EXPECT_EQ(kinds(6, 40, 42), "dtt");
  EXPECT_EQ(kinds(8, 19, 21), "ddd");
}

TEST_F(CellKindTest, BoxLinesAreDrawingsAndALabelWrittenOverThemIsText) {
  WinObj w;
  ASSERT_EQ(w.open(4, 20, 15, 57, 2, 0x1F, 0x1F), 1);
  // As the settings dialog draws its groups: a box, then its label over the
  // top line.
  w.box(0, 18, 3, 34, 3, true);
  w.write(0, 20, " \xCA\xFD\xBE\xDD ");
  EXPECT_EQ(ch(5, 39), 0xDA);
  EXPECT_EQ(ch(5, 40), 0xC4);
  EXPECT_EQ(kinds(5, 39, 55), "dd" + repeat('t', 6) + repeat('d', 9));
  EXPECT_EQ(kinds(6, 39, 55), "d" + repeat('d', 15) + "d") << "sides and the filled inside";
  EXPECT_EQ(kinds(8, 39, 55), repeat('d', 17));
  // Row deletion moves text with its kind; the new bottom row is cleared.
  w.write(9, 0, "\xB2\xE2");
  w.del_line(8);
  EXPECT_EQ(kinds(13, 21, 23), "ttd");
  EXPECT_EQ(kinds(14, 21, 23), "ddd");
  // A cell's new attribute leaves its kind alone.
  w.set_cell_attr(8, 0, 0x4F);
  EXPECT_EQ(attr(13, 21), 0x4F);
  EXPECT_EQ(kind(13, 21), CellKind::kText);
}

TEST_F(CellKindTest, FieldsAndButtonsAreText) {
  WinObj w;
  ASSERT_EQ(w.open(4, 10, 12, 60, 2, 0x1F, 0x1F), 1);
  char buffer[9] = "\xCE\xC4";
  static const char *const labels[] = {"\xB2\xE2", "ab"};
  int value = 0;
  w.get_string(0, 1, buffer, 8, "");
  w.get_radio(2, 1, labels, &value, 2);
  w.get_button(5, 1, "  \xC8\xB7  ", nullptr, 0);
  EXPECT_EQ(kinds(5, 11, 20), "d" + repeat('t', 8) + "d") << "the string field, padding included";
  EXPECT_EQ(kinds(7, 11, 18), "d" + repeat('t', 6) + "d") << "(*) and its label";
  EXPECT_EQ(kinds(8, 11, 18), "d" + repeat('t', 6) + "d");
  EXPECT_EQ(kinds(10, 11, 18), "d" + repeat('t', 6) + "d");
  machine.push_key(pc::key::kEsc);
  EXPECT_EQ(w.read(), 0x011B);
  EXPECT_EQ(kinds(5, 11, 20), "d" + repeat('t', 8) + "d") << "redrawn by the read";
}

TEST_F(CellKindTest, MenuLabelsAreTextAndPullDownBordersDrawings) {
  WinMenu option;
  option.set_hidden(true);
  option.open(2, 14, 5, 32, 3, 0x70, 0x70);
  option.window().set_shadow(true);
  option.set_hotattr(0x74);
  // clang-format off
  option.item(0, 0, " \xB6\xA8\xD2\xE5\xC8\xC8\xBC\xFC" "0    ", '0', 50);
  // clang-format on
  option.item(1, 0, " \xC9\xE8\xD6\xC3 ", 'S', 21);
  WinMenu bar;
  bar.open(1, 0, 1, 79, 0, 0xF1, 0xF1);
  bar.submenu(0, 15, " \xD1\xA1\xCF\xEE ", 'O', &option);
  EXPECT_EQ(kinds(1, 14, 22), "d" + repeat('t', 6) + "dd") << "bar title; the bar's blanks";

  static std::string row2, row3, row6;
  static int bar_attr;
  Win_setonkey(0x1E00, [] {
    row2 = kinds(2, 14, 34);
    row3 = kinds(3, 14, 34);
    row6 = kinds(6, 14, 34);
    bar_attr = attr(3, 15);
  });
  machine.push_key(0x5000);  // Down: pull Option down
  machine.push_key(0x1E00);
  machine.push_key(pc::key::kEsc);
  machine.push_key(pc::key::kEsc);
  EXPECT_EQ(bar.read(-1), -27);
  Win_setonkey(0, nullptr);
  EXPECT_EQ(row2, repeat('d', 21)) << "top border, then the shadow's column over the desktop";
  EXPECT_EQ(row3, "d" + repeat('t', 14) + "ddd" + "d" + "dd") << "border, label, blanks, border, shadow";
  EXPECT_EQ(row6, repeat('d', 21)) << "the shadow row under the bottom border";
  EXPECT_EQ(bar_attr, 0x1F) << "the first item is highlighted";
}

TEST_F(CellKindTest, YesNoAndErrorBoxTextsAreText) {
  static std::string yes_no_row, yes_no_top, error_row, error_title;
  Win_setonkey(0x1E00, [] {
    yes_no_row = kinds(9, 10, 33);
    yes_no_top = kinds(8, 10, 33);
  });
  machine.push_key(0x1E00);
  machine.push_key(0x314E);
  EXPECT_EQ(Win_YesNo("\xD5\xE6\xB5\xC4", 0x47), 0);
  // " 真的 ? " (8 bytes) inside a border of type 3, then the shadow.
  EXPECT_EQ(yes_no_row, "d" + repeat('t', 8) + "d" + "dd" + repeat('d', 12));
  EXPECT_EQ(yes_no_top, repeat('d', 24));

  Win_setonkey(0x1E00, [] {
    error_row = kinds(11, 0, 79);
    error_title = kinds(10, 0, 79);
  });
  machine.push_key(0x1E00);
  machine.push_key(0x1E61);
  Win_Error("\xB4\xED\xCE\xF3\xB5\xC4\xCE\xC4\xBC\xFE\xC3\xFB\xB3\xC6!");
  Win_setonkey(0, nullptr);
  // The box: 17 columns of text inside, centred on the screen (col 30 to 48).
  const size_t first_text = error_row.find('t');
  ASSERT_NE(first_text, std::string::npos);
  EXPECT_EQ(error_row.substr(first_text - 1, 19), "d" + repeat('t', 17) + "d");
  EXPECT_EQ(error_row.find('t', first_text + 17), std::string::npos);
  EXPECT_NE(error_title.find("d" + repeat('t', 7) + "d"), std::string::npos) << "\" Error \" on the border";
}

}  // namespace
