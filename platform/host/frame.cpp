#include "host/frame.h"

#include <cwchar>

#include "host/cp437.h"
#include "host/gb2312_text.h"

namespace host {

void layout_frame(const pc::Screen &screen, Gb2312Converter *gb2312, Frame &out) {
  for (int r = 0; r < pc::kRows; ++r) layout_row(screen, r, gb2312, out.cells[r]);
}

void layout_row(const pc::Screen &screen, int r, Gb2312Converter *gb2312, Glyph (&dst)[pc::kCols]) {
  const auto &row = screen.cells[r];
  for (int c = 0; c < pc::kCols; ++c) dst[c] = Glyph{cp437_glyph(row[c].ch), row[c].attr, Glyph::kSingle};
  if (!gb2312) return;
  bool starts[pc::kCols];
  wchar_t glyphs[pc::kCols];
  find_gb2312_pairs(row, screen.kind[r], *gb2312, starts, glyphs);
  for (int c = 0; c + 1 < pc::kCols; ++c) {
    if (!starts[c]) continue;
    // A GB2312 symbol that the terminal draws one cell wide (a line, a
    // Greek letter) keeps the character's two cells: glyph, then a blank.
    int width = wcwidth(glyphs[c]);
    if (width == 1) {
      dst[c] = Glyph{glyphs[c], row[c].attr, Glyph::kSingle};
      dst[c + 1] = Glyph{L' ', row[c].attr, Glyph::kSingle};
    } else {
      dst[c] = Glyph{glyphs[c], row[c].attr, Glyph::kWideLeft};
      dst[c + 1] = Glyph{0, row[c].attr, Glyph::kWideRight};
    }
    ++c;
  }
}

}  // namespace host
