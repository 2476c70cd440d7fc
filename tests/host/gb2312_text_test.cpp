#include "host/gb2312_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct PairCase {
  uint8_t lead, trail;
  bool ok;
  wchar_t glyph;
};

TEST(Gb2312, ConvertsPairsAndRefusesWhatIsNoCharacter) {
  host::Gb2312Converter conv;
  ASSERT_TRUE(conv.ok());
  const PairCase cases[] = {
      {0xB2, 0xE2, true, 0x6D4B},  // ce (measure)
      {0xCA, 0xD4, true, 0x8BD5},  // shi (test)
      {0xA1, 0xA1, true, 0x3000},  // ideographic space
      {0xA3, 0xC1, true, 0xFF21},  // full-width A
      {0xAA, 0xA1, false, 0},      // unassigned row
      {0xD7, 0xFA, false, 0},      // past the end of row 55
      {0xA1, 0xA0, false, 0},      // trail out of range
      {0xF8, 0xA1, false, 0},      // lead out of range
      {0x41, 0x42, false, 0},      // ASCII
  };
  for (const PairCase &c : cases) {
    wchar_t got = 0;
    EXPECT_EQ(conv.convert(c.lead, c.trail, &got), c.ok) << std::hex << int(c.lead) << int(c.trail);
    if (c.ok) {
      EXPECT_EQ(got, c.glyph);
    }
  }
}

// A row from a text and one attribute per cell ('a', 'b': two attributes).
struct Row {
  pc::Cell cells[pc::kCols];
  Row(const char *text, const char *attrs = nullptr) {
    for (int c = 0; c < pc::kCols; ++c) cells[c] = pc::Cell{' ', 0x17};
    const size_t n = std::strlen(text);
    const size_t na = attrs ? std::strlen(attrs) : 0;
    for (size_t i = 0; i < n && i < pc::kCols; ++i) {
      cells[i].ch = static_cast<uint8_t>(text[i]);
      if (i < na && attrs[i] == 'b') cells[i].attr = 0x1F;
    }
  }
};

std::vector<int> pair_starts(const Row &row) {
  host::Gb2312Converter conv;
  bool starts[pc::kCols];
  wchar_t glyphs[pc::kCols];
  host::find_gb2312_pairs(row.cells, conv, starts, glyphs);
  std::vector<int> out;
  for (int c = 0; c < pc::kCols; ++c)
    if (starts[c]) out.push_back(c);
  return out;
}

TEST(Gb2312, PairsAreFoundLeftToRight) {
  struct Case {
    const char *text;
    const char *attrs;
    std::vector<int> starts;
  };
  const Case cases[] = {
      {" \xB2\xE2\xCA\xD4 ", nullptr, {1, 3}},
      {"QLX \xCD\xA8\xD3\xC3", nullptr, {4, 6}},
      // a lead byte taken as a trail does not start another pair
      {"\xB2\xE2\xCA", nullptr, {0}},
      // a lead without its trail, then a pair
      {"\xB2 \xB2\xE2", nullptr, {2}},
      // the two cells differ in attribute: border next to text
      {"\xB3\xB2\xE2", "abb", {1}},
      // a run of three or more equal cells is a fill or a line
      {"\xB2\xB2\xB2\xB2\xB2\xB2", nullptr, {}},
      {"\xCD\xCD\xCD\xBB", nullptr, {}},
      {"\xC9\xCD\xCD\xCD", nullptr, {}},
      // two equal bytes alone are a character
      {" \xB2\xB2 ", nullptr, {1}},
      // a run in another attribute does not swallow the title's first cell
      {"\xB2\xB2\xB2\xB2\xE2\xCA\xD4", "aaabbbb", {3, 5}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(pair_starts(Row(c.text, c.attrs)), c.starts) << c.text;
  }
  // the last two cells make a character; a lead in the last cell alone does not
  Row last("");
  last.cells[78].ch = 0xB2;
  last.cells[79].ch = 0xE2;
  EXPECT_EQ(pair_starts(last), std::vector<int>{78});
  last.cells[78].ch = 'x';
  last.cells[79].ch = 0xB2;
  EXPECT_TRUE(pair_starts(last).empty());
}

// Pairing by the cells' kinds: a row from a text, one attribute letter and
// one kind letter per cell (t Text, d Drawing, u Unknown; blank: Unknown).
std::vector<int> pair_starts(const char *text, const char *attrs, const char *kinds) {
  const Row row(text, attrs);
  pc::CellKind kind[pc::kCols] = {};
  for (size_t i = 0; kinds[i] && i < pc::kCols; ++i)
    kind[i] = kinds[i] == 't' ? pc::CellKind::kText : kinds[i] == 'd' ? pc::CellKind::kDrawing : pc::CellKind::kUnknown;
  host::Gb2312Converter conv;
  bool starts[pc::kCols];
  wchar_t glyphs[pc::kCols];
  host::find_gb2312_pairs(row.cells, kind, conv, starts, glyphs);
  std::vector<int> out;
  for (int c = 0; c < pc::kCols; ++c)
    if (starts[c]) out.push_back(c);
  return out;
}

TEST(Gb2312, OnlyTextCellsPairAndCellsOfUnknownOriginAreJudgedByTheirLooks) {
  struct Case {
    const char *what;
    const char *text;
    const char *attrs;
    const char *kinds;
    std::vector<int> starts;
  };
  const Case cases[] = {
      // What the PC draws: never a character, whatever the bytes.
      {"a two-column shadow over the shaded desktop", "\xB2\xB2", "bb", "dd", {}},
      {"a pull-down border under a shadow, beside the desktop", "\xB3\xB2", "bb", "dd", {}},
      {"box corner and line before a group label", "\xDA\xC4 \xCA\xFD\xBE\xDD ", "", "ddtttttt", {3, 5}},
      {"a lone drawing cell between text cells", "\xB2\xE2\xB3\xCA\xD4", "", "ttdtt", {0, 3}},
      {"a text lead before a drawing", "\xCA\xB3", "", "td", {}},
      {"a drawing before a text pair", "\xB3\xCA\xD4", "", "dtt", {1}},
      // Text: every valid pair, equal bytes and runs included.
      // clang-format off
      {"stacked equal bytes", " \xB6\xA8\xD2\xE5\xC8\xC8\xBC\xFC" "0", "", "tttttttttt", {1, 3, 5, 7}},
      // clang-format on
      {"a run of four equal text bytes", "\xC8\xC8\xC8\xC8", "", "tttt", {0, 2}},
      {"two shade bytes written as text", "\xB2\xB2", "", "tt", {0}},
      {"a character half highlighted or half in a shadow", "\xB2\xE2", "ab", "tt", {0}},
      {"left to right: a lead taken as a trail", "\xB2\xE2\xCA", "", "ttt", {0}},
      {"an unassigned code stays two cells", "\xAA\xA1 \xB2\xE2", "", "ttttt", {3}},
      {"ASCII text", "ab", "", "tt", {}},
      // Unknown origin: the old looks (same attribute, no run of three).
      {"unknown: a run of three is a fill", "\xB2\xB2\xB2", "", "uuu", {}},
      {"unknown: two equal bytes alone", " \xB2\xB2 ", "", "uuuu", {1}},
      {"unknown: attributes differ", "\xB2\xE2", "ab", "uu", {}},
      {"text beside unknown: same attribute", "\xB2\xE2", "", "tu", {0}},
      {"text beside unknown: attributes differ", "\xB2\xE2", "ab", "ut", {}},
      {"text beside unknown: inside a run", "\xC8\xC8\xC8", "", "tuu", {}},
      {"drawing beside unknown", "\xB2\xE2", "", "du", {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(pair_starts(c.text, c.attrs, c.kinds), c.starts) << c.what;
  }
  // A pair in the last two cells; the glyph comes with it.
  Row last("");
  last.cells[78].ch = 0xC8;
  last.cells[79].ch = 0xC8;
  pc::CellKind kind[pc::kCols] = {};
  kind[78] = kind[79] = pc::CellKind::kText;
  host::Gb2312Converter conv;
  bool starts[pc::kCols];
  wchar_t glyphs[pc::kCols];
  host::find_gb2312_pairs(last.cells, kind, conv, starts, glyphs);
  EXPECT_TRUE(starts[78]);
  EXPECT_EQ(glyphs[78], static_cast<wchar_t>(0x70ED));  // re (hot)
  kind[79] = pc::CellKind::kDrawing;
  host::find_gb2312_pairs(last.cells, kind, conv, starts, glyphs);
  EXPECT_FALSE(starts[78]);
}

}  // namespace
