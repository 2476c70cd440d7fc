// The PC's colour text screen: 25 rows of 80 cells, each a character byte
// (code page 437, or a GB2312 byte in the Chinese build) and an attribute
// byte, as in text video memory at B800:0000; the cursor and the blink switch.
//
// How it works: the screen is plain memory owned by the machine.  Whoever draws
// (the window kit, the console run time) writes cells directly; the host's
// presenter compares each frame with the last one it showed, so no dirty
// marking is needed.  Only the main flow touches it.
//
// Beside each cell the screen keeps who wrote it (`kind`), which the video
// memory of a PC does not hold: a display that draws two-byte characters (the
// Chinese build) joins two cells into one character only where a program
// wrote text, never over the PC's own drawing glyphs (borders, box lines,
// shadows, fills), whose bytes fall into the same range.  The window kit and
// the console run time tag every cell they write.  A cell written straight
// into screen memory keeps its old kind; on a fresh screen that is Unknown,
// which the display judges by the cells' looks.  The kind is no part of the
// screen dump.
#pragma once

#include <cstdint>
#include <cstring>

namespace pc {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

// Who wrote a cell.
enum class CellKind : uint8_t {
  kUnknown = 0,  // written straight into screen memory: judged by its looks
  kText = 1,     // written as text: may join its neighbour into a character
  kDrawing = 2,  // border, box line, shadow, fill: never part of a character
};

struct Screen {
  Cell cells[kRows][kCols];
  CellKind kind[kRows][kCols] = {};
  int cursor_row = 0;  // 0-based screen position
  int cursor_col = 0;
  bool cursor_visible = true;
  bool blink = true;  // false: attribute bit 7 is a bright background

  Cell &at(int row, int col) { return cells[row][col]; }
  const Cell &at(int row, int col) const { return cells[row][col]; }
  void put(int row, int col, Cell cell, CellKind k) {
    cells[row][col] = cell;
    kind[row][col] = k;
  }
  static bool inside(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }
};

// Whether two frames show the same: cells, kinds, cursor and blink switch.
// The machine asks it before presenting, the terminal display before drawing.
inline bool same_frame(const Screen &a, const Screen &b) {
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && std::memcmp(a.kind, b.kind, sizeof a.kind) == 0 &&
         a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col && a.cursor_visible == b.cursor_visible &&
         a.blink == b.blink;
}

// The screen of the running machine.
Screen &screen();

}  // namespace pc
