// Reading the machine's text screen back in tests: n cells of a row as text,
// the one attribute n cells share (or -1 when they differ), and one cell of
// a byte display, which draws each byte as three columns on an upper row and
// three on the row below. Each comes for a given screen (a copy taken while
// a dialog was open) and for the live screen.
#pragma once

#include <string>

#include "pc/screen.h"

namespace testsupport {

inline std::string text(const pc::Screen &s, int row, int col, int n) {
  std::string out;
  for (int c = col; c < col + n; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}
inline std::string text(int row, int col, int n) { return text(pc::screen(), row, col, n); }

// The attribute of n cells, or -1 when they differ.
inline int attrs(const pc::Screen &s, int row, int col, int n) {
  const int first = s.at(row, col).attr;
  for (int c = col + 1; c < col + n; ++c) {
    if (s.at(row, c).attr != first) return -1;
  }
  return first;
}
inline int attrs(int row, int col, int n) { return attrs(pc::screen(), row, col, n); }

// One cell of a byte display, its upper part at screen (row, col).
struct CellView {
  std::string upper, lower;
  int upper_attr, lower_attr;
};
inline CellView cell_view(const pc::Screen &s, int row, int col) {
  return {text(s, row, col, 3), text(s, row + 1, col, 3), attrs(s, row, col, 3), attrs(s, row + 1, col, 3)};
}

}  // namespace testsupport
