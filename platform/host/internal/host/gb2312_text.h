// GB2312 text in PC screen memory, as a Chinese-capable text display shows it.
//
// A Chinese DOS display draws a lead byte (0xA1-0xF7) followed by a trail byte
// (0xA1-0xFE) in the next cell of the same row as one character over both
// cells.  Pairs are found left to right, so a lead byte that starts a pair
// cannot be the trail of another.  The PC's own glyphs (box lines, shades)
// fall into the same byte range, so the screen's cell kinds decide:
// - two Text cells pair whatever their attributes (a character may be half
//   highlighted, half in a shadow);
// - a Drawing cell never pairs (borders, box lines, shadows, fills);
// - where a cell's origin is Unknown (written straight into screen memory),
//   its looks decide: both cells must carry the same attribute (a border next
//   to text is not a character), and cells inside a run of three or more
//   equal cells (byte and attribute) are never paired (the shaded desktop,
//   border lines, fills).
// Conversion uses glibc's iconv (GB2312 -> wchar_t).
#pragma once

#include <cstdint>

#include "pc/screen.h"

namespace host {

inline bool gb2312_lead(uint8_t b) { return b >= 0xA1 && b <= 0xF7; }
inline bool gb2312_trail(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// One converter (an iconv descriptor).  Not thread-safe; one per presenter.
class Gb2312Converter {
 public:
  Gb2312Converter();
  ~Gb2312Converter();
  Gb2312Converter(const Gb2312Converter &) = delete;
  Gb2312Converter &operator=(const Gb2312Converter &) = delete;

  bool ok() const;
  // The character of a lead / trail pair; false if the pair is not a GB2312
  // character (unassigned code, bytes out of range).
  bool convert(uint8_t lead, uint8_t trail, wchar_t *out);

 private:
  void *cd_;  // iconv_t
};

// Which cells of `row` start a pair: starts[c] is true when cells c and c+1
// form one GB2312 character (its glyph in glyphs[c]).  `kinds` are the cells'
// kinds (pc::Screen::kind of the same row).
void find_gb2312_pairs(const pc::Cell (&row)[pc::kCols], const pc::CellKind (&kinds)[pc::kCols], Gb2312Converter &conv,
                       bool (&starts)[pc::kCols], wchar_t (&glyphs)[pc::kCols]);
// The same for a row whose every cell is of unknown origin.
void find_gb2312_pairs(const pc::Cell (&row)[pc::kCols], Gb2312Converter &conv, bool (&starts)[pc::kCols],
                       wchar_t (&glyphs)[pc::kCols]);

}  // namespace host
