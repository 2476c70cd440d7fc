#include "host/frame.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <utility>
#include <vector>

#include "host/gb2312_text.h"

namespace {

using Spot = std::pair<int, int>;

void put(pc::Screen &s, int row, int col, const char *text, uint8_t attr = 0x07) {
  for (size_t i = 0; text[i]; ++i) s.at(row, col + static_cast<int>(i)) = pc::Cell{static_cast<uint8_t>(text[i]), attr};
}

std::vector<Spot> changed(const host::Frame &a, const host::Frame &b) {
  std::vector<Spot> out;
  host::for_each_changed(a, b, [&](int r, int c, const host::Glyph &) { out.emplace_back(r, c); });
  return out;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
  host::Gb2312Converter conv;
};

TEST_F(FrameTest, CodePage437CellsAreSingleGlyphsWithTheirAttribute) {
  pc::Screen s;
  s.at(0, 0) = pc::Cell{0xB2, 0x17};
  s.at(24, 79) = pc::Cell{0x18, 0x4F};
  host::Frame f;
  host::layout_frame(s, nullptr, f);
  EXPECT_EQ(f.cells[0][0], (host::Glyph{0x2593, 0x17, host::Glyph::kSingle}));
  EXPECT_EQ(f.cells[24][79], (host::Glyph{0x2191, 0x4F, host::Glyph::kSingle}));
  EXPECT_EQ(f.cells[12][40], (host::Glyph{L' ', 0x07, host::Glyph::kSingle}));
}

TEST_F(FrameTest, Gb2312PairsBecomeOneWideGlyphOnlyInTheChineseBuild) {
  pc::Screen s;
  put(s, 3, 10, "\xB2\xE2\xCA\xD4", 0x1E);
  host::Frame cn, en;
  host::layout_frame(s, &conv, cn);
  host::layout_frame(s, nullptr, en);
  EXPECT_EQ(cn.cells[3][10], (host::Glyph{0x6D4B, 0x1E, host::Glyph::kWideLeft}));
  EXPECT_EQ(cn.cells[3][11].part, host::Glyph::kWideRight);
  EXPECT_EQ(cn.cells[3][12], (host::Glyph{0x8BD5, 0x1E, host::Glyph::kWideLeft}));
  EXPECT_EQ(en.cells[3][10], (host::Glyph{0x2593, 0x1E, host::Glyph::kSingle}));  // 0xB2 in CP437
  // A GB2312 line drawing symbol one cell wide keeps both cells: glyph, blank.
  put(s, 4, 0, "\xA9\xA4", 0x70);
  host::layout_frame(s, &conv, cn);
  EXPECT_EQ(cn.cells[4][0], (host::Glyph{0x2500, 0x70, host::Glyph::kSingle}));
  EXPECT_EQ(cn.cells[4][1], (host::Glyph{L' ', 0x70, host::Glyph::kSingle}));
}

TEST_F(FrameTest, TheScreensCellKindsDecideWhatPairs) {
  pc::Screen s;
  // A shadow two columns wide over the shaded desktop, then the same bytes
  // as text, then a character whose trail lies in a shadow.
  put(s, 6, 40, "\xB2\xB2", 0x08);
  s.kind[6][40] = s.kind[6][41] = pc::CellKind::kDrawing;
  put(s, 7, 40, "\xB2\xB2", 0x08);
  s.kind[7][40] = s.kind[7][41] = pc::CellKind::kText;
  put(s, 8, 40, "\xC8\xC8", 0x17);
  s.at(8, 41).attr = 0x08;
  s.kind[8][40] = s.kind[8][41] = pc::CellKind::kText;
  host::Frame f;
  host::layout_frame(s, &conv, f);
  EXPECT_EQ(f.cells[6][40], (host::Glyph{0x2593, 0x08, host::Glyph::kSingle}));
  EXPECT_EQ(f.cells[6][41], (host::Glyph{0x2593, 0x08, host::Glyph::kSingle}));
  EXPECT_EQ(f.cells[7][40], (host::Glyph{0x818A, 0x08, host::Glyph::kWideLeft}));
  EXPECT_EQ(f.cells[7][41].part, host::Glyph::kWideRight);
  EXPECT_EQ(f.cells[8][40], (host::Glyph{0x70ED, 0x17, host::Glyph::kWideLeft})) << "in the lead's colour";
  EXPECT_EQ(f.cells[8][41].part, host::Glyph::kWideRight);
}

TEST_F(FrameTest, OnlyChangedGlyphsAreRedrawn) {
  pc::Screen s;
  put(s, 0, 0, "hello");
  put(s, 5, 20, "\xB2\xE2\xCA\xD4");
  host::Frame before, now;
  host::layout_frame(s, &conv, before);

  host::layout_frame(s, &conv, now);
  EXPECT_TRUE(changed(before, now).empty());

  // one cell; an attribute alone; two cells apart in one row
  s.at(0, 1).ch = 'a';
  s.at(7, 7).attr = 0x70;
  s.at(9, 0).ch = 'x';
  s.at(9, 79).ch = 'y';
  host::layout_frame(s, &conv, now);
  EXPECT_EQ(changed(before, now), (std::vector<Spot>{{0, 1}, {7, 7}, {9, 0}, {9, 79}}));
}

TEST_F(FrameTest, AChangeInsideAWideCharacterRedrawsEveryCellItTouches) {
  pc::Screen s;
  put(s, 5, 20, "\xB2\xE2\xCA\xD4");
  host::Frame before, now;
  host::layout_frame(s, &conv, before);

  // new trail byte: the character is redrawn from its first cell
  s.at(5, 23).ch = 0xD5;  // CAD5
  host::layout_frame(s, &conv, now);
  EXPECT_EQ(changed(before, now), (std::vector<Spot>{{5, 22}}));

  // the pair falls apart into two single cells: both are drawn
  s.at(5, 23).ch = 'x';
  host::layout_frame(s, &conv, now);
  EXPECT_EQ(changed(before, now), (std::vector<Spot>{{5, 22}, {5, 23}}));

  // the pairing shifts by one cell: every touched cell is covered
  pc::Screen t;
  put(t, 1, 0, "\xB2\xE2\xCA\xD4  ");
  host::layout_frame(t, &conv, before);
  put(t, 1, 0, "x\xB2\xE2\xCA\xD4 ");
  host::layout_frame(t, &conv, now);
  EXPECT_EQ(changed(before, now), (std::vector<Spot>{{1, 0}, {1, 1}, {1, 3}}));
  EXPECT_EQ(now.cells[1][1].part, host::Glyph::kWideLeft);
  EXPECT_EQ(now.cells[1][3].part, host::Glyph::kWideLeft);
}

}  // namespace
