// GetBiosKey: enhanced-key folding, poll and wait modes, the click area.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pc/dos.h"
#include "qlxtest/subio.h"
#include "tests/support/key_cases.h"
#include "tests/support/test_machine.h"

namespace {

class SubIoTest : public ::testing::Test {
 protected:
  pc::TestMachine machine;
  void SetUp() override { SetMouseClickArea(1, 0, 30); }
};

// The marker byte alone is cleared: keypad Enter, Ctrl-Enter and slash keep
// codes apart from the main keys, grey keys read as their keypad twins.
TEST_F(SubIoTest, ClearsTheGreyMarkerOfTheEnhancedCodes) {
  // clang-format off
  const uint16_t cases[][2] = {
      {0xE00D, 0x000D},  // keypad Enter: no scan code, not the main Enter
      {0xE00A, 0x000A},  // keypad Ctrl-Enter
      {0xE02F, 0x002F},  // keypad slash: not the main slash key
      {0x1C0D, 0x1C0D},  // main Enter stays itself
      {0x352F, 0x352F},  // main slash stays itself
      {0x47E0, 0x4700},  // grey Home
      {0x48E0, 0x4800},  // grey Up
      {0x75E0, 0x7500},  // grey Ctrl-End
      {0x93E0, 0x9300},  // grey Ctrl-Del
      {0x00E0, 0x00E0},  // 0xE0 under a zero scan byte stays
      {0xE000, 0xE000},  // 0xE0 over a zero character stays
      {0x1E41, 0x1E41},
      {0x3B00, 0x3B00},
      {0x0000, 0x0000},  // a waiting key of code 0 is returned as 0
  };
  // clang-format on
  for (const auto &c : cases) {
    SCOPED_TRACE(c[0]);
    machine.push_key(c[0]);
    EXPECT_EQ(GetBiosKey(1), c[1]);
    machine.push_key(c[0]);
    EXPECT_EQ(GetBiosKey(0), c[1]);
  }
}

// Every key of the shared table, in both modes, against the fold written out.
TEST_F(SubIoTest, GivesTheClearedCodeOfEveryKey) {
  for (const KeyCase &c : kKeyCases) {
    machine.push_key(c.enhanced);
    EXPECT_EQ(GetBiosKey(1), c.cleared) << c.name;
    machine.push_key(c.enhanced);
    EXPECT_EQ(GetBiosKey(0), c.cleared) << c.name;
  }
}

TEST_F(SubIoTest, PollWithNothingWaitingGivesMinusOne) {
  EXPECT_EQ(GetBiosKey(1), KEY_NONE);
  EXPECT_EQ(GetBiosKey(5), KEY_NONE);
}

TEST_F(SubIoTest, ClickAreaIsOneRowBetweenTwoColumnsInclusive) {
  struct Press {
    int button, row, col;
    uint16_t result;
  };
  // clang-format off
  const Press cases[] = {
      {0, 1, 30, KEY_CLICK}, {0, 1, 0, KEY_CLICK},  {0, 1, 15, KEY_CLICK},
      {0, 1, 31, KEY_NONE},  {0, 0, 10, KEY_NONE},  {0, 2, 10, KEY_NONE},
      {1, 1, 10, KEY_NONE},  // right button
  };
  // clang-format on
  for (const Press &p : cases) {
    SCOPED_TRACE(testing::Message() << p.button << " " << p.row << "," << p.col);
    machine.mouse_press(p.button, p.row, p.col);
    EXPECT_EQ(GetBiosKey(1), p.result);
    EXPECT_EQ(GetBiosKey(1), KEY_NONE);  // each poll consumes the presses
  }
}

TEST_F(SubIoTest, LastPressDecidesAndAMissIsDiscarded) {
  machine.mouse_press(0, 1, 40);
  machine.mouse_press(0, 1, 5);
  EXPECT_EQ(GetBiosKey(1), KEY_CLICK);
  machine.mouse_press(0, 1, 5);
  machine.mouse_press(0, 1, 40);
  EXPECT_EQ(GetBiosKey(1), KEY_NONE);
  SetMouseClickArea(4, 15, 61);
  EXPECT_EQ(MouseClickRow, 4);
  EXPECT_EQ(MouseClickCol1, 15);
  EXPECT_EQ(MouseClickCol2, 61);
  machine.mouse_press(0, 4, 61);
  EXPECT_EQ(GetBiosKey(1), KEY_CLICK);
}

TEST_F(SubIoTest, KeysComeBeforeClicksAndWaitModeIgnoresTheMouse) {
  machine.mouse_press(0, 1, 3);
  machine.push_key(0x1E41);
  EXPECT_EQ(GetBiosKey(1), 0x1E41);  // the click is not asked for
  machine.push_key(0x3062);
  EXPECT_EQ(GetBiosKey(0), 0x3062);
  EXPECT_EQ(GetBiosKey(1), KEY_CLICK);  // still there
}

TEST_F(SubIoTest, WaitModeWaitsForAKey) {
  machine.mouse_press(0, 1, 3);
  pc::TestMachine::Feed typing(machine);  // the typists' keys may come after the reads wait
  std::thread typist([&] { machine.push_key(0x2E63); });
  EXPECT_EQ(GetBiosKey(0), 0x2E63);
  typist.join();
  // any mode below 1 waits too, and never reports the click
  std::thread second([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let it find no key first
    machine.push_key(0x48E0);
  });
  EXPECT_EQ(GetBiosKey(-1), 0x4800);
  second.join();
  EXPECT_EQ(GetBiosKey(1), KEY_CLICK);
}

}  // namespace
