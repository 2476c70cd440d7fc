// Fields and the window's read: radio groups bound to ints, push buttons
// whose function gives the next key, string fields, the keys that end a read,
// the key hook inside a read, mouse presses.
#include <gtest/gtest.h>

#include <cstring>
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

using pc::key::kEsc, pc::key::kEnter, pc::key::kTab, pc::key::kShiftTab, pc::key::kSpace, pc::key::kUp, pc::key::kDown,
    pc::key::kPgUp, pc::key::kPgDn, pc::key::kBackspace, pc::key::kLeft, pc::key::kKeypadEnter;
constexpr uint16_t kGreyDown = pc::key::grey(pc::key::kDown);
constexpr uint16_t kAltX = pc::key::alt('X');

int com_button(int value) { return value == 1 ? kPgDn : value == 2 ? kEsc : 0; }

const char *const kPorts[] = {"COM1", "COM2"};
const char *const kData[] = {"8bits", "7bits"};
const char *const kBauds[] = {"9600", "4800", "2400", "1200"};
const char *const kParity[] = {"None", "ODD", "EVEN"};

// Dialogs in cyan on blue (the Save File as window yellow on blue), their
// borders bright white on blue, fields and buttons in yellow on cyan, a
// focused button with the nibbles swapped, the shadow dark grey, light grey
// blanks around.
const Legend kLook = {{0x07, 'w'}, {0x13, 'c'}, {0x1F, 'B'}, {0x3E, 'n'}, {0xE3, 'F'}, {0x08, 's'}, {0x1E, 'y'}};

// The serial settings dialog as qlxtest builds it.
class ComDialogTest : public ::testing::Test {
 protected:
  ComDialogTest() {
    win.set_shadow(true);
    win.set_title(" Set ComPort Parameter ");
    win.open(5, 20, 18, 57, 2, 0x13, 0x1F);
    win.clear();
    win.box(0, 1, 3, 16, 3, false);
    win.write(0, 2, " COM Port ");
    win.get_radio(1, 3, kPorts, &port, 2);
    win.box(0, 18, 3, 34, 3, false);
    win.write(0, 20, " Data Bits ");
    win.get_radio(1, 20, kData, &data, 2);
    win.box(4, 1, 9, 16, 3, false);
    win.write(4, 2, " Baud Rates ");
    win.get_radio(5, 3, kBauds, &baud, 4);
    win.box(4, 18, 8, 34, 3, false);
    win.write(4, 20, " Parity ");
    win.get_radio(5, 20, kParity, &parity, 3);
    win.set_getattr(0x3E);
    win.get_button(11, 5, "   OK   ", com_button, 1);
    win.get_button(11, 22, " Cancel ", com_button, 2);
  }
  ~ComDialogTest() override { Win_close_all(); }

  void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) machine.push_key(c);
  }

  pc::TestMachine machine;
  WinObj win;
  int port = 0, data = 0, baud = 1, parity = 0;
};

TEST_F(ComDialogTest, DrawsRadioItemsAndButtons) {
  // Inner (1, 3) is screen (6, 24).  No field has the focus outside a read.
  EXPECT_EQ(picture(5, 20, 15, 40, kLook),
            "╔═══════ Set ComPort Parameter ══════╗  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBww\n"
            "║ ┌ COM Port ────┐ ┌─ Data Bits ───┐ ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║ │ (*) COM1     │ │ (*) 8bits     │ ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║ │ ( ) COM2     │ │ ( ) 7bits     │ ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║ └──────────────┘ └───────────────┘ ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║ ┌ Baud Rates ──┐ ┌─ Parity ──────┐ ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║ │ ( ) 9600     │ │ (*) None      │ ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║ │ (*) 4800     │ │ ( ) ODD       │ ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║ │ ( ) 2400     │ │ ( ) EVEN      │ ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║ │ ( ) 1200     │ └───────────────┘ ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║ └──────────────┘                   ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║                                    ║  |BccccccccccccccccccccccccccccccccccccBss\n"
            "║        OK             Cancel       ║  |BcccccnnnnnnnncccccccccnnnnnnnnccccccBss\n"
            "╚════════════════════════════════════╝  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBss\n"
            "                                        |wwssssssssssssssssssssssssssssssssssssss\n");
}

TEST_F(ComDialogTest, ActiveGroupShowsItsCursorItemInTheFieldAttribute) {
  static pc::Screen seen;
  seen = pc::Screen{};
  Win_setonkey(0x1E00, [] { seen = pc::screen(); });
  keys({kDown, 0x1E00, kEsc});
  EXPECT_EQ(win.read(), kEsc);
  Win_setonkey(0, nullptr);
  // COM2 under the cursor; the buttons as they were
  EXPECT_EQ(picture(seen, 6, 21, 4, 36, kLook),
            " ┌ COM Port ────┐ ┌─ Data Bits ───┐ |cccccccccccccccccccccccccccccccccccc\n"
            " │ (*) COM1     │ │ (*) 8bits     │ |cccccccccccccccccccccccccccccccccccc\n"
            " │ ( ) COM2     │ │ ( ) 7bits     │ |cccnnnnnnnnccccccccccccccccccccccccc\n"
            " └──────────────┘ └───────────────┘ |cccccccccccccccccccccccccccccccccccc\n");
  EXPECT_EQ(picture(seen, 17, 21, 1, 36, kLook),
            "        OK             Cancel       |cccccnnnnnnnncccccccccnnnnnnnncccccc\n");
  EXPECT_EQ(port, 0);  // moving alone chooses nothing
}

TEST_F(ComDialogTest, SpaceChoosesAndTheBoundIntFollows) {
  keys({kDown, kSpace, kPgDn});
  EXPECT_EQ(win.read(), kPgDn);
  EXPECT_EQ(port, 1);
  EXPECT_EQ(text(7, 24, 31), "( ) COM1");
  EXPECT_EQ(text(8, 24, 31), "(*) COM2");
}

TEST_F(ComDialogTest, EnterChoosesAndGoesOnDownLeavesTheGroupAtItsEnd) {
  // Port: Down, Enter -> COM2, to data bits.  Data: Down, Down -> leaves to baud
  // without a choice.  Baud: Down Down (cursor from 4800 to 1200), Enter -> parity.
  keys({kDown, kEnter, kDown, kGreyDown, kDown, kDown, kEnter, kEnter, kPgDn});
  EXPECT_EQ(win.read(), kPgDn);
  EXPECT_EQ(port, 1);
  EXPECT_EQ(data, 0);
  EXPECT_EQ(baud, 3);
  EXPECT_EQ(parity, 0);  // Enter in parity chose its cursor item, None
}

TEST_F(ComDialogTest, UpOnTheFirstItemGoesToThePreviousField) {
  keys({kTab, kUp, kDown, kSpace, kEsc});  // data bits, Up -> port (cursor COM1), Down, Space
  EXPECT_EQ(win.read(), kEsc);
  EXPECT_EQ(port, 1);
  EXPECT_EQ(data, 0);
}

TEST_F(ComDialogTest, ButtonsEndTheReadWithTheirFunctionsResult) {
  keys({kTab, kTab, kTab, kTab, kEnter});  // OK
  EXPECT_EQ(win.read(false), kPgDn);
  keys({kTab, kSpace});  // focus was kept on OK: Tab to Cancel, Space
  EXPECT_EQ(win.read(false), kEsc);
  keys({kShiftTab, kShiftTab, kShiftTab, kDown, kSpace, kEsc});  // Cancel -> OK -> parity -> baud
  EXPECT_EQ(win.read(), kEsc);
  EXPECT_EQ(baud, 2);
}

TEST_F(ComDialogTest, FocusedButtonHasItsNibblesSwapped) {
  static pc::Screen seen;
  seen = pc::Screen{};
  Win_setonkey(0x1E00, [] { seen = pc::screen(); });
  keys({kShiftTab, kShiftTab, 0x1E00, kEsc});
  EXPECT_EQ(win.read(), kEsc);
  Win_setonkey(0, nullptr);
  EXPECT_EQ(picture(seen, 17, 21, 1, 36, kLook),
            "        OK             Cancel       |cccccFFFFFFFFcccccccccnnnnnnnncccccc\n");
}

TEST_F(ComDialogTest, EscPgUpPgDnEndTheReadFromAnyField) {
  for (uint16_t end : {kEsc, kPgUp, kPgDn}) {
    for (int tabs = 0; tabs < 6; ++tabs) {
      for (int i = 0; i < tabs; ++i) machine.push_key(kTab);
      machine.push_key(end);
      EXPECT_EQ(win.read(false), end) << tabs;
    }
  }
}

TEST_F(ComDialogTest, HookRunsInsideTheReadAndTheReadGoesOnUnchanged) {
  static int runs;
  runs = 0;
  Win_setonkey(kAltX, [] {
    ++runs;
    Win_YesNo("Sure Exit (Y/N)", 0x47);
  });
  std::string before[3];
  for (int r = 0; r < 3; ++r) before[r] = text(8 + r, 0, 79);
  keys({kDown, kAltX, 0x316E, kSpace, kPgDn});  // Down, Alt-X, n, Space, PgDn
  EXPECT_EQ(win.read(), kPgDn);
  Win_setonkey(0, nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(port, 1);                                          // the cursor stayed on COM2 through the exit box
  EXPECT_EQ(text(8, 0, 79), before[0].replace(24, 3, "(*)"));  // COM2 now chosen
  EXPECT_EQ(text(9, 0, 79), before[1]);
  EXPECT_EQ(text(10, 0, 79), before[2]);
}

TEST_F(ComDialogTest, MousePressesChooseItemsAndPressButtons) {
  static pc::Machine *m;
  m = &machine;
  machine.mouse_press(0, 13, 26);                           // baud 2400 (inner row 7)
  Win_setonkey(0x1E00, [] { m->mouse_press(0, 17, 28); });  // OK
  keys({0x1E00});
  EXPECT_EQ(win.read(), kPgDn);
  Win_setonkey(0, nullptr);
  EXPECT_EQ(baud, 2);
}

// The hot key editor's window: buttons only, read again and again.
int last_button = 0;
int hotkey_button(int value) {
  last_button = value;
  return value == 12 ? 0x5100 : value == 13 ? 0x011B : 0x4900;
}

class ButtonWindowTest : public ::testing::Test {
 protected:
  ButtonWindowTest() {
    win.open(2, 8, 22, 69, 2, 0x13, 0x1F);
    win.set_getattr(0x3E);
    win.get_button(1, 6, " HotKey ", hotkey_button, 10);
    win.get_button(1, 19, " Data.. ", hotkey_button, 11);
    win.get_button(1, 32, "  Save  ", hotkey_button, 12);
    win.get_button(1, 45, " Cancel ", hotkey_button, 13);
  }
  ~ButtonWindowTest() override { Win_close_all(); }
  pc::TestMachine machine;
  WinObj win;
};

TEST_F(ButtonWindowTest, DownAndUpMoveTheFocusAndTheButtonsStayForTheNextRead) {
  machine.push_key(kDown);
  machine.push_key(kEnter);
  EXPECT_EQ(win.read(false), kPgUp);
  EXPECT_EQ(last_button, 11);
  machine.push_key(kDown);
  machine.push_key(kSpace);
  EXPECT_EQ(win.read(false), kPgDn);
  machine.push_key(kUp);
  machine.push_key(kUp);
  machine.push_key(kEnter);
  EXPECT_EQ(win.read(false), kPgUp);
  EXPECT_EQ(last_button, 10);
  // the focused button keeps its look after the read
  EXPECT_EQ(
      picture(4, 9, 1, 60, kLook),
      "       HotKey       Data..        Save        Cancel        |ccccccFFFFFFFFcccccnnnnnnnncccccnnnnnnnncccccnnnnnnnnccccccc\n");
  machine.push_key(kPgUp);
  EXPECT_EQ(win.read(false), kPgUp);
}

TEST_F(ButtonWindowTest, MousePressOnAButtonPressesIt) {
  machine.mouse_press(0, 4, 55);  // " Cancel " at screen columns 54..61
  EXPECT_EQ(win.read(false), kEsc);
  EXPECT_EQ(last_button, 13);
}

// The Save File as window: one upper-case text field.
class StringFieldTest : public ::testing::Test {
 protected:
  StringFieldTest() {
    std::memset(name, 0, sizeof name);
    win.set_title(" Save HotKey File ");
    win.set_shadow(true);
    win.open(5, 10, 8, 40, 2, 0x1E, 0x1F);
    win.write(1, 1, "FileName:");
    win.set_getattr(0x3E);
    win.get_string(1, 11, name, 12, "U");
  }
  ~StringFieldTest() override { Win_close_all(); }
  void type(const char *s) {
    for (; *s; ++s) machine.push_key(static_cast<uint16_t>(0x1000 | static_cast<unsigned char>(*s)));
  }
  pc::TestMachine machine;
  WinObj win;
  char name[15];
};

TEST_F(StringFieldTest, TypedLettersTurnUpperCaseAndTheBufferIsBlankPadded) {
  EXPECT_EQ(std::string(name), std::string(12, ' '));
  type("test.key");
  machine.push_key(kEnter);
  EXPECT_EQ(win.read(), kEnter);
  EXPECT_EQ(std::string(name), "TEST.KEY    ");
  EXPECT_EQ(picture(5, 10, 5, 33, kLook),
            "╔═════ Save HotKey File ══════╗  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBww\n"
            "║                             ║  |ByyyyyyyyyyyyyyyyyyyyyyyyyyyyyBss\n"
            "║ FileName: TEST.KEY          ║  |ByyyyyyyyyyynnnnnnnnnnnnyyyyyyBss\n"
            "╚═════════════════════════════╝  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBss\n"
            "                                 |wwsssssssssssssssssssssssssssssss\n");
}

TEST_F(StringFieldTest, EditingKeysAndTheWidthLimit) {
  type("abcdefghijklm");  // 13 typed, 12 kept
  machine.push_key(kPgDn);
  EXPECT_EQ(win.read(false), kPgDn);
  EXPECT_EQ(std::string(name), "ABCDEFGHIJKL");
  machine.push_key(kBackspace);
  machine.push_key(kLeft);
  machine.push_key(0x1E7A);  // z inserted before the last
  machine.push_key(kKeypadEnter);
  EXPECT_EQ(win.read(), kEnter);
  EXPECT_EQ(std::string(name), "ABCDEFGHIJZK");
}

TEST_F(StringFieldTest, EscAndPgDnEndWithoutConfirmingAndMovementStaysOnTheField) {
  type("ab");
  machine.push_key(kTab);
  machine.push_key(kDown);
  machine.push_key(kPgDn);
  EXPECT_EQ(win.read(), kPgDn);
  EXPECT_EQ(std::string(name), "AB          ");
  // The field was removed: a read without fields only waits for an ending key.
  type("x");
  machine.push_key(kEnter);
  EXPECT_EQ(win.read(), kEnter);
  EXPECT_EQ(std::string(name), "AB          ");
}

}  // namespace
