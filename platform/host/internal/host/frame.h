// A presented frame: what each cell of the 25 x 80 screen shows on the
// terminal, and which cells changed from one frame to the next.
//
// layout_frame() turns screen memory into glyphs: code page 437 for every
// cell, or, in the Chinese build, one double-width GB2312 character over a
// lead and a trail cell that the screen's cell kinds let pair (gb2312_text.h;
// the trail cell then holds part == kWideRight and no glyph of its own).  for_each_changed() compares two frames and calls back
// once for each glyph to redraw, at the glyph's first column, so a changed
// trail cell redraws its whole character and a character that turns into two
// single cells (or back) is drawn over every cell it touched.
#pragma once

#include <cstdint>
#include <cstring>

#include "pc/screen.h"

namespace host {

class Gb2312Converter;

struct Glyph {
  enum Part : uint8_t { kSingle, kWideLeft, kWideRight };
  wchar_t ch = L' ';
  uint8_t attr = 0x07;
  uint8_t part = kSingle;
  bool operator==(const Glyph &) const = default;
};

struct Frame {
  Glyph cells[pc::kRows][pc::kCols];
};

// `gb2312` null: code page 437 only.
void layout_frame(const pc::Screen &screen, Gb2312Converter *gb2312, Frame &out);
// One row of it (a row's glyphs depend on that row of the screen alone).
void layout_row(const pc::Screen &screen, int row, Gb2312Converter *gb2312, Glyph (&out)[pc::kCols]);
// Whether row `row` of two screens holds the same cells and kinds.
inline bool same_row(const pc::Screen &a, const pc::Screen &b, int row) {
  return std::memcmp(a.cells[row], b.cells[row], sizeof a.cells[row]) == 0 &&
         std::memcmp(a.kind[row], b.kind[row], sizeof a.kind[row]) == 0;
}

// fn(row, col, glyph) for each glyph of `now` that differs from `before`,
// in the rows `rows` marks (null: every row).
template <class Fn>
void for_each_changed(const Frame &before, const Frame &now, Fn &&fn, const bool *rows = nullptr) {
  for (int r = 0; r < pc::kRows; ++r) {
    if (rows && !rows[r]) continue;
    int last = -1;
    for (int c = 0; c < pc::kCols; ++c) {
      if (before.cells[r][c] == now.cells[r][c]) continue;
      int start = (now.cells[r][c].part == Glyph::kWideRight && c > 0) ? c - 1 : c;
      if (start == last) continue;
      last = start;
      fn(r, start, now.cells[r][start]);
    }
  }
}

}  // namespace host
