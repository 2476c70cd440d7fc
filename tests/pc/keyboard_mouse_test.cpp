// The BIOS keyboard service, DOS console input and the mouse driver.
#include <gtest/gtest.h>

#include <thread>

#include "pc/dos.h"
#include "tests/support/key_cases.h"
#include "tests/support/test_machine.h"

namespace {

using pc::TestMachine;

// One stored key is seen through both function sets: 0x10 and 0x11 return it as pushed, 0x00 and
// 0x01 return it folded. The buffer therefore has to keep the enhanced code and fold only on the
// way out.
TEST(Keyboard, EnhancedAndStandardFunctionsGiveTheirCodes) {
  TestMachine machine;
  for (const KeyCase &c : kKeyCases) {
    // Starts as a value no peek should leave behind, so a peek that returns true without storing a
    // code shows up.
    uint16_t code = 0xDEAD;
    machine.push_key(c.enhanced);
    ASSERT_TRUE(pc::bios_key_peek(0x11, &code)) << c.name;
    EXPECT_EQ(code, c.enhanced) << c.name;
    // A peek must leave the key in place: this second peek and the read after it still find the
    // key the first one saw. Only the read takes it, which the last peek confirms.
    ASSERT_TRUE(pc::bios_key_peek(0x01, &code)) << c.name;
    EXPECT_EQ(code, c.standard) << c.name;
    EXPECT_EQ(pc::bios_key_read(0x00), c.standard) << c.name;
    EXPECT_FALSE(pc::bios_key_peek(0x11, &code)) << c.name;

    // Pushed again because the standard read above consumed the key.
    machine.push_key(c.enhanced);
    EXPECT_EQ(pc::bios_key_read(0x10), c.enhanced) << c.name;
  }
}

TEST(Keyboard, BufferHoldsSixteenKeysAndDropsTheSeventeenthWithABell) {
  TestMachine machine;
  // The keys are 0x1E01 to 0x1E11. The first sixteen fill the buffer; the last is dropped and
  // rings once, so the reads below end at 0x1E10.
  for (uint16_t k = 1; k <= 17; ++k) machine.push_key(static_cast<uint16_t>(0x1E00 + k));
  EXPECT_EQ(machine.bells(), 1u);
  for (uint16_t k = 1; k <= 16; ++k) EXPECT_EQ(pc::bios_key_read(0x10), 0x1E00 + k);
  uint16_t code = 0;
  EXPECT_FALSE(pc::bios_key_peek(0x11, &code));
  // Room again once keys were taken.
  machine.push_key(0x011B);
  // Still the one bell from before: a key that finds room does not ring.
  EXPECT_EQ(machine.bells(), 1u);
  EXPECT_EQ(pc::bios_key_read(0x10), 0x011B);
}

// type_key differs from push_key when the buffer is full: the key waits in a second queue instead
// of being dropped.
TEST(Keyboard, TypedKeysBeyondTheBufferWaitInTypeAheadInOrder) {
  TestMachine machine;
  // A paste of 100 keys: none lost, none reordered, no bell.
  for (uint16_t k = 0; k < 100; ++k) machine.type_key(static_cast<uint16_t>(0x1E00 + k));
  EXPECT_EQ(machine.bells(), 0u);
  // After 50 reads 50 keys remain, of which the buffer can hold 16, so type-ahead is still in use
  // when Esc is typed. Esc must not slip into a freed buffer place ahead of them.
  for (uint16_t k = 0; k < 50; ++k) EXPECT_EQ(pc::bios_key_read(0x10), 0x1E00 + k);
  // A key typed while type-ahead still holds keys goes after them.
  machine.type_key(0x011B);
  for (uint16_t k = 50; k < 100; ++k) EXPECT_EQ(pc::bios_key_read(0x10), 0x1E00 + k);
  EXPECT_EQ(pc::bios_key_read(0x10), 0x011B);
  uint16_t code = 0;
  EXPECT_FALSE(pc::bios_key_peek(0x11, &code));
}

TEST(Keyboard, TypeAheadIsBoundedAndRingsWhenFull) {
  TestMachine machine;
  // 16 keys fit the buffer and 4096 more the type-ahead, so 4112 are taken silently and the next
  // one rings.
  for (int k = 0; k < 16 + 4096; ++k) machine.type_key(0x1E61);
  EXPECT_EQ(machine.bells(), 0u);
  machine.type_key(0x1E62);
  EXPECT_EQ(machine.bells(), 1u);
}

TEST(Keyboard, ReadWaitsForAKeyFromAnotherThread) {
  TestMachine machine;
  TestMachine::Feed typing(machine);  // the typist's key may come after the read waits
  // The thread holds the machine by reference, so it is joined before the machine goes out of
  // scope. The test passes whether the push comes before the read or while it waits.
  std::thread typist([&] { machine.push_key(0x1C0D); });
  EXPECT_EQ(pc::bios_key_read(0x10), 0x1C0D);
  typist.join();
}

TEST(Keyboard, DosGetchGivesZeroThenTheScanCodeOfExtendedKeys) {
  TestMachine machine;
  struct Case {
    uint16_t key;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {0x1E61, {0x61}},        // a
      {0x48E0, {0x00, 0x48}},  // grey Up, folded
      {0x3B00, {0x00, 0x3B}},  // F1
      {0x7500, {0x00, 0x75}},  // Ctrl-End
      {0xE00D, {0x0D}},        // keypad Enter
      {0x011B, {0x1B}},        // Esc
  };
  // All six keys are queued before the first read. The second byte of an extended key must then
  // come from that same key and not from the next one in the buffer.
  for (const Case &c : cases) machine.push_key(c.key);
  for (const Case &c : cases) {
    for (uint8_t byte : c.bytes) EXPECT_EQ(pc::dos_getch(), byte) << std::hex << c.key;
  }
  // The nine bytes expected above use up exactly the six keys; no half-read key may remain.
  uint16_t code = 0;
  EXPECT_FALSE(pc::bios_key_peek(0x11, &code));
}

TEST(Mouse, PressCountsAreConsumedPerButtonWithThePositionInPixels) {
  TestMachine machine;
  EXPECT_TRUE(pc::mouse_reset());
  // The arguments are button, text row and column, while the driver reports x from the column and
  // y from the row, at 8 pixels a cell.
  machine.mouse_press(0, 1, 5);
  machine.mouse_press(0, 3, 30);
  machine.mouse_press(1, 24, 79);
  int x = -1;
  int y = -1;
  // Both presses are counted but only the last position is kept: row 3, column 30 gives x 240 and
  // y 24. Asking also sets this button's count back to zero and leaves button 1's press alone.
  EXPECT_EQ(pc::mouse_presses(0, &x, &y), 2);
  EXPECT_EQ(x, 30 * 8);
  EXPECT_EQ(y, 3 * 8);
  EXPECT_EQ(pc::mouse_presses(0, &x, &y), 0);
  EXPECT_EQ(pc::mouse_presses(2, &x, &y), 0);
  EXPECT_EQ(pc::mouse_presses(1, &x, &y), 1);
  EXPECT_EQ(x, 79 * 8);
  EXPECT_EQ(y, 24 * 8);
  EXPECT_EQ(pc::mouse_presses(1, &x, &y), 0);
  EXPECT_EQ(pc::mouse_presses(7, &x, &y), 0);  // no such button
}

TEST(Mouse, ResetClearsCountsAndHidesThePointer) {
  TestMachine machine;
  machine.mouse_press(0, 2, 2);
  EXPECT_TRUE(pc::mouse_reset());
  int x = 0;
  int y = 0;
  EXPECT_EQ(pc::mouse_presses(0, &x, &y), 0);
  EXPECT_FALSE(machine.mouse_pointer_shown());
  pc::mouse_show();
  EXPECT_TRUE(machine.mouse_pointer_shown());
  // Had this second show been counted, the single hide below would not be enough to hide the
  // pointer.
  pc::mouse_show();  // the counter stops at shown
  pc::mouse_hide();
  EXPECT_FALSE(machine.mouse_pointer_shown());
  // Hides do add up, unlike shows: the pointer is now two below shown, so the first show leaves it
  // hidden and the second brings it back.
  pc::mouse_hide();
  pc::mouse_show();
  EXPECT_FALSE(machine.mouse_pointer_shown());  // two hides need two shows
  pc::mouse_show();
  EXPECT_TRUE(machine.mouse_pointer_shown());
}

TEST(Mouse, AbsentDriverReportsNothing) {
  pc::Machine machine(pc::MachineOptions{false, false});
  EXPECT_FALSE(pc::mouse_reset());
  // Without a driver a press must not be counted, nor may a later show bring up the pointer.
  machine.mouse_press(0, 1, 1);
  int x = 0;
  int y = 0;
  EXPECT_EQ(pc::mouse_presses(0, &x, &y), 0);
  pc::mouse_show();
  EXPECT_FALSE(machine.mouse_pointer_shown());
}

}  // namespace
