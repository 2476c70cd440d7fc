// Keyboard and mouse polling.  In poll mode the mouse is asked only when no
// key waits, and each ask consumes the press count, so a press outside the
// click area is thrown away rather than reported later.  Keys come from the
// enhanced BIOS functions with the grey marker byte cleared: grey keys give
// their keypad twins' codes (grey Home 0x4700), while keypad Enter and slash
// keep codes of their own (0x000D, 0x002F), so a hot key file can bind them
// apart from the main Enter and slash.  Every table of qlxtest compares
// against these codes.
#include "qlxtest/subio.h"

#include "pc/dos.h"
#include "pc/key_codes.h"

int16_t MouseClickRow = 0;
int16_t MouseClickCol1 = 0;
int16_t MouseClickCol2 = 0;

namespace {

constexpr uint8_t kPeekEnhanced = 0x11;
constexpr uint8_t kReadEnhanced = 0x10;
constexpr int kLeftButton = 0;
constexpr int kPixelsPerCell = 8;

bool click_in_area() {
  int x = 0;
  int y = 0;
  if (pc::mouse_presses(kLeftButton, &x, &y) <= 0) return false;
  const int row = y / kPixelsPerCell;
  const int col = x / kPixelsPerCell;
  return row == MouseClickRow && col >= MouseClickCol1 && col <= MouseClickCol2;
}

}  // namespace

void SetMouseClickArea(int row, int col1, int col2) {
  MouseClickRow = static_cast<int16_t>(row);
  MouseClickCol1 = static_cast<int16_t>(col1);
  MouseClickCol2 = static_cast<int16_t>(col2);
}

uint16_t GetBiosKey(int mode) {
  if (mode > 0 && !pc::bios_key_peek(kPeekEnhanced, nullptr)) {
    return click_in_area() ? KEY_CLICK : KEY_NONE;
  }
  return pc::clear_grey_marker(pc::bios_key_read(kReadEnhanced));
}
