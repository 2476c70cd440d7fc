// A region of the screen as a picture, compared whole.  Each row of the
// region becomes one line: its characters, a bar, then its attributes, one
// letter a cell from a legend the test gives:
//
//   EXPECT_EQ(picture(5, 10, 2, 6, {{0x1F, 'B'}, {0x17, '.'}, {0x08, 's'}}),
//             "╔════╗|BBBBBB\n"
//             "║ab  ║|B..B.B\n");
//
// A failing comparison prints both pictures (GoogleTest shows a line diff
// of multi-line strings), so the test says what was drawn, not one cell.
// Characters show as the PC draws them: printable ASCII as itself, the box
// lines, shades and blocks as their Unicode glyphs, anything else as '?'.
// An attribute missing from the legend shows as '?' and is named, with its
// first cell, on a last line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pc/screen.h"

namespace testsupport {

using Legend = std::vector<std::pair<uint8_t, char>>;

inline const char *picture_glyph(uint8_t ch) {
  // clang-format off
  static const std::pair<uint8_t, const char *> kGlyphs[] = {
      {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"}, {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"},
      {0xB3, "│"}, {0xC4, "─"}, {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"}, {0xD9, "┘"},
      {0xBA, "║"}, {0xCD, "═"}, {0xC9, "╔"}, {0xBB, "╗"}, {0xC8, "╚"}, {0xBC, "╝"},
      {0xD5, "╒"}, {0xB8, "╕"}, {0xD4, "╘"}, {0xBE, "╛"}, {0xD6, "╓"}, {0xB7, "╖"},
      {0xD3, "╙"}, {0xBD, "╜"}, {0xC3, "├"}, {0xB4, "┤"}, {0xC2, "┬"}, {0xC1, "┴"},
      {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"},
  };
  // clang-format on
  for (const auto &[code, glyph] : kGlyphs) {
    if (code == ch) return glyph;
  }
  return nullptr;
}

inline std::string picture(const pc::Screen &s, int top, int left, int rows, int cols, const Legend &legend) {
  std::string out, unknown;
  for (int r = top; r < top + rows; ++r) {
    std::string attrs;
    for (int c = left; c < left + cols; ++c) {
      const pc::Cell cell = s.at(r, c);
      if (cell.ch >= 0x20 && cell.ch < 0x7F) {
        out += static_cast<char>(cell.ch);
      } else if (const char *glyph = picture_glyph(cell.ch)) {
        out += glyph;
      } else {
        out += '?';
      }
      char letter = '?';
      for (const auto &[attr, l] : legend) {
        if (attr == cell.attr) letter = l;
      }
      if (letter == '?' && unknown.empty()) {
        char note[64];
        std::snprintf(note, sizeof note, "? = 0x%02X first at (%d, %d)\n", cell.attr, r, c);
        unknown = note;
      }
      attrs += letter;
    }
    out += '|';
    out += attrs;
    out += '\n';
  }
  return out + unknown;
}
inline std::string picture(int top, int left, int rows, int cols, const Legend &legend) {
  return picture(pc::screen(), top, left, rows, cols, legend);
}

}  // namespace testsupport
