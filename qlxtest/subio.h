// Keyboard and mouse polling shared by the interactive screens: GetBiosKey
// (the enhanced keys' grey marker cleared, pc::clear_grey_marker; in poll
// mode -1 for nothing, -2 for a left click in the click area) and the click
// area itself.
#pragma once

#include <cstdint>

constexpr uint16_t KEY_NONE = 0xFFFF;   // GetBiosKey poll: nothing waiting
constexpr uint16_t KEY_CLICK = 0xFFFE;  // GetBiosKey poll: a click in the area

extern int16_t MouseClickRow;
extern int16_t MouseClickCol1;
extern int16_t MouseClickCol2;

void SetMouseClickArea(int row, int col1, int col2);
uint16_t GetBiosKey(int mode);
