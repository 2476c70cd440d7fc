// The console run time over the machine's text screen.  Everything it
// writes is text, blanks of clearing and scrolling included (pc::CellKind).
#include "conio/conio.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "pc/dos.h"
#include "pc/screen.h"

namespace {

constexpr int kModeC80 = 3;
constexpr int kNormalAttr = 0x07;

struct Console {
  int left = 1, top = 1, right = pc::kCols, bottom = pc::kRows;  // 1-based screen positions
  int attr = kNormalAttr;
  int x = 1, y = 1;  // 1-based, in the window
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

Console &con() {
  static Console c;
  return c;
}

void sync_cursor() {
  const Console &c = con();
  pc::Screen &scr = pc::screen();
  scr.cursor_row = c.top - 1 + c.y - 1;
  scr.cursor_col = c.left - 1 + c.x - 1;
}

void blank_row(int wrow) {
  Console &c = con();
  pc::Screen &scr = pc::screen();
  for (int col = c.left - 1; col < c.right; ++col) {
    scr.put(c.top - 1 + wrow - 1, col, {' ', static_cast<uint8_t>(c.attr)}, pc::CellKind::kText);
  }
}

void scroll_up() {
  Console &c = con();
  pc::Screen &scr = pc::screen();
  for (int row = c.top - 1; row < c.bottom - 1; ++row) {
    for (int col = c.left - 1; col < c.right; ++col) scr.put(row, col, scr.at(row + 1, col), scr.kind[row + 1][col]);
  }
  blank_row(c.height());
}

void line_feed() {
  Console &c = con();
  if (c.y < c.height()) {
    ++c.y;
  } else {
    scroll_up();
  }
}

void put_one(int ch) {
  Console &c = con();
  switch (ch) {
    case '\n': line_feed(); return;
    case '\r': c.x = 1; return;
    case 0x07: pc::beep(); return;
    case 0x08:
      if (c.x > 1) --c.x;
      return;
    default: break;
  }
  pc::screen().put(c.top - 1 + c.y - 1, c.left - 1 + c.x - 1, {static_cast<uint8_t>(ch), static_cast<uint8_t>(c.attr)},
                   pc::CellKind::kText);
  if (c.x < c.width()) {
    ++c.x;
  } else {
    c.x = 1;
    line_feed();
  }
}

}  // namespace

void window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > pc::kCols || bottom > pc::kRows || left > right || top > bottom) return;
  Console &c = con();
  c.left = left;
  c.top = top;
  c.right = right;
  c.bottom = bottom;
  c.x = c.y = 1;
  sync_cursor();
}

void textattr(int attr) { con().attr = attr & 0xFF; }

void clrscr() {
  Console &c = con();
  for (int row = 1; row <= c.height(); ++row) blank_row(row);
  c.x = c.y = 1;
  sync_cursor();
}

void clreol() {
  Console &c = con();
  pc::Screen &scr = pc::screen();
  for (int col = c.left - 1 + c.x - 1; col < c.right; ++col) {
    scr.put(c.top - 1 + c.y - 1, col, {' ', static_cast<uint8_t>(c.attr)}, pc::CellKind::kText);
  }
}

void gotoxy(int x, int y) {
  Console &c = con();
  if (x < 1 || y < 1 || x > c.width() || y > c.height()) return;
  c.x = x;
  c.y = y;
  sync_cursor();
}

int wherex() { return con().x; }
int wherey() { return con().y; }

int putch(int c) {
  put_one(c & 0xFF);
  sync_cursor();
  return c & 0xFF;
}

int cputs(const char *text) {
  int last = 0;
  if (text == nullptr) return 0;
  for (const char *p = text; *p; ++p) {
    last = static_cast<unsigned char>(*p);
    put_one(last);
  }
  sync_cursor();
  return last;
}

int cprintf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(ap);
    return n;
  }
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, ap);
  va_end(ap);
  for (int i = 0; i < n; ++i) put_one(static_cast<unsigned char>(text[static_cast<size_t>(i)]));
  sync_cursor();
  return n;
}

void gettextinfo(TextInfo *info) {
  if (info == nullptr) return;
  const Console &c = con();
  info->winleft = static_cast<unsigned char>(c.left);
  info->wintop = static_cast<unsigned char>(c.top);
  info->winright = static_cast<unsigned char>(c.right);
  info->winbottom = static_cast<unsigned char>(c.bottom);
  info->attribute = static_cast<unsigned char>(c.attr);
  info->normattr = static_cast<unsigned char>(kNormalAttr);
  info->currmode = static_cast<unsigned char>(kModeC80);
  info->screenheight = static_cast<unsigned char>(pc::kRows);
  info->screenwidth = static_cast<unsigned char>(pc::kCols);
  info->curx = static_cast<unsigned char>(c.x);
  info->cury = static_cast<unsigned char>(c.y);
}
