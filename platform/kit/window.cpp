// WinObj: opening, closing and drawing one window.
#include <algorithm>
#include <cstring>

#include "kit/kit_internal.h"
#include "pc/dos.h"

using kit::compose;

// Characters left of the interior are skipped but still counted, so text[i] stays at col + i, and
// the loop stops at the right edge. With col -2, len 5 and ten inner columns, text[2] to text[4]
// land in columns 0 to 2 and just those are recomposed.
void WinObj::Impl::put_text(int row, int col, const char *text, int len, int attr) {
  if (!open || row < 0 || row >= inner_rows() || text == nullptr) return;
  int first = -1, last = -1;
  for (int i = 0; i < len; ++i) {
    const int c = col + i;
    if (c < 0) continue;
    if (c >= inner_cols()) break;
    inner(row, c) = {static_cast<uint8_t>(text[i]), static_cast<uint8_t>(attr), pc::CellKind::kText};
    if (first < 0) first = c;
    last = c;
  }
  // The buffer is written even while the window is hidden, so a pull-down drawn beforehand is
  // right once it is shown.
  if (first >= 0 && visible) compose(screen_row(row), screen_col(first), screen_row(row), screen_col(last));
}

void WinObj::Impl::put_cell_attr(int row, int col, int attr) {
  if (!open || !inner_inside(row, col)) return;
  inner(row, col).attr = static_cast<uint8_t>(attr);
  if (visible) compose(screen_row(row), screen_col(col), screen_row(row), screen_col(col));
}

// Changes only the buffer, so the caller recomposes. It doesn't test the open flag because open()
// calls it before setting that flag.
void WinObj::Impl::draw_border() {
  if (border == 0) return;
  const kit::BorderGlyphs &g = kit::border_glyphs(border);
  const auto ba = static_cast<uint8_t>(border_attr);
  const int h = height(), w = width();
  for (int c = 0; c < w; ++c) {
    cell(0, c) = {g.horizontal, ba};
    cell(h - 1, c) = {g.horizontal, ba};
  }
  for (int r = 0; r < h; ++r) {
    cell(r, 0) = {g.vertical, ba};
    cell(r, w - 1) = {g.vertical, ba};
  }
  // The corners come last because both loops above write over them.
  cell(0, 0) = {g.top_left, ba};
  cell(0, w - 1) = {g.top_right, ba};
  cell(h - 1, 0) = {g.bottom_left, ba};
  cell(h - 1, w - 1) = {g.bottom_right, ba};
}

// The title sits on the top border, centred over the interior as center()
// centres a text on an inner row.
void WinObj::Impl::draw_title() {
  if (border == 0 || title.empty()) return;
  const int len = static_cast<int>(title.size());
  // With ten inner columns and a four-character title, start is 5 - 2 = 3, which is window column
  // 4 after the border. A title wider than the interior starts at 0 and is cut there, leaving the
  // right corner alone.
  const int start = std::max(0, inner_cols() / 2 - len / 2);
  for (int i = 0; i < len && start + i < inner_cols(); ++i) {
    cell(0, 1 + start + i) = {static_cast<uint8_t>(title[static_cast<size_t>(i)]), static_cast<uint8_t>(border_attr),
                              pc::CellKind::kText};
  }
}

void WinObj::Impl::refresh_inner(int row1, int col1, int row2, int col2) {
  if (!open || !visible) return;
  compose(screen_row(row1), screen_col(col1), screen_row(row2), screen_col(col2));
}

void WinObj::Impl::refresh_all() {
  if (!open) return;
  // A shadow reaches one row below and two columns right of the window; compose() clips what falls
  // off the screen.
  compose(r1, c1, r2 + 1, c2 + 2);
}

bool WinObj::Impl::all_buttons() const {
  // all_of is true for an empty range, so a window without fields has to be answered here.
  if (fields.empty()) return false;
  return std::all_of(fields.begin(), fields.end(),
                     [](const kit::Field &f) { return f.kind == kit::FieldKind::kButton; });
}

WinObj::WinObj() : impl_(new Impl) { impl_->owner = this; }

WinObj::~WinObj() {
  // The stack holds plain pointers to Impl, so the window must leave it before the delete.
  close();
  delete impl_;
}

// Returns 1 on success and 0 on a bad rectangle. An open window is closed first, so it stays
// closed when the new rectangle is refused.
int WinObj::open(int row1, int col1, int row2, int col2, int border, int interior, int border_attr) {
  close();
  if (row1 < 0 || col1 < 0 || row2 >= pc::kRows || col2 >= pc::kCols || row1 > row2 || col1 > col2) return 0;
  Impl &w = *impl_;
  const int b = border != 0 ? 1 : 0;
  // A border takes two rows and two columns, so a bordered window needs at least 3 by 3 cells and
  // a borderless one 1 by 1.
  if (row2 - row1 + 1 < 2 * b + 1 || col2 - col1 + 1 < 2 * b + 1) return 0;
  w.r1 = row1;
  w.c1 = col1;
  w.r2 = row2;
  w.c2 = col2;
  w.border = border;
  w.interior = interior & 0xFF;
  w.border_attr = border_attr & 0xFF;
  w.attr = w.interior;
  w.cur_row = w.cur_col = 0;
  // height() and width() read the corners, so these must be set before the buffer is sized and
  // drawn into.
  w.cells.assign(static_cast<size_t>(w.height() * w.width()), kit::WinCell{' ', static_cast<uint8_t>(w.interior)});
  w.fields.clear();
  w.focus = 0;
  w.draw_border();
  w.draw_title();
  // Must precede refresh_all(), which does nothing on a closed window. The visible flag is left as
  // it is: WinMenu::open clears it beforehand to put a pull-down on the stack unseen.
  w.open = true;
  kit::stack_push(&w);
  w.refresh_all();
  return 1;
}

void WinObj::close() {
  Impl &w = *impl_;
  // This early return also leaves the visible flag alone, which keeps WinMenu's hidden setting
  // through the close() at the start of open().
  if (!w.open) return;
  kit::stack_remove(&w);
  w.fields.clear();
  w.focus = 0;
  if (w.visible) {
    w.visible = false;  // keep it out of the composition below
    compose(w.r1, w.c1, w.r2 + 1, w.c2 + 2);
  }
  // A later open() shows the window again unless the flag is cleared in between.
  w.visible = true;
  w.open = false;
}

bool WinObj::is_open() const { return impl_->open; }

void WinObj::set_shadow(bool on) {
  if (impl_->shadow == on) return;
  impl_->shadow = on;
  // The same area serves both ways: it darkens when the shadow comes on and is restored when it
  // goes.
  if (impl_->open && impl_->visible) compose(impl_->r1, impl_->c1, impl_->r2 + 1, impl_->c2 + 2);
}

void WinObj::set_title(const char *title) {
  Impl &w = *impl_;
  w.title = title ? title : "";
  if (!w.open) return;
  // Redrawing the border first wipes the old title, which may be longer than the new one.
  w.draw_border();
  w.draw_title();
  if (w.border != 0 && w.visible) compose(w.r1, w.c1, w.r1, w.c2);
}

void WinObj::to_front() {
  if (!impl_->open) return;
  kit::stack_to_front(impl_);
  impl_->refresh_all();
}

int WinObj::rows() const { return impl_->open ? impl_->inner_rows() : 0; }
int WinObj::cols() const { return impl_->open ? impl_->inner_cols() : 0; }

void WinObj::set_attr(int attr) { impl_->attr = attr & 0xFF; }
int WinObj::get_attr() const { return impl_->attr; }
void WinObj::set_fill(int ch) { impl_->fill = ch & 0xFF; }

void WinObj::clear() {
  Impl &w = *impl_;
  if (!w.open) return;
  for (int r = 0; r < w.inner_rows(); ++r) {
    for (int c = 0; c < w.inner_cols(); ++c)
      w.inner(r, c) = {static_cast<uint8_t>(w.fill), static_cast<uint8_t>(w.attr)};
  }
  w.cur_row = w.cur_col = 0;
  if (w.inner_rows() > 0 && w.inner_cols() > 0) w.refresh_inner(0, 0, w.inner_rows() - 1, w.inner_cols() - 1);
}

// Any position is accepted; clr_eol() and show_cursor() do their own range handling.
void WinObj::gotoxy(int row, int col) {
  impl_->cur_row = row;
  impl_->cur_col = col;
}

int WinObj::where_row() const { return impl_->cur_row; }
int WinObj::where_col() const { return impl_->cur_col; }

void WinObj::clr_eol() {
  Impl &w = *impl_;
  if (!w.open || w.cur_row < 0 || w.cur_row >= w.inner_rows()) return;
  const int from = std::max(0, w.cur_col);
  const int n = w.inner_cols() - from;
  if (n <= 0) return;
  // Blanks are spaces, not the fill character, and going through put_text makes them Text cells.
  // The window cursor stays put.
  const std::string blanks(static_cast<size_t>(n), ' ');
  w.put_text(w.cur_row, from, blanks.c_str(), n, w.attr);
}

void WinObj::write(int row, int col, const char *text) {
  Impl &w = *impl_;
  if (!w.open || text == nullptr) return;
  const int len = static_cast<int>(std::strlen(text));
  w.put_text(row, col, text, len, w.attr);
  w.cur_row = row;
  // The column stops one past the last: five characters at column 7 of ten give min(12, 10) = 10,
  // where clr_eol() finds nothing to clear.
  w.cur_col = std::min(col + len, w.inner_cols());
}

void WinObj::center(int row, const char *text) {
  if (!impl_->open || text == nullptr) return;
  const int len = static_cast<int>(std::strlen(text));
  write(row, std::max(0, cols() / 2 - len / 2), text);
}

void WinObj::del_line(int row) {
  Impl &w = *impl_;
  if (!w.open || row < 0 || row >= w.inner_rows()) return;
  const int last = w.inner_rows() - 1;
  for (int r = row; r < last; ++r) {
    for (int c = 0; c < w.inner_cols(); ++c) w.inner(r, c) = w.inner(r + 1, c);
  }
  for (int c = 0; c < w.inner_cols(); ++c) w.inner(last, c) = {' ', static_cast<uint8_t>(w.attr)};
  // scroll_front() copies rows already on the screen and composes the bottom one from the buffer,
  // so the buffer must have moved first. When it declines, for instance because another visible
  // window is in front, the whole range is recomposed.
  if (w.visible && last > row &&
      kit::scroll_front(&w, w.screen_row(row), w.screen_col(0), w.screen_row(last), w.screen_col(w.inner_cols() - 1)))
    return;
  w.refresh_inner(row, 0, last, w.inner_cols() - 1);
}

int WinObj::get_cell_attr(int row, int col) const {
  if (!impl_->open || !impl_->inner_inside(row, col)) return 0;
  return impl_->inner(row, col).attr;
}

void WinObj::set_cell_attr(int row, int col, int attr) { impl_->put_cell_attr(row, col, attr & 0xFF); }

void WinObj::show_cursor() {
  const Impl &w = *impl_;
  if (!w.open || !pc::machine_running()) return;
  const int row = std::clamp(w.screen_row(w.cur_row), 0, pc::kRows - 1);
  const int col = std::clamp(w.screen_col(w.cur_col), 0, pc::kCols - 1);
  pc::screen().cursor_row = row;
  pc::screen().cursor_col = col;
}

void WinObj::box(int row1, int col1, int row2, int col2, int type, bool fill) {
  Impl &w = *impl_;
  if (!w.open || row1 > row2 || col1 > col2) return;
  const auto a = static_cast<uint8_t>(w.attr);
  // Each cell is clipped on its own, so a box partly outside the interior still draws the part
  // that fits.
  auto put = [&](int r, int c, uint8_t ch) {
    if (w.inner_inside(r, c)) w.inner(r, c) = {ch, a};
  };
  if (fill) {
    for (int r = row1 + 1; r < row2; ++r) {
      for (int c = col1 + 1; c < col2; ++c) put(r, c, ' ');
    }
  }
  if (type != 0) {
    const kit::BorderGlyphs &g = kit::border_glyphs(type);
    for (int c = col1; c <= col2; ++c) {
      put(row1, c, g.horizontal);
      put(row2, c, g.horizontal);
    }
    for (int r = row1; r <= row2; ++r) {
      put(r, col1, g.vertical);
      put(r, col2, g.vertical);
    }
    put(row1, col1, g.top_left);
    put(row1, col2, g.top_right);
    put(row2, col1, g.bottom_left);
    put(row2, col2, g.bottom_right);
  } else if (fill) {
    // Without a border type the fill covers the edge cells too; type 0 without fill draws nothing.
    for (int r = row1; r <= row2; ++r) {
      for (int c = col1; c <= col2; ++c) put(r, c, ' ');
    }
  }
  // A box wholly outside the interior gives a reversed range here, which compose() ignores.
  w.refresh_inner(std::max(row1, 0), std::max(col1, 0), std::min(row2, w.inner_rows() - 1),
                  std::min(col2, w.inner_cols() - 1));
}

void WinObj::set_getattr(int attr) { impl_->getattr = attr & 0xFF; }
