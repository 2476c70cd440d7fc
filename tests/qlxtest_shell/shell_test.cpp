// The frame's pieces on a headless machine: the command table, the help
// line, the settings summary window and the About box.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "kit/kit.h"
#include "pc/key_codes.h"
#include "qlxtest/comport.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/shell.h"
#include "qlxtest/texts.h"
#include "tests/support/qlxtest_globals.h"
#include "tests/support/screen_picture.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_machine.h"

namespace {

using pc::key::kEsc, pc::key::kEnter, pc::key::kSpace, pc::key::kF12, pc::key::kPgUp, pc::key::kPgDn;

// Gives the characters alone, so a check made with it says nothing of colours; those are compared
// through at() or picture().
std::string Text(const pc::Screen &s, int row, int col, int len) { return testsupport::text(s, row, col, len); }

class ShellTest : public ::testing::Test {
 protected:
  // The program's globals outlive a test, so they are reset on the way in as well as on the way
  // out, whatever ran before.
  ShellTest() { testsupport::reset_qlxtest_globals(); }
  ~ShellTest() override {
    // This body runs before the machine member is destroyed, so the windows are closed while there
    // is still a screen under them.
    Win_close_all();
    Win_setonkey(0, nullptr);
    testsupport::reset_qlxtest_globals();
  }
  // The codes must be queued before the call under test, because a dialog runs to its end inside
  // that call and reads them in this order.
  void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) machine.push_key(c);
  }
  pc::TestMachine machine;
};

TEST_F(ShellTest, NumbersOutsideTheCommandTableDoNothing) {
  for (int number : {31, -27, 0, 2, 10, 14, 20, 22, 30, 33, 49, 60, 1000}) {
    EXPECT_FALSE(RunMenuCommand(number)) << number;
  }
}

TEST_F(ShellTest, TheSettingsCommandRunsTheDialog) {
  // Esc has to be waiting already, as RunMenuCommand returns only once the dialog is closed. A
  // cancelled dialog still counts as a command that was run, hence true.
  keys({kEsc});
  EXPECT_TRUE(RunMenuCommand(21));
  EXPECT_EQ(COM.IsOpen, 0) << "Esc: nothing applied";
}

TEST_F(ShellTest, HelpLineWritesTextFileNameAndExitHint) {
  DeskTop.open(0, 0, 24, 79, 0, 0x17, 0x17);
  // The attribute differs from the one the desktop was opened with, so the check for 0x71 shows
  // that the help line uses the current one.
  DeskTop.set_attr(0x71);
  Show_HelpMessage("");
  const pc::Screen &s = pc::screen();
  // The name starts at column 54 and the hint at column 67: 54 blanks, 11 characters of name, 2
  // blanks, 12 of hint and a last blank make 80.
  EXPECT_EQ(Text(s, 24, 0, 80), std::string(54, ' ') + "QLXTEST.KEY  (Alt-X) Exit" + std::string(1, ' '));
  for (int c = 0; c < 80; ++c) ASSERT_EQ(s.at(24, c).attr, 0x71) << c;

  std::strcpy(G_HotKeyFileName, "TEST.KEY");
  Show_HelpMessage(texts.Welcome);
  // The message takes 23 columns and 31 blanks lead up to column 54. TEST.KEY is three shorter
  // than the name before it, so columns 62 to 64 must lose their old "KEY".
  EXPECT_EQ(Text(s, 24, 0, 80),
            "Welcome to Brambleline!" + std::string(31, ' ') + "TEST.KEY" + std::string(5, ' ') + "(Alt-X) Exit ");
  // Later writes cover what an earlier one left in their columns.
  Show_HelpMessage(std::string(70, 'h').c_str());
  // The 70 letters reach column 69. The name then covers columns 54 to 61 and the hint those from
  // 67, which leaves five letters showing in columns 62 to 66.
  EXPECT_EQ(Text(s, 24, 50, 30), "hhhhTEST.KEYhhhhh(Alt-X) Exit ");
}

// A file name longer than the 12 columns before the exit hint shows as its
// first 11 characters and "~"; shorter ones show whole.
TEST_F(ShellTest, HelpLineCutsALongFileName) {
  DeskTop.open(0, 0, 24, 79, 0, 0x17, 0x17);
  DeskTop.set_attr(0x71);
  // The first two names sit on either side of the limit: ABCDEFGH.KEY has 12 characters and just
  // fits, ABCDEFGHI.KEY has 13 and ends in "~" after its eleventh. Column 66 stays blank in each
  // case.
  const struct {
    const char *name;
    const char *shown;  // columns 54 to 79
  } cases[] = {
      {"ABCDEFGH.KEY", "ABCDEFGH.KEY (Alt-X) Exit "},
      {"ABCDEFGHI.KEY", "ABCDEFGHI.K~ (Alt-X) Exit "},
      {"a-very-long-hot-key-file-name.key", "a-very-long~ (Alt-X) Exit "},
      {"A.KEY", "A.KEY        (Alt-X) Exit "},
  };
  for (const auto &c : cases) {
    std::strcpy(G_HotKeyFileName, c.name);
    Show_HelpMessage(texts.Welcome);
    EXPECT_EQ(Text(pc::screen(), 24, 54, 26), c.shown) << c.name;
  }
}

TEST_F(ShellTest, SettingsSummaryComesToTheFront) {
  DeskTop.open(0, 0, 24, 79, 0, 0x17, 0x17);
  showset_win.open(1, 37, 1, 79, 0, 0x1E, 0x1E);
  // Opened after showset_win and across the whole row, so it hides the summary window until
  // something raises that one.
  WinObj bar;
  bar.open(1, 0, 1, 79, 0, 0xF1, 0xF1);
  const pc::Screen &s = pc::screen();
  // Without the bar on top at this point, the picture below would prove nothing about coming to
  // the front.
  ASSERT_EQ(s.at(1, 40).attr, 0xF1);
  char text[80];
  COM.GetComSetStr(text);
  Show_SetMessage(text);
  // The expected row is built from this string, so the test holds for any settings text of up to
  // 43 characters, the width of the window; a longer one would make the unsigned subtraction below
  // wrap.
  const std::string shown(text);
  // the summary (whatever the settings are) over the bar from column 37
  EXPECT_EQ(testsupport::picture(s, 1, 34, 1, 46, {{0xF1, 'm'}, {0x1E, 'y'}}),
            "   " + shown + std::string(43 - shown.size(), ' ') + "|mmm" + std::string(43, 'y') + "\n");
}

// A global, because the key hook is a plain function without arguments. It holds a full copy of
// the screen, since the box is gone again by the time About_Proc returns.
pc::Screen captured;
void Capture() { captured = pc::screen(); }

TEST_F(ShellTest, AboutBoxAndItsButton) {
  Win_setonkey(kF12, Capture);
  // F12 fires the hook while the box is up, then Enter presses the focused button. In the other
  // order the box would close before its picture was taken.
  keys({kF12, kEnter});
  About_Proc();
  const pc::Screen &s = captured;
  // Inner width 39: "QLX-Test" from column 21 + 19 - 4; the button has
  // the focus.
  EXPECT_EQ(testsupport::picture(s, 5, 19, 14, 44, {{0x07, 'w'}, {0x13, 'c'}, {0x1F, 'B'}, {0xE1, 'F'}, {0x08, 's'}}),
            "                                            |wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
            " ╔════════════════ About ════════════════╗  |wBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBww\n"
            " ║                                       ║  |wBcccccccccccccccccccccccccccccccccccccccBss\n"
            " ║               QLX-Test                ║  |wBcccccccccccccccccccccccccccccccccccccccBss\n"
            " ║                                       ║  |wBcccccccccccccccccccccccccccccccccccccccBss\n"
            " ║             Version 1.20              ║  |wBcccccccccccccccccccccccccccccccccccccccBss\n"
            " ║                                       ║  |wBcccccccccccccccccccccccccccccccccccccccBss\n"
            " ║       Copyright (c) Brambleline       ║  |wBcccccccccccccccccccccccccccccccccccccccBss\n"
            " ║                                       ║  |wBcccccccccccccccccccccccccccccccccccccccBss\n"
            " ║                  OK                   ║  |wBcccccccccccccccFFFFFFFFccccccccccccccccBss\n"
            " ║                                       ║  |wBcccccccccccccccccccccccccccccccccccccccBss\n"
            " ╚═══════════════════════════════════════╝  |wBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBss\n"
            "                                            |wwwsssssssssssssssssssssssssssssssssssssssss\n"
            "                                            |wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n");
  // Row 8, column 36 held the "Q" of the title while the box was open, so a blank there shows that
  // it was taken down.
  EXPECT_EQ(pc::screen().at(8, 36).ch, ' ') << "the box is gone after Enter on its button";

  // Space on the button, Esc, PgUp and PgDn end it as well.
  for (uint16_t key : {kSpace, kEsc, kPgUp, kPgDn}) {
    // One key per round, so each has to close the box by itself.
    keys({key});
    About_Proc();
    EXPECT_EQ(pc::screen().at(8, 36).ch, ' ') << std::hex << key;
  }
}

}  // namespace
