// The readers of keys on the PC and the fold each applies to the enhanced
// codes: the standard BIOS read (int 0x16 functions 0x00 / 0x01), DOS
// console input and the kit's key read give the standard codes, so keypad
// Enter is Enter there; qlxtest's GetBiosKey clears the grey marker alone, so
// keypad Enter and slash are keys of their own (0x000D, 0x002F) for the test
// screen and the hot keys.  A grey key is its keypad twin everywhere.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "pc/dos.h"
#include "pc/key_codes.h"
#include "qlxtest/keycode.h"
#include "qlxtest/subio.h"
#include "tests/support/key_cases.h"
#include "tests/support/test_machine.h"

namespace {

struct KeyPath {
  const char *name;
  uint16_t (*read)();
};

uint16_t bios_read() { return pc::bios_key_read(0x00); }
uint16_t bios_peek() {
  uint16_t code = 0xDEAD;
  const bool waiting = pc::bios_key_peek(0x01, &code);
  pc::bios_key_read(0x10);
  return waiting ? code : 0xDEAD;
}
uint16_t kit_read() { return static_cast<uint16_t>(Win_getkey()); }
uint16_t poll_read() { return GetBiosKey(1); }
uint16_t wait_read() { return GetBiosKey(0); }

const KeyPath kStandardPaths[] = {{"BIOS read", bios_read}, {"BIOS peek", bios_peek}, {"kit", kit_read}};
const KeyPath kClearingPaths[] = {{"GetBiosKey poll", poll_read}, {"GetBiosKey wait", wait_read}};

TEST(KeyPaths, TheBiosAndTheKitGiveTheStandardCode) {
  pc::TestMachine machine;
  for (const KeyCase &c : kKeyCases) {
    for (const KeyPath &p : kStandardPaths) {
      machine.push_key(c.enhanced);
      EXPECT_EQ(p.read(), c.standard) << c.name << " through " << p.name;
    }
  }
}

TEST(KeyPaths, GetBiosKeyGivesTheCodeWithTheMarkerCleared) {
  pc::TestMachine machine;
  for (const KeyCase &c : kKeyCases) {
    for (const KeyPath &p : kClearingPaths) {
      machine.push_key(c.enhanced);
      EXPECT_EQ(p.read(), c.cleared) << c.name << " through " << p.name;
    }
  }
}

// DOS console input gives the standard code's character, or 0 and then its
// scan code.
TEST(KeyPaths, DosConsoleInputGivesTheStandardCodesBytes) {
  pc::TestMachine machine;
  for (const KeyCase &c : kKeyCases) {
    machine.push_key(c.enhanced);
    const uint8_t ch = pc::key_char(c.standard);
    EXPECT_EQ(pc::dos_getch(), ch) << c.name;
    if (ch == 0) {
      EXPECT_EQ(pc::dos_getch(), pc::key_scan(c.standard)) << c.name;
    }
  }
}

// Keypad Enter is Enter to the kit and the BIOS, and a key apart from Enter
// to GetBiosKey; main Enter is Enter to all of them.
TEST(KeyPaths, KeypadEnterIsEnterOnlyWhereTheStandardFoldApplies) {
  pc::TestMachine machine;
  for (const KeyPath &p : kStandardPaths) {
    machine.push_key(pc::key::kKeypadEnter);
    EXPECT_EQ(p.read(), KEY_ENTER) << p.name;
  }
  for (const KeyPath &p : kClearingPaths) {
    machine.push_key(pc::key::kKeypadEnter);
    EXPECT_EQ(p.read(), pc::key::kClearedKeypadEnter) << p.name;
    machine.push_key(pc::key::kEnter);
    EXPECT_EQ(p.read(), KEY_ENTER) << p.name;
  }
}

}  // namespace
