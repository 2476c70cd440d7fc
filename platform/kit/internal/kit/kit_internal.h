// Inside the window kit: the state of one window, the window stack that the
// screen is composed from, the key and mouse input loop and the field types.
// Only the kit's own .cpp files include this header.
//
// A window keeps every cell it covers (border and interior) in its own
// buffer.  Drawing changes the buffer and then recomposes just the screen
// cells it touched: for each cell the stack is walked from the bottom up, a
// covering window gives the cell, a shadow darkens what lies under it.  A
// change of the stack (open, close, to front, show, hide) recomposes the
// window's rectangle together with its shadow.
//
// Each window cell also keeps its kind (pc::CellKind), which composition
// carries to the screen: text (put_text: writes, centred texts, titles,
// field and button labels, menu labels) is Text; borders, boxes, fills and
// cleared cells are Drawing; a shadow keeps the kind of the cell it darkens;
// cells under no window are Drawing blanks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "pc/key_codes.h"
#include "pc/screen.h"

namespace kit {

constexpr int kShadowAttr = 0x08;  // shadow cells keep their character
constexpr int kBlankAttr = 0x07;   // cells under no window
constexpr int kDefaultGetAttr = 0x70;

// The BIOS key codes the kit reacts to, after the fold of the enhanced codes
// (pc::standard_key_code).
namespace key = pc::key;

bool is_enter(int code);  // main Enter, and keypad Enter (folded to it)
bool is_space(int code);
int ascii_upper(int ch);

// ---- window cells --------------------------------------------------------------
// A cell of a window's buffer: screen cell and kind.  Written as {ch, attr}
// it is a drawing; text says so.
struct WinCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  pc::CellKind kind = pc::CellKind::kDrawing;
};

// ---- borders -----------------------------------------------------------------
struct BorderGlyphs {
  uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
// Glyphs of a border type 1-6; any other type gives type 3's.
const BorderGlyphs &border_glyphs(int type);

// ---- fields ------------------------------------------------------------------
enum class FieldKind { kString, kRadio, kButton };

struct Field {
  FieldKind kind = FieldKind::kButton;
  int row = 0, col = 0;  // inner position
  // string field
  char *buffer = nullptr;
  int width = 0;
  bool upper = false;
  int pos = 0;  // edit position within the text
  // radio group
  std::vector<std::string> labels;
  int *value = nullptr;
  int cursor = 0;
  // push button
  std::string label;
  WinButtonFunc func = nullptr;
  int button_value = 0;
};

}  // namespace kit

struct WinObj::Impl {
  WinObj *owner = nullptr;
  bool open = false;
  bool visible = true;  // hidden pull-downs are on the stack but not shown
  int r1 = 0, c1 = 0, r2 = -1, c2 = -1;
  int border = 0;
  int interior = 0x07;
  int border_attr = 0x07;
  bool shadow = false;
  std::string title;
  int attr = 0x07;
  int fill = ' ';
  int getattr = kit::kDefaultGetAttr;
  int cur_row = 0, cur_col = 0;
  std::vector<kit::WinCell> cells;  // whole window, row-major
  std::vector<kit::Field> fields;
  int focus = 0;

  int height() const { return r2 - r1 + 1; }
  int width() const { return c2 - c1 + 1; }
  int inset() const { return border != 0 ? 1 : 0; }
  int inner_rows() const { return height() - 2 * inset(); }
  int inner_cols() const { return width() - 2 * inset(); }
  bool inner_inside(int row, int col) const { return row >= 0 && row < inner_rows() && col >= 0 && col < inner_cols(); }
  kit::WinCell &cell(int wrow, int wcol) { return cells[static_cast<size_t>(wrow * width() + wcol)]; }
  const kit::WinCell &cell(int wrow, int wcol) const { return cells[static_cast<size_t>(wrow * width() + wcol)]; }
  kit::WinCell &inner(int row, int col) { return cell(row + inset(), col + inset()); }
  const kit::WinCell &inner(int row, int col) const { return cell(row + inset(), col + inset()); }

  // Draw without touching the current attribute or the window cursor;
  // clipped to the interior; recomposes the cells drawn.
  void put_text(int row, int col, const char *text, int len, int attr);
  void put_cell_attr(int row, int col, int attr);
  void draw_border();
  void draw_title();
  // Recompose the screen cells of an inner rectangle (inclusive).
  void refresh_inner(int row1, int col1, int row2, int col2);
  void refresh_all();  // the window with its shadow
  int screen_row(int row) const { return r1 + inset() + row; }
  int screen_col(int col) const { return c1 + inset() + col; }
  bool all_buttons() const;
};

namespace kit {

// ---- the stack -----------------------------------------------------------------
void stack_push(WinObj::Impl *w);  // on top
void stack_remove(WinObj::Impl *w);
void stack_to_front(WinObj::Impl *w);
std::vector<WinObj::Impl *> stack_windows();  // bottom to top
// Recompose screen rows r1..r2, columns c1..c2 (clipped to the screen).
void compose(int r1, int c1, int r2, int c2);
void compose_all();
// Screen rows r1..r2, columns c1..c2 of window `w` moved up one row (the
// top one dropped) and row r2 composed afresh, when `w` is the front window
// and the rectangle lies on the screen: what compose() of the rectangle
// would give after the window's rows moved, at the cost of a copy.  False:
// nothing done, compose() it.
bool scroll_front(const WinObj::Impl *w, int r1, int c1, int r2, int c2);

// ---- input -----------------------------------------------------------------------
struct Event {
  bool mouse = false;
  int key = 0;           // folded key code
  int row = 0, col = 0;  // screen position of a left press
};
// One pass: a key (the hook runs first if it is the hooked key, and the pass
// then reports nothing) or, when asked for, a left press.
bool poll_event(Event *event, bool with_mouse);
// Wait for the next event, sleeping between passes.
Event wait_event(bool with_mouse);
// As wait_event, but give up at `deadline_ms` on pc::clock_ms(); false then.
bool wait_event_until(Event *event, bool with_mouse, uint64_t deadline_ms);

// ---- the text field editor (string fields and the file dialog's mask) ------------
// Trim the field's buffer to its text (without the padding blanks) length.
int field_text_length(const Field &f);
void field_pad(Field &f);
// Apply an editing key; true if the key was used.
bool field_edit(Field &f, int code);

}  // namespace kit
