/*
 * Finds which neighbouring cells of a screen row form GB2312 characters and converts them through
 * iconv. The search marks runs of equal cells, then walks left to right, letting may_pair judge
 * each candidate before the converter does. The converter holds one iconv descriptor for its
 * lifetime; if that could not be opened, no pair converts.
 */
#include "host/gb2312_text.h"

#include <iconv.h>

namespace host {

Gb2312Converter::Gb2312Converter() {
  iconv_t cd = iconv_open("WCHAR_T", "GB2312");
  cd_ = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

Gb2312Converter::~Gb2312Converter() {
  if (cd_) iconv_close(static_cast<iconv_t>(cd_));
}

bool Gb2312Converter::ok() const { return cd_ != nullptr; }

bool Gb2312Converter::convert(uint8_t lead, uint8_t trail, wchar_t *out) {
  if (!cd_ || !gb2312_lead(lead) || !gb2312_trail(trail)) return false;
  iconv_t cd = static_cast<iconv_t>(cd_);
  // Clears whatever an earlier failed conversion left, so each pair is judged alone.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t result[2] = {};
  char *inp = in;
  size_t inleft = sizeof in;
  char *outp = reinterpret_cast<char *>(result);
  size_t outleft = sizeof result;
  if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1)) return false;
  // Both bytes must be consumed and exactly one wchar_t written: with a 4-byte wchar_t, outleft
  // drops from 8 to 4.
  if (inleft != 0 || outleft != sizeof result - sizeof(wchar_t)) return false;
  *out = result[0];
  return true;
}

namespace {

// May cells a and b (a lead and a trail byte) form a character, by their
// kinds and, for cells of unknown origin, by their looks?
bool may_pair(const pc::Cell &a, pc::CellKind ka, bool a_in_run, const pc::Cell &b, pc::CellKind kb, bool b_in_run) {
  using pc::CellKind;
  if (ka == CellKind::kDrawing || kb == CellKind::kDrawing) return false;
  if (ka == CellKind::kText && kb == CellKind::kText) return true;
  // At least one cell is not known text here, so a colour change or a run counts against the pair.
  return a.attr == b.attr && !a_in_run && !b_in_run;
}

}  // namespace

void find_gb2312_pairs(const pc::Cell (&row)[pc::kCols], Gb2312Converter &conv, bool (&starts)[pc::kCols],
                       wchar_t (&glyphs)[pc::kCols]) {
  const pc::CellKind unknown[pc::kCols] = {};
  find_gb2312_pairs(row, unknown, conv, starts, glyphs);
}

void find_gb2312_pairs(const pc::Cell (&row)[pc::kCols], const pc::CellKind (&kinds)[pc::kCols], Gb2312Converter &conv,
                       bool (&starts)[pc::kCols], wchar_t (&glyphs)[pc::kCols]) {
  // in_run[c]: cell c belongs to a run of at least three equal cells.
  bool in_run[pc::kCols] = {};
  for (int c = 0; c < pc::kCols;) {
    int end = c + 1;
    while (end < pc::kCols && row[end].ch == row[c].ch && row[end].attr == row[c].attr) ++end;
    // Three equal C4 cells, a horizontal line in code page 437, are marked; two are not, since a
    // character may repeat its byte.
    if (end - c >= 3)
      for (int k = c; k < end; ++k) in_run[k] = true;
    c = end;
  }
  for (int c = 0; c < pc::kCols; ++c) {
    starts[c] = false;
    glyphs[c] = 0;
  }
  for (int c = 0; c + 1 < pc::kCols; ++c) {
    const pc::Cell &a = row[c];
    const pc::Cell &b = row[c + 1];
    if (!gb2312_lead(a.ch) || !gb2312_trail(b.ch) || !may_pair(a, kinds[c], in_run[c], b, kinds[c + 1], in_run[c + 1]))
      continue;
    wchar_t wc;
    // A failed pair advances one cell only, so its second byte can still be a lead.
    if (!conv.convert(a.ch, b.ch, &wc)) continue;
    starts[c] = true;
    glyphs[c] = wc;
    ++c;  // the trail is taken
  }
}

}  // namespace host
