// Cells of a byte display as a picture.  The display draws each byte as a
// cell of three columns on two rows: its hex on the upper row, its name or
// character on the row below.  n cells side by side, from the one whose
// upper part is at screen (row, col), make a picture of two rows and 3 * n
// columns, compared whole as screen_picture.h says:
//
//   EXPECT_EQ(byte_cells(3, 1, 2, {{0x06, 'h'}, {0x0E, 'y'}}),
//             "0D 41 |hhhhhh\n"
//             "CR  A |yyyyyy\n");
#pragma once

#include <string>

#include "pc/screen.h"
#include "tests/support/screen_picture.h"

namespace testsupport {

inline std::string byte_cells(const pc::Screen &s, int row, int col, int n, const Legend &legend) {
  return picture(s, row, col, 2, 3 * n, legend);
}
inline std::string byte_cells(int row, int col, int n, const Legend &legend) {
  return byte_cells(pc::screen(), row, col, n, legend);
}

}  // namespace testsupport
