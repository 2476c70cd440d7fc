// A region of the screen as a picture (screen_picture.h), named the way the
// console run time names its windows: 1-based columns and rows, left, top,
// right and bottom all included, as window() takes them.
//
//   window(11, 3, 20, 5);
//   ...
//   EXPECT_EQ(conio_picture(11, 3, 20, 5, {{0x1C, 'r'}}), "...");
#pragma once

#include <string>

#include "pc/screen.h"
#include "tests/support/screen_picture.h"

namespace testsupport {

inline std::string conio_picture(const pc::Screen &s, int left, int top, int right, int bottom, const Legend &legend) {
  return picture(s, top - 1, left - 1, bottom - top + 1, right - left + 1, legend);
}
inline std::string conio_picture(int left, int top, int right, int bottom, const Legend &legend) {
  return conio_picture(pc::screen(), left, top, right, bottom, legend);
}

}  // namespace testsupport
