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
#include "tests/support/screen_text.h"
#include "tests/support/test_machine.h"

namespace {

using pc::key::kEsc, pc::key::kEnter, pc::key::kSpace, pc::key::kF12, pc::key::kPgUp, pc::key::kPgDn;

std::string Text(const pc::Screen &s, int row, int col, int len) { return testsupport::text(s, row, col, len); }

class ShellTest : public ::testing::Test {
 protected:
  ~ShellTest() override {
    Win_close_all();
    Win_setonkey(0, nullptr);
    std::strcpy(G_HotKeyFileName, "QLXTEST.KEY");
    G_HotKeyFileDir.clear();
  }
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
  keys({kEsc});
  EXPECT_TRUE(RunMenuCommand(21));
  EXPECT_EQ(COM.IsOpen, 0) << "Esc: nothing applied";
}

TEST_F(ShellTest, HelpLineWritesTextFileNameAndExitHint) {
  DeskTop.open(0, 0, 24, 79, 0, 0x17, 0x17);
  DeskTop.set_attr(0x71);
  Show_HelpMessage("");
  const pc::Screen &s = pc::screen();
  EXPECT_EQ(Text(s, 24, 0, 80), std::string(54, ' ') + "QLXTEST.KEY  (Alt-X) Exit" + std::string(1, ' '));
  for (int c = 0; c < 80; ++c) ASSERT_EQ(s.at(24, c).attr, 0x71) << c;

  std::strcpy(G_HotKeyFileName, "TEST.KEY");
  Show_HelpMessage(texts.Welcome);
  EXPECT_EQ(Text(s, 24, 0, 80),
            "Welcome to Brambleline!" + std::string(31, ' ') + "TEST.KEY" + std::string(5, ' ') + "(Alt-X) Exit ");
  // Later writes cover what an earlier one left in their columns.
  Show_HelpMessage(std::string(70, 'h').c_str());
  EXPECT_EQ(Text(s, 24, 50, 30), "hhhhTEST.KEYhhhhh(Alt-X) Exit ");
}

// A file name longer than the 12 columns before the exit hint shows as its
// first 11 characters and "~"; shorter ones show whole.
TEST_F(ShellTest, HelpLineCutsALongFileName) {
  DeskTop.open(0, 0, 24, 79, 0, 0x17, 0x17);
  DeskTop.set_attr(0x71);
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
  WinObj bar;
  bar.open(1, 0, 1, 79, 0, 0xF1, 0xF1);
  const pc::Screen &s = pc::screen();
  ASSERT_EQ(s.at(1, 40).attr, 0xF1);
  char text[80];
  COM.GetComSetStr(text);
  Show_SetMessage(text);
  const std::string shown(text);
  EXPECT_EQ(Text(s, 1, 37, 43), shown + std::string(43 - shown.size(), ' '));
  EXPECT_EQ(s.at(1, 37).attr, 0x1E);
  EXPECT_EQ(s.at(1, 79).attr, 0x1E);
  EXPECT_EQ(s.at(1, 36).attr, 0xF1);
}

pc::Screen captured;
void Capture() { captured = pc::screen(); }

TEST_F(ShellTest, AboutBoxAndItsButton) {
  Win_setonkey(kF12, Capture);
  keys({kF12, kEnter});
  About_Proc();
  const pc::Screen &s = captured;
  EXPECT_EQ(Text(s, 6, 37, 7), " About ");
  EXPECT_EQ(s.at(6, 37).attr, 0x1F);
  EXPECT_EQ(s.at(6, 20).ch, 0xC9);
  EXPECT_EQ(s.at(16, 60).ch, 0xBC);
  // Inner width 39: "QLX-Test" from column 21 + 19 - 4.
  EXPECT_EQ(Text(s, 8, 36, 8), "QLX-Test");
  EXPECT_EQ(s.at(8, 36).attr, 0x13);
  EXPECT_EQ(Text(s, 10, 34, 12), "Version 1.20");
  EXPECT_EQ(Text(s, 14, 36, 8), "   OK   ");
  EXPECT_EQ(pc::screen().at(8, 36).ch, ' ') << "the box is gone after Enter on its button";

  // Space on the button, Esc, PgUp and PgDn end it as well.
  for (uint16_t key : {kSpace, kEsc, kPgUp, kPgDn}) {
    keys({key});
    About_Proc();
    EXPECT_EQ(pc::screen().at(8, 36).ch, ' ') << std::hex << key;
  }
}

}  // namespace
