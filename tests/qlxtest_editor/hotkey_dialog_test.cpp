// The Define HotKey dialog: its window, box, info line and buttons, which
// editor PgUp and the buttons start, the focus kept between reads, Save and
// PgDn writing the file, Cancel and Esc not, clicks; and the key capture.
#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"
#include "qlxtest/funckey.h"
#include "qlxtest/texts.h"
#include "tests/support/screen_picture.h"

namespace {

using namespace editortest;
using testsupport::Legend;
using testsupport::picture;

pc::Screen captured;
void Capture() { captured = pc::screen(); }

class DialogTest : public EditorFixture {
 protected:
  bool file_written() const { return read_file(dir.file("QLXTEST.KEY")).size() == kHotKeyFileSize; }
};

TEST(HotKeyButtonProc, EachButtonsKeyAndTheEditorPgUpThenStarts) {
  const struct {
    int value;
    int key;
    int flag;
  } cases[] = {
      {10, kPgUp, 1}, {11, kPgUp, 0}, {12, kPgDn, 0}, {13, kEsc, 0}, {0, kEsc, 0}, {99, kEsc, 0},
  };
  for (const auto &c : cases) {
    EditKeyFlag = 1;
    EXPECT_EQ(HotKeyButtonProc(c.value), c.key) << c.value;
    EXPECT_EQ(EditKeyFlag, c.flag) << c.value;
  }
  EditKeyFlag = 0;
}

TEST_F(DialogTest, WindowBoxInfoLineAndButtons) {
  Win_setonkey(kF12, Capture);
  keys({kF12, kEsc});
  entry.SetHotKey();
  const pc::Screen &s = captured;
  // the window with its title and shadow; the box around the info line and
  // the buttons, the first with the focus; under the box, the byte display:
  // blanks in the attribute the info line left
  const Legend legend = {{0x1F, 'B'}, {0x13, 'c'}, {0x1B, 'b'}, {0x3C, 'k'},
                         {0xE3, 'F'}, {0x3E, 'n'}, {0x08, 's'}, {0x17, '.'}};
  EXPECT_EQ(
      picture(s, 2, 8, 22, 64, legend),
      "╔═══════════════════════ Define HotKey ══════════════════════╗  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..\n"
      "║╒═ HotKey4:[Nul     ] Data:[0   Chars] 0   ════════════════╕║  |BccbbbbbbbbbbkkkkkkkkbbbbbbbbbbbbbbbbbbbbbbbcccccccccccccccccBss\n"
      "║│      HotKey       Data..        Save        Cancel       │║  |BccccccFFFFFFFFcccccnnnnnnnncccccnnnnnnnncccccnnnnnnnncccccccBss\n"
      "║╘══════════════════════════════════════════════════════════╛║  |BccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "║                                                            ║  |BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBss\n"
      "╚════════════════════════════════════════════════════════════╝  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBss\n"
      "                                                                |..ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss\n");
  // the empty byte display and the help line
  EXPECT_EQ(text(s, kAreaRow, kAreaCol, 60), std::string(60, ' '));
  EXPECT_EQ(text(s, 24, 0, 22), "Define, Edit a Hot Key");
  EXPECT_EQ(text(s, 24, 54, 11), "QLXTEST.KEY");
  // gone after Esc
  EXPECT_NE(pc::screen().at(2, 8).ch, 0xC9);
  EXPECT_FALSE(HotKeyWin.is_open());
  EXPECT_FALSE(file_written()) << "Esc writes nothing";
}

TEST_F(DialogTest, InfoLineOfABoundKeyWithDataAndOfAnEightCharacterName) {
  open_editor_window();
  entry.HotKeyCode = kF5;
  fill(entry, 200);
  entry.CurrPos = 5;
  entry.ShowHotKeyInfo();
  const Legend legend = {{0x1B, 'b'}, {0x3C, 'k'}};
  EXPECT_EQ(picture(3, 11, 1, 41, legend),
            " HotKey4:[F5      ] Data:[200 Chars] 5   |bbbbbbbbbbkkkkkkkkbbbbbbbbbbbbbbbbbbbbbbb\n");
  HotKeys[0].HotKeyCode = 0x6700;
  HotKeys[0].ShowHotKeyInfo();
  EXPECT_EQ(picture(3, 11, 1, 41, legend),
            " HotKey0:[Ctrl-F10] Data:[0   Chars] 0   |bbbbbbbbbbkkkkkkkkbbbbbbbbbbbbbbbbbbbbbbb\n");
}

TEST_F(DialogTest, TheDataAreShownFromWhereTheLastEditingLeftThem) {
  fill(entry, 200);
  entry.StartPos = 20;
  Win_setonkey(kF12, Capture);
  keys({kF12, kEsc});
  entry.SetHotKey();
  EXPECT_EQ(cell(captured, 0, 0).lower, std::string(" ") + static_cast<char>(0x20 + 20) + " ");
  EXPECT_EQ(entry.StartPos, 20) << "closing keeps the editor state";
}

TEST_F(DialogTest, PgUpRightAfterTheStartOpensTheDataEditor) {
  keys({kPgUp, kA, kCtrlEnd, kEsc});
  entry.SetHotKey();
  EXPECT_EQ(entry.DataLen, 1);
  EXPECT_EQ(entry.DataBuf[0], 'A');
  EXPECT_EQ(entry.HotKeyCode, 0);
  EXPECT_FALSE(file_written());
}

TEST_F(DialogTest, TheHotKeyButtonMakesPgUpStartTheKeyCaptureFromThenOn) {
  keys({kEnter, kF5, kPgUp, kLowerA, kEsc});
  entry.SetHotKey();
  EXPECT_EQ(entry.HotKeyCode, kLowerA);
  EXPECT_EQ(entry.DataLen, 0);
  EXPECT_EQ(EditKeyFlag, 1) << "kept for the next dialog";
  keys({kPgUp, kF1, kEsc});
  HotKeys[7].SetHotKey();
  EXPECT_EQ(HotKeys[7].HotKeyCode, kF1);
}

TEST_F(DialogTest, TheDataButtonKeepsTheFocusBetweenReads) {
  EditKeyFlag = 1;
  // Tab to Data.., Enter twice: both times the data editor
  keys({kTab, kEnter, kB, kCtrlEnd, kEnter, kC, kCtrlEnd, kEsc});
  entry.SetHotKey();
  EXPECT_EQ(entry.HotKeyCode, 0);
  EXPECT_EQ(entry.DataLen, 1);
  EXPECT_EQ(entry.DataBuf[0], 'C') << "each editing starts again at byte 0";
  EXPECT_EQ(EditKeyFlag, 0);
}

TEST_F(DialogTest, SaveAndPgDnWriteTheFileAndClose) {
  for (const auto &save : {std::initializer_list<uint16_t>{kTab, kTab, kEnter}, {kPgDn}, {kDown, kDown, kSpace}}) {
    std::remove(dir.file("QLXTEST.KEY").c_str());
    keys({kPgUp, kA, kB, kCtrlEnd});
    keys(save);
    entry.SetHotKey();
    EXPECT_FALSE(HotKeyWin.is_open());
    const std::string file = read_file(dir.file("QLXTEST.KEY"));
    ASSERT_EQ(file.size(), static_cast<size_t>(kHotKeyFileSize));
    EXPECT_EQ(file.substr(4 * kHotKeyRecordSize, 6), std::string("\0\0\2\0AB", 6));
  }
}

// Keypad Enter is Enter to the dialog's buttons (it presses HotKey), and the
// key capture binds it as GetBiosKey gives it, 0x000D apart from the main
// Enter; keypad slash likewise binds 0x002F.
TEST_F(DialogTest, KeypadEnterPressesAButtonAndIsCapturedAsItsOwnKey) {
  const struct {
    uint16_t captured;
    const char *record;  // the record's first four bytes: key code, data length
  } cases[] = {{pc::key::kKeypadEnter, "\x0D\0\0\0"}, {pc::key::kKeypadSlash, "\x2F\0\0\0"}};
  for (const auto &c : cases) {
    std::remove(dir.file("QLXTEST.KEY").c_str());
    EditKeyFlag = 0;
    keys({pc::key::kKeypadEnter, c.captured, kPgDn});
    entry.SetHotKey();
    EXPECT_FALSE(HotKeyWin.is_open());
    EXPECT_EQ(entry.HotKeyCode, pc::clear_grey_marker(c.captured));
    const std::string file = read_file(dir.file("QLXTEST.KEY"));
    ASSERT_EQ(file.size(), static_cast<size_t>(kHotKeyFileSize));
    EXPECT_EQ(file.substr(4 * kHotKeyRecordSize, 4), std::string(c.record, 4));
  }
}

TEST_F(DialogTest, CancelAndEscLeaveTheFileAndKeepTheEdits) {
  for (const auto &cancel : {std::initializer_list<uint16_t>{kTab, kTab, kTab, kEnter}, {kEsc}, {kUp, kEnter}}) {
    keys({kPgUp, kA, kCtrlEnd});
    keys(cancel);
    entry.SetHotKey();
    EXPECT_FALSE(HotKeyWin.is_open());
    EXPECT_FALSE(file_written());
    EXPECT_EQ(entry.DataLen, 1);
  }
}

TEST_F(DialogTest, ClicksOnTheButtons) {
  // a click on the button row ends the data editor; it is taken there
  keys({kPgUp, kA});
  step([&] { machine.mouse_press(0, 4, 44); });
  step([&] {
    EXPECT_TRUE(HotKeyWin.is_open()) << "back on the buttons";
    EXPECT_FALSE(file_written());
    machine.mouse_press(0, 4, 44);  // Save
  });
  entry.SetHotKey();
  EXPECT_TRUE(file_written());
  EXPECT_EQ(script.next, script.steps.size());

  std::remove(dir.file("QLXTEST.KEY").c_str());
  step([&] { machine.mouse_press(0, 4, 20); });  // HotKey
  step([&] { keys({kF5}); });
  step([&] { machine.mouse_press(0, 4, 61); });  // Cancel
  entry.SetHotKey();
  EXPECT_EQ(entry.HotKeyCode, kF5);
  EXPECT_FALSE(file_written());
}

TEST_F(DialogTest, AFailedSaveStillClosesAndKeepsTheEdits) {
  std::strcpy(G_HotKeyFileName, "NODIR/X.KEY");
  keys({kPgUp, kA, kCtrlEnd, kPgDn});
  entry.SetHotKey();  // the error box closes on its own after 10 s of fake time
  EXPECT_FALSE(HotKeyWin.is_open());
  EXPECT_EQ(entry.DataLen, 1);
}

TEST_F(DialogTest, TheCursorIsAsItWasAfterTheDialog) {
  Win_hidecur();
  keys({kPgUp, kCtrlEnd, kEsc});
  entry.SetHotKey();
  EXPECT_FALSE(pc::screen().cursor_visible);
}

// ---- key capture ---------------------------------------------------------------

class CaptureTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    open_editor_window();
    fill(entry, 3, 'A');
    entry.ShowHotKeyInfo();
  }
};

TEST_F(CaptureTest, AnyKeyIsBoundAndNamed) {
  const struct {
    uint16_t key;
    const char *name;
  } cases[] = {
      {kF5, "F5      "}, {kLowerA, "a       "}, {kEnter, "CR      "}, {0x2E03, "Etx     "},
      {kA, "A       "},  {0x6700, "Ctrl-F10"},  {kPgUp, "PUp     "},
  };
  for (const auto &c : cases) {
    const uint64_t bells = machine.bells();
    keys({c.key});
    EXPECT_EQ(entry.EditHotKey(), c.key);
    EXPECT_EQ(entry.HotKeyCode, c.key);
    EXPECT_EQ(picture(3, 21, 1, 8, {{0x3C, 'k'}}), std::string(c.name) + "|kkkkkkkk\n");
    EXPECT_EQ(machine.bells(), bells + 1);
    EXPECT_EQ(entry.DataLen, 3) << "the data are not touched";
  }
}

// The keypad keys GetBiosKey gives apart from the main ones are bound and
// named by their character, as the main keys' codes are not.
TEST_F(CaptureTest, KeypadKeysAreBoundWithTheMarkerCleared) {
  const struct {
    uint16_t pressed, bound;
    const char *name;
  } cases[] = {
      {pc::key::kKeypadEnter, 0x000D, "CR      "},     {pc::key::kKeypadSlash, 0x002F, "/       "},
      {pc::key::kKeypadCtrlEnter, 0x000A, "LF      "}, {pc::key::kEnter, 0x1C0D, "CR      "},
      {pc::key::kSlash, 0x352F, "/       "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bound);
    keys({c.pressed});
    EXPECT_EQ(entry.EditHotKey(), c.bound);
    EXPECT_EQ(entry.HotKeyCode, c.bound);
    EXPECT_EQ(text(3, 21, 8), c.name);
  }
}

// The keys the test window acts on before its hot key search can never fire
// a hot key: each is refused with a beep, the capture goes on and the old
// binding stays until a key that can be bound (or Esc) comes.
TEST_F(CaptureTest, KeysTheTestWindowTakesAreRefused) {
  const uint16_t refused[] = {kAltX, 0x3200 /* Alt-M */, kAltC, kCtrlEnd, kCtrlBackspace};
  for (uint16_t key : refused) {
    SCOPED_TRACE(key);
    entry.HotKeyCode = kF5;
    const uint64_t bells = machine.bells();
    keys({key, kEsc});
    EXPECT_EQ(entry.EditHotKey(), kF5);
    EXPECT_EQ(entry.HotKeyCode, kF5);
    EXPECT_EQ(machine.bells(), bells + 2) << "the capture's beep and the refusal's";
  }
  const uint64_t bells = machine.bells();
  keys({kAltX, kCtrlEnd, kF1});
  EXPECT_EQ(entry.EditHotKey(), kF1);
  EXPECT_EQ(text(3, 21, 8), "F1      ");
  EXPECT_EQ(machine.bells(), bells + 3);
}

TEST_F(CaptureTest, EscKeepsTheKeyAndRedrawsNothing) {
  entry.HotKeyCode = kF5;
  entry.ShowHotKeyInfo();
  Win_hidecur();
  keys({kEsc});
  EXPECT_EQ(entry.EditHotKey(), kF5);
  EXPECT_EQ(entry.HotKeyCode, kF5);
  // the key name keeps the capture colour
  EXPECT_EQ(picture(3, 11, 1, 41, {{0x1B, 'b'}, {0x4E, 'K'}}),
            " HotKey4:[F5      ] Data:[3   Chars] 0   |bbbbbbbbbbKKKKKKKKbbbbbbbbbbbbbbbbbbbbbbb\n");
  EXPECT_TRUE(pc::screen().cursor_visible);
  EXPECT_EQ(pc::screen().cursor_row, 3);
  EXPECT_EQ(pc::screen().cursor_col, 21);
  EXPECT_EQ(text(24, 0, 42), "Edit a New or Modify Hot Key (ESC)Unmodify");
}

TEST_F(CaptureTest, CtrlDelUnbinds) {
  entry.HotKeyCode = kF5;
  keys({kCtrlDel});
  EXPECT_EQ(entry.EditHotKey(), 0);
  EXPECT_EQ(entry.HotKeyCode, 0);
  EXPECT_EQ(text(3, 11, 41), " HotKey4:[Nul     ] Data:[3   Chars] 0   ");
}

TEST_F(CaptureTest, WaitsForTheKey) {
  step([&] { keys({kF5}); });
  EXPECT_EQ(entry.EditHotKey(), kF5);
  EXPECT_EQ(script.next, 1u);
}

}  // namespace
