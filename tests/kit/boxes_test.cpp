// The yes/no box, the error box and the kit's key read.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "pc/dos.h"
#include "screen_text.h"
#include "tests/support/key_cases.h"
#include "tests/support/screen_picture.h"
#include "tests/support/test_machine.h"

using kittest::attr;
using kittest::text;
using testsupport::Legend;
using testsupport::picture;

namespace {

// Each test queues key codes on a simulated machine, calls one of the kit's blocking calls and
// checks its result, the screen, the bell count or the clock. Keys must be pushed before the call,
// since nothing else feeds it once it waits. To see a box while it is open, a test hooks a key
// whose function copies the screen into statics, then removes the hook so that later tests don't
// run it. The destructor closes the windows while the machine member still exists.
class BoxTest : public ::testing::Test {
 protected:
  ~BoxTest() override { Win_close_all(); }
  pc::TestMachine machine;
};

// Pairs a pushed key code with the int expected back: a yes/no answer in one test, a folded key
// code in another.
struct Answer {
  uint16_t key;
  int result;
};

TEST_F(BoxTest, YesNoTakesYNAndEscInEitherCase) {
  // The low byte is the character: 0x59 and 0x79 are Y and y, 0x4E and 0x6E are N and n, 0x1B is
  // Esc, which counts as no.
  const Answer answers[] = {{0x1559, 1}, {0x1579, 1}, {0x314E, 0}, {0x316E, 0}, {0x011B, 0}};
  for (const Answer &a : answers) {
    machine.push_key(0x1E61);  // other keys are passed over
    // Enter is passed over too, so the box has no default answer.
    machine.push_key(pc::key::kEnter);
    machine.push_key(a.key);
    EXPECT_EQ(Win_YesNo("Sure Exit (Y/N)", 0x47), a.result) << std::hex << a.key;
  }
}

TEST_F(BoxTest, YesNoDrawsTheQuestionInAOneLineWindowWithAShadow) {
  // Static because the hook's lambda captures nothing and can only reach variables that outlive
  // the stack frame.
  static pc::Screen seen;
  seen = pc::Screen{};
  Win_setonkey(0x1E00, [] { seen = pc::screen(); });
  // The hook key must come before Y, which closes the box.
  machine.push_key(0x1E00);
  machine.push_key(0x1559);
  EXPECT_EQ(Win_YesNo("Sure Exit (Y/N)", 0x47), 1);
  Win_setonkey(0, nullptr);
  const Legend legend = {{0x07, 'w'}, {0x47, 'r'}, {0x08, 's'}};
  // The picture starts at row 7, column 9. The 15-character question gets one blank before it and
  // " ? " after it, 19 columns, so with its borders the box spans columns 10 to 30.
  EXPECT_EQ(picture(seen, 7, 9, 5, 24, legend),
            "                        |wwwwwwwwwwwwwwwwwwwwwwww\n"
            " ┌───────────────────┐  |wrrrrrrrrrrrrrrrrrrrrrww\n"
            " │ Sure Exit (Y/N) ? │  |wrrrrrrrrrrrrrrrrrrrrrss\n"
            " └───────────────────┘  |wrrrrrrrrrrrrrrrrrrrrrss\n"
            "                        |wwwsssssssssssssssssssss\n");
  // closed again
  EXPECT_EQ(picture(7, 9, 5, 24, legend),
            "                        |wwwwwwwwwwwwwwwwwwwwwwww\n"
            "                        |wwwwwwwwwwwwwwwwwwwwwwww\n"
            "                        |wwwwwwwwwwwwwwwwwwwwwwww\n"
            "                        |wwwwwwwwwwwwwwwwwwwwwwww\n"
            "                        |wwwwwwwwwwwwwwwwwwwwwwww\n");
}

TEST_F(BoxTest, ErrorBoxBeepsAndClosesAfterTenSecondsOnTheClock) {
  const uint64_t bells = machine.bells();
  const uint64_t start = pc::clock_ms();
  // No key is queued, so only the timeout can end this call.
  Win_Error("Error flie name!");
  EXPECT_EQ(machine.bells(), bells + 1);
  EXPECT_GE(pc::clock_ms() - start, 10000u);
  EXPECT_LT(pc::clock_ms() - start, 10200u);
  EXPECT_EQ(text(11, 0, 79), std::string(80, ' '));
}

TEST_F(BoxTest, ErrorBoxLooksAndClosesOnAKey) {
  static std::string row10, row11;
  static int inner, border;
  Win_setonkey(0x1E00, [] {
    row10 = text(10, 0, 79);
    row11 = text(11, 0, 79);
    inner = attr(11, 40);
    border = attr(10, 40);
  });
  machine.push_key(0x1E00);
  machine.push_key(0x1E61);
  const uint64_t start = pc::clock_ms();
  Win_Error("Error flie name!");
  Win_setonkey(0, nullptr);
  // Less than ten seconds shows that the key closed the box, not the timeout.
  EXPECT_LT(pc::clock_ms() - start, 10000u);
  EXPECT_NE(row10.find(" Error "), std::string::npos);
  EXPECT_NE(row11.find(" Error flie name! "), std::string::npos);
  EXPECT_EQ(inner, 0x40);
  EXPECT_EQ(border, 0x4F);
}

TEST_F(BoxTest, KeyReadFoldsEnhancedCodes) {
  // A low byte of 0xE0 becomes 0, and a high byte of 0xE0 becomes the main key's scan code. Where
  // the other byte is 0, the code stays as it is.
  const Answer cases[] = {{0x48E0, 0x4800}, {0x47E0, 0x4700}, {0xE00D, 0x1C0D}, {0xE02F, 0x352F},
                          {0x75E0, 0x7500}, {0x1C0D, 0x1C0D}, {0x00E0, 0x00E0}, {0xE000, 0xE000}};
  for (const Answer &c : cases) {
    machine.push_key(c.key);
    EXPECT_EQ(Win_getkey(), c.result) << std::hex << c.key;
  }
}

// The kit folds every key as the standard BIOS read does (keypad Enter is
// Enter 0x1C0D, a grey key its keypad twin).
TEST_F(BoxTest, KeyReadFoldsAsTheStandardBiosRead) {
  for (const KeyCase &c : kKeyCases) {
    machine.push_key(c.enhanced);
    const uint16_t bios = pc::bios_key_read(0x00);
    // Pushed a second time because the BIOS read has already taken the first one.
    machine.push_key(c.enhanced);
    EXPECT_EQ(Win_getkey(), bios) << c.name;
    EXPECT_EQ(bios, c.standard) << c.name;
  }
}

TEST_F(BoxTest, HookIsNotReenteredWhileItRuns) {
  static int runs;
  static int inner_key;
  runs = 0;
  Win_setonkey(0x2D00, [] {
    ++runs;
    inner_key = Win_getkey();  // the hooked key reaches the hook's own read
  });
  machine.push_key(0x2D00);
  machine.push_key(0x2D00);
  machine.push_key(0x1E61);
  // The first 0x2D00 starts the hook, the hook's own read takes the second, and this read goes on
  // to return 0x1E61.
  EXPECT_EQ(Win_getkey(), 0x1E61);
  Win_setonkey(0, nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(inner_key, 0x2D00);
}

// A read for one key more than the test pressed (a key folded to a code the
// reader passes over, say) fails at once, naming the wait, rather than
// waiting for ever.
TEST(BoxDeathTest, AReadForAKeyThatNeverComesFailsNamingTheWait) {
  // This style runs the test binary afresh for the child instead of only forking, so the machine
  // is built inside the death statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        pc::TestMachine machine;
        machine.push_key(0x1E61);
        (void)Win_getkey();
        (void)Win_getkey();
      },
      "WaitForEvent: the program has waited [0-9]+ ms of machine time with nothing pending and no step is left");
}

TEST_F(BoxTest, CursorAndSwitches) {
  Win_hidecur();
  EXPECT_FALSE(pc::screen().cursor_visible);
  Win_showcur();
  EXPECT_TRUE(pc::screen().cursor_visible);
  const uint64_t bells = machine.bells();
  Win_beep();
  EXPECT_EQ(machine.bells(), bells + 1);
  Win_mouse_mode(2);
  EXPECT_TRUE(machine.mouse_pointer_shown());
  VGA_setblink(0);
  EXPECT_FALSE(pc::screen().blink);
  VGA_setblink(1);
  EXPECT_TRUE(pc::screen().blink);
  VGA_fontload();
}

}  // namespace
