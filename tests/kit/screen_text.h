// Reading the machine's screen back in tests: a stretch of a row as text,
// one cell's attribute.
#pragma once

#include <string>

#include "pc/screen.h"
#include "tests/support/screen_text.h"

namespace kittest {

// Columns col1 to col2, both included.
inline std::string text(int row, int col1, int col2) { return testsupport::text(row, col1, col2 - col1 + 1); }

inline int attr(int row, int col) { return pc::screen().at(row, col).attr; }
inline int ch(int row, int col) { return pc::screen().at(row, col).ch; }

// True when every cell of the stretch has the attribute.
inline bool attrs(int row, int col1, int col2, int a) {
  for (int c = col1; c <= col2; ++c) {
    if (attr(row, c) != a) return false;
  }
  return true;
}

}  // namespace kittest
