// The menu bar and its pull-downs, laid out as qlxtest builds them.
#include <gtest/gtest.h>

#include <initializer_list>

#include "kit/kit.h"
#include "pc/key_codes.h"
#include "screen_text.h"
#include "tests/support/screen_picture.h"
#include "tests/support/test_machine.h"

using kittest::attr;
using kittest::text;
using testsupport::Legend;
using testsupport::picture;

namespace {

// The bar in white with its hot letters in red, the highlighted title or
// item in bright white on blue, a pull-down in black on grey with its hot
// letters in red, the desktop's shade in light grey on blue.
const Legend kLook = {{0x17, '.'}, {0xF1, 'w'}, {0xF4, 'H'}, {0x70, 'm'}, {0x74, 'h'}, {0x1F, 'B'}};

using pc::key::kEsc, pc::key::kEnter, pc::key::kUp;
constexpr uint16_t kAltX = pc::key::alt('X');
constexpr uint16_t kGreyRight = pc::key::grey(pc::key::kRight);
constexpr uint16_t kGreyLeft = pc::key::grey(pc::key::kLeft);
constexpr uint16_t kGreyDown = pc::key::grey(pc::key::kDown);

class MenuTest : public ::testing::Test {
 protected:
  MenuTest() {
    desk.open(0, 0, 24, 79, 0, 0x17, 0x17);
    desk.set_fill(0xB2);
    desk.clear();
    for (WinMenu *m : {&file, &option, &help}) {
      m->set_hidden(true);
      m->set_type(3);
      m->set_movable(false);
    }
    setup(file, 2, 8, 6, 26);
    file.item(0, 0, " Open File ", 'O', 11);
    file.item(1, 0, " Save File as... ", 'S', 12);
    file.item(2, 0, " Exit      ", 'X', 13);
    setup(option, 2, 15, 14, 34);
    option.item(0, 0, " Set SerialPort ", 'S', 21);
    static const char *const labels[] = {" Define HotKey0 ", " Define HotKey1 ", " Define HotKey2 ", " Define HotKey3 ",
                                         " Define HotKey4 ", " Define HotKey5 ", " Define HotKey6 ", " Define HotKey7 ",
                                         " Define HotKey8 ", " Define HotKey9 "};
    for (int i = 0; i < 10; ++i) option.item(1 + i, 0, labels[i], '0' + i, 50 + i);
    setup(help, 2, 24, 5, 38);
    help.item(0, 0, " Command... ", 'C', 31);
    help.item(1, 0, " About... ", 'A', 32);
    bar.open(1, 0, 1, 79, 0, 0xF1, 0xF1);
    bar.set_hotattr(0xF4);
    bar.set_barattr(0x1F);
    bar.item(0, 1, " Test ", 'T', 1);
    bar.submenu(0, 8, " File ", 'F', &file);
    bar.submenu(0, 15, " Option ", 'O', &option);
    bar.submenu(0, 24, " Help ", 'H', &help);
  }
  ~MenuTest() override { Win_close_all(); }

  static void setup(WinMenu &m, int r1, int c1, int r2, int c2) {
    m.open(r1, c1, r2, c2, 3, 0x70, 0x70);
    m.set_hotattr(0x74);
    m.set_barattr(0x1F);
  }

  void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) machine.push_key(c);
  }

  pc::TestMachine machine;
  WinObj desk;
  WinMenu file, option, help, bar;
};

// Rows 1-6, columns 0-34 with no menu pulled down: the bar's titles with
// their hot letters over the desktop.
const std::string kBarAtRest =
    "  Test   File   Option   Help      |wwHwwwwwwHwwwwwwHwwwwwwwwHwwwwwwwww\n"
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n"
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|...................................\n";

TEST_F(MenuTest, BarShowsLabelsWithHotLettersAndPullDownsStayHidden) {
  // T, F, O and H as hot letters; the File menu (rows 2-6 from column 8)
  // is not drawn
  EXPECT_EQ(picture(1, 0, 6, 35, kLook), kBarAtRest);
}

TEST_F(MenuTest, EscOnTheBarReturnsMinus27) {
  keys({kEsc});
  EXPECT_EQ(bar.read(1), -27);
}

TEST_F(MenuTest, EnterOnTestReturnsItsNumber) {
  keys({kEnter});
  EXPECT_EQ(bar.read(-1), 1);
}

// Each key on the bar alone and in a pulled-down menu, from a read that
// starts on Test (a title without a menu).
TEST_F(MenuTest, EachKeyOnTheBarAndInAPullDown) {
  using pc::key::kLeft, pc::key::kRight, pc::key::kDown;
  struct Case {
    const char *what;
    std::initializer_list<uint16_t> keys;
    int result;
  };
  // clang-format off
  const Case cases[] = {
      {"Esc ends the read",                          {kEsc},                          -27},
      {"Enter on a command chooses it",              {kEnter},                        1},
      {"Down on a command moves on like Right",      {kDown, kEnter, kEnter},         11},
      {"Up on a command moves back like Left",       {kUp, kEnter, kEnter},           31},
      {"Up on a title with a menu does nothing",     {kRight, kUp, kEnter, kEnter},   11},
      {"Down on a title with a menu pulls it down",  {kRight, kDown, kDown, kEnter},  12},
      {"Up in a menu wraps to its last item",        {kRight, kDown, kUp, kEnter},    13},
      {"Right in a menu opens the next title's",     {kRight, kDown, kRight, kEnter}, 21},
      {"Left in a menu onto a command opens none",   {kRight, kDown, kLeft, kEnter},  1},
      {"Esc in a menu closes it, again ends",        {kRight, kDown, kEsc, kEsc},     -27},
      {"a hot letter in a menu chooses its item",    {kRight, kDown, 'x'},            13},
      {"a hot letter on the bar, then in the menu",  {'o', '5'},                      55},
      {"a key of neither kind does nothing",         {'q', kRight, kDown, 'q', kEnter}, 11},
      {"grey arrows are the arrows",                 {kGreyRight, kGreyDown, kGreyDown, kEnter}, 12},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    keys(c.keys);
    EXPECT_EQ(bar.read(1), c.result);
    EXPECT_EQ(kittest::ch(3, 9), 0xB2) << "no menu left pulled down";
  }
}

TEST_F(MenuTest, LetterOOnTheBarOpensOptionAndInsideFileChoosesOpenFile) {
  keys({0x186F, kEnter});  // o, Enter on the first item
  EXPECT_EQ(bar.read(1), 21);
  keys({0x2146, 0x184F});  // F, O
  EXPECT_EQ(bar.read(1), 11);
  keys({0x2166, 0x186F});  // f, o
  EXPECT_EQ(bar.read(1), 11);
}

TEST_F(MenuTest, PulledDownMenuShowsItsItemsAndHidesAgainAfterTheChoice) {
  // Watch the screen from inside the read with the key hook.
  static pc::Screen seen;
  seen = pc::Screen{};
  Win_setonkey(0x1E00, [] {  // Alt-A: a look at the screen
    seen = pc::screen();
  });
  keys({0x2146, 0x1E00, kGreyDown, kEnter});
  EXPECT_EQ(bar.read(1), 12);
  Win_setonkey(0, nullptr);
  // File highlighted on the bar, the first item in its menu; S of " Save
  // File as... " and X of " Exit " as hot letters
  EXPECT_EQ(picture(seen, 1, 0, 6, 35, kLook),
            "  Test   File   Option   Help      |wwHwwwwwBBBBBBwwHwwwwwwwwHwwwwwwwww\n"
            "▓▓▓▓▓▓▓▓┌─────────────────┐▓▓▓▓▓▓▓▓|........mmmmmmmmmmmmmmmmmmm........\n"
            "▓▓▓▓▓▓▓▓│ Open File       │▓▓▓▓▓▓▓▓|........mBBBBBBBBBBBmmmmmmm........\n"
            "▓▓▓▓▓▓▓▓│ Save File as... │▓▓▓▓▓▓▓▓|........mmhmmmmmmmmmmmmmmmm........\n"
            "▓▓▓▓▓▓▓▓│ Exit            │▓▓▓▓▓▓▓▓|........mmmhmmmmmmmmmmmmmmm........\n"
            "▓▓▓▓▓▓▓▓└─────────────────┘▓▓▓▓▓▓▓▓|........mmmmmmmmmmmmmmmmmmm........\n");
  // hidden again, the bar back to its normal look
  EXPECT_EQ(picture(1, 0, 6, 35, kLook), kBarAtRest);
}

TEST_F(MenuTest, LeftAndRightWalkTheBarAndTheOpenPullDowns) {
  keys({kGreyRight, kGreyDown, kGreyDown, kGreyDown, kEnter});  // File, open, Save, Exit
  EXPECT_EQ(bar.read(1), 13);
  keys({kGreyRight, kGreyDown, kGreyRight, kEnter});  // File open, Right: Option open
  EXPECT_EQ(bar.read(1), 21);
  keys({kGreyLeft, kGreyDown, kUp, kEnter});  // from Test, Left wraps to Help; Up wraps to About
  EXPECT_EQ(bar.read(1), 32);
}

TEST_F(MenuTest, StartNumberHighlightsTheTitleThatHoldsIt) {
  static int seen_option, seen_test;
  Win_setonkey(0x1E00, [] {
    seen_option = attr(1, 15);
    seen_test = attr(1, 1);
  });
  keys({0x1E00, kGreyDown, kEnter});
  EXPECT_EQ(bar.read(53), 53);  // the pull-down opens on Define HotKey3
  Win_setonkey(0, nullptr);
  EXPECT_EQ(seen_option, 0x1F);
  EXPECT_EQ(seen_test, 0xF1);
}

TEST_F(MenuTest, APullDownOpensOnTheStartItemElseOnItsFirstItem) {
  keys({kGreyDown, kEsc, kEsc});  // File opens on " Exit      "
  EXPECT_EQ(bar.read(13), -27);
  // A later read that starts elsewhere opens File on its first item, not on
  // the item an earlier read left highlighted.
  keys({kGreyLeft, kGreyDown, kEnter});  // from Option to File, open, Enter
  EXPECT_EQ(bar.read(21), 11);
  // Within one read too: a pull-down opened again starts afresh.
  keys({kGreyDown, kGreyDown, kGreyRight, kGreyLeft, kEnter});  // File: Save, Option, back to File
  EXPECT_EQ(bar.read(11), 11);
}

TEST_F(MenuTest, EscInAPullDownClosesItAndEscOnTheBarEndsTheRead) {
  keys({0x2348, kEsc, kEsc});  // H, Esc, Esc
  EXPECT_EQ(bar.read(1), -27);
}

TEST_F(MenuTest, DigitsChooseTheHotKeyItems) {
  keys({0x186F, 0x0837});  // o, 7
  EXPECT_EQ(bar.read(1), 57);
}

pc::Machine *test_machine = nullptr;

TEST_F(MenuTest, MousePressesOpenATitleAndChooseAnItem) {
  test_machine = &machine;
  machine.mouse_press(0, 1, 9);  // " File ": opens it
  // Once the pull-down is open, a press on " Save File as... ".
  Win_setonkey(0x1E00, [] { test_machine->mouse_press(0, 4, 12); });
  keys({0x1E00});
  EXPECT_EQ(bar.read(1), 12);
  Win_setonkey(0, nullptr);
  machine.mouse_press(0, 1, 3);  // " Test "
  EXPECT_EQ(bar.read(1), 1);
  machine.mouse_press(0, 20, 3);  // nowhere: ignored
  keys({kEsc});
  EXPECT_EQ(bar.read(1), -27);
}

TEST_F(MenuTest, LabelWithoutItsHotLetterShowsNoneButTheLetterChooses) {
  WinMenu cn;
  cn.set_hidden(false);
  cn.open(10, 10, 13, 30, 3, 0x70, 0x70);
  cn.set_hotattr(0x74);
  cn.set_barattr(0x1F);
  cn.item(0, 0, " \xB4\xF2\xBF\xAA ", 'O', 11);
  // clang-format off
  cn.item(1, 0, " \xB6\xA8\xD2\xE5\xC8\xC8\xBC\xFC" "0    ", '0', 50);
  // clang-format on
  // the GB2312 label shows as the PC's glyphs for its bytes; of the second
  // only the digit is highlighted
  EXPECT_EQ(picture(10, 10, 4, 21, kLook),
            "┌───────────────────┐|mmmmmmmmmmmmmmmmmmmmm\n"
            "│ ┤?┐?              │|mmmmmmmmmmmmmmmmmmmmm\n"
            "│ ????╚╚╝?0         │|mmmmmmmmmmhmmmmmmmmmm\n"
            "└───────────────────┘|mmmmmmmmmmmmmmmmmmmmm\n");
  keys({0x186F});
  EXPECT_EQ(cn.read(-1), 11);
}

int declined = 0;
void exit_box() {
  if (Win_YesNo("Sure Exit (Y/N)", 0x47) == 0) ++declined;
}

TEST_F(MenuTest, AltXInAPullDownOpensTheExitBoxAndTheMenuGoesOn) {
  declined = 0;
  Win_setonkey(kAltX, exit_box);
  keys({0x2146, kAltX, 0x316E, kGreyDown, kEnter});  // F, Alt-X, n, Down, Enter
  EXPECT_EQ(bar.read(1), 12);
  Win_setonkey(0, nullptr);
  EXPECT_EQ(declined, 1);
  // the exit box (rows 8-10 from column 10) is gone
  EXPECT_EQ(picture(8, 10, 3, 17, kLook),
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|.................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|.................\n"
            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓|.................\n");
}

}  // namespace
