// The text-mode window kit that qlxtest draws with: windows with borders,
// titles and shadows; text, centring, clearing, row deletion and per-cell
// attributes; a menu bar with pull-down menus; string fields, push buttons
// and radio groups read together; the yes/no box, the error box and the file
// pick dialog; a key hook; cursor, mouse, blink and font switches.
//
// How it works: every open window keeps its own cells (border and interior)
// and sits on one stack.  The screen is composed from the stack, bottom to
// top, shadows included, whenever a window changes, so closing a window or
// bringing one to the front always shows exactly what lies under it.  Cells
// not covered by any window are blanks in 0x07.  Window positions are screen
// rows and columns, 0-based and inclusive; text positions are inside the
// border (inner row 0 is the first row under the top border; a window with
// border type 0 has no border and its inner area is the whole window).
//
// Keys come from the BIOS keyboard's enhanced functions and are folded as the
// standard BIOS read folds them (pc::standard_key_code: grey keys give their
// keypad twins' codes, keypad Enter gives Enter's).  Wherever the
// kit waits for a key it first runs a hooked key's procedure (Win_setonkey),
// and it never spins: between polls it sleeps in WaitForEvent.
//
// Choices of this kit where the programs leave it open:
// - Shadow: the cells one row below the window (from two columns right of its
//   left edge to two columns past its right edge) and the two columns right
//   of it (from its second row down) keep the character of what lies under
//   them and take attribute 0x08.
// - open() keeps the title, the shadow flag, the fill character and the field
//   attribute set on the object (before or after an earlier open); it resets
//   the current attribute to the interior attribute and drops the fields.
//   Opening an open window closes it first and puts it on top.
// - Titles need a border; they are centred over the interior as center()
//   centres (start = cols() / 2 - length / 2) and clipped to it.
// - clr_eol() and del_line() clear with blanks, clear() with the fill
//   character; all in the current attribute.
// - show_cursor() only moves the screen cursor; Win_hidecur / Win_showcur
//   decide whether it shows.  While a string field has the focus in a read
//   the cursor shows in the field; when the read ends (and after a key hook
//   ran) the cursor is shown or hidden as it was before.
// - Menus: the highlighted item is drawn in the selection bar attribute over
//   the width of its label (hot letter included); after read() the bar is
//   drawn without a highlight and every pull-down is hidden again.  Up / Down
//   on a bar title that has no pull-down move along the bar; a pull-down opens
//   on the item numbered `start` if it holds it, else on its first item, and
//   the wrap-around is at both ends.
// - Fields: radio items not under the cursor of the focused group are drawn
//   in the interior attribute; a radio group's cursor starts on its chosen
//   item whenever it takes the focus.  The focus wraps from the last field to
//   the first and back.  A button function's result that is Enter or Space
//   ends the read with that code (it would press a button again); a button
//   without a function presses to nothing.  String fields insert at the edit
//   position (Left, Right, Home, End, Backspace, Del edit; a full field drops
//   typed characters); Enter means main or keypad Enter (both 0x1C0D once
//   folded), and a read ended by Enter returns 0x1C0D.  A read with no
//   fields waits for Esc, PgUp, PgDn or Enter.  A read on a window that is
//   not open returns 0x011B at once.
// - Mouse: the kit looks at a left press before the keyboard.  A press on a
//   button focuses and presses it, on a radio item chooses it, on a string
//   field focuses it; elsewhere it is ignored.
// - Win_YesNo: border type 3, the window as wide as " %s ? " plus the border
//   (clipped at column 79); other keys are ignored.
// - Win_Error: border type 2, rows 10 to 12, centred on the screen, the text
//   as " %s " centred inside; a key or a left press closes it (the key is
//   taken), or 10 seconds on pc::clock_ms().
// - Win_File_List: see file_pick.cpp for the layout.  A file whose path does
//   not fit `size` is not picked (a beep; the dialog stays open), so a path
//   is never cut.  Names starting with '.' are not listed (".." is, except at
//   the root).
// - Win_close_all also presents the screen, so the last frame a program shows
//   before it ends is the empty one.
// - Cell kinds (pc::CellKind, for the Chinese build's display): what the kit
//   writes as text (write, center, clr_eol, titles, field, button and menu
//   labels, the texts of its boxes) is Text; borders, boxes, fills, clear()
//   and del_line()'s new row are Drawing, and so are cells under no window;
//   a shadow keeps the kind of the cell it darkens.
#pragma once

#include <cstdint>

class WinObj;

// Button function: takes the button's value, returns the key code that the
// read then takes as the next key (0: nothing, the read goes on).
using WinButtonFunc = int (*)(int value);

// Border types: 0 none, 1 blank, 2 double line, 3 single line, 4 double
// horizontal / single vertical, 5 solid block, 6 single horizontal / double
// vertical; any other value is 3.
class WinObj {
 public:
  WinObj();
  ~WinObj();  // closes the window if it is open
  WinObj(const WinObj &) = delete;
  WinObj &operator=(const WinObj &) = delete;

  // Open over screen rows row1..row2, columns col1..col2, on top of the
  // stack.  The interior is filled with the fill character in `interior`.
  // Returns 1, or 0 if the rectangle does not fit the screen (the window
  // then stays closed and every later call on it does nothing).
  int open(int row1, int col1, int row2, int col2, int border, int interior, int border_attr);
  void close();
  bool is_open() const;

  void set_shadow(bool on);           // a shadow below and right of the window
  void set_title(const char *title);  // centred on the top border, border attribute
  void to_front();                    // bring to the top of the stack

  int rows() const;  // inner size
  int cols() const;

  // Current attribute: what text, clearing and row deletion use.
  void set_attr(int attr);
  int get_attr() const;
  void set_fill(int ch);  // the character clear() fills with (blank at first)

  void clear();                   // the interior, fill character, current attribute
  void gotoxy(int row, int col);  // the window cursor (inner position)
  int where_row() const;
  int where_col() const;
  void clr_eol();  // from the window cursor to the row's end
  // Write text at an inner position in the current attribute; clipped at the
  // right edge; the window cursor ends after the text.  Every byte is drawn
  // as its glyph (no control characters).
  void write(int row, int col, const char *text);
  // Centred on an inner row: start column = cols() / 2 - length / 2.
  void center(int row, const char *text);
  // Delete inner row `row`: the rows below move up, the bottom row is cleared
  // in the current attribute.
  void del_line(int row);
  int get_cell_attr(int row, int col) const;
  void set_cell_attr(int row, int col, int attr);
  // Put the screen's text cursor at the window cursor.  Whether it shows is
  // Win_hidecur / Win_showcur's business.
  void show_cursor();
  // A box of the given border type inside the window (inner positions,
  // inclusive), drawn in the current attribute; `fill` also clears its inside.
  void box(int row1, int col1, int row2, int col2, int type, bool fill);

  // ---- fields ---------------------------------------------------------------
  // The field attribute: buttons, string fields and the cursor item of the
  // active radio group are drawn in it; the focused button with its nibbles
  // swapped.
  void set_getattr(int attr);
  // A text field of `width` columns at (row, col) editing `buffer` (which must
  // hold width + 1 bytes); the text is kept padded with blanks to `width`.
  // `type` "U" turns typed letters to upper case.
  void get_string(int row, int col, char *buffer, int width, const char *type);
  // A radio group: items on rows row, row + 1, ... drawn "(*) label" or
  // "( ) label"; *value holds the chosen index.
  void get_radio(int row, int col, const char *const *labels, int *value, int count);
  // A push button; Enter, Space or a click presses it: func(value) is then
  // taken as the next key.
  void get_button(int row, int col, const char *label, WinButtonFunc func, int value);
  // Read the fields until a key ends the read; returns that key's code.
  //   Esc 0x011B, PgUp 0x4900, PgDn 0x5100 end it from any field;
  //   Enter on the last field ends it with 0x1C0D (in a radio group Enter
  //   chooses the item and goes on; on a button it presses it);
  //   Tab / Shift-Tab move the focus in the order the fields were added (in a
  //   window of buttons only, Down / Up too); in a radio group Up / Down move
  //   the cursor item and leave the group past its first / last item, Space
  //   chooses.
  // `remove_fields`: drop the fields when the read ends (else they stay for
  // the next read, which starts with the focus where this one left it).
  int read(bool remove_fields = true);
  void remove_fields();

  struct Impl;
  Impl *impl() const { return impl_; }

 private:
  Impl *impl_;
};

// A menu: the bar, or a pull-down attached to a bar title.
class WinMenu {
 public:
  WinMenu();
  ~WinMenu();
  WinMenu(const WinMenu &) = delete;
  WinMenu &operator=(const WinMenu &) = delete;

  // Settings made before open().
  void set_hidden(bool hidden);  // pull-downs: shown only when pulled down
  void set_type(int type);       // 3: the pull-down menu type qlxtest uses
  void set_movable(bool movable);

  // Screen rectangle, border, interior and border attribute.
  int open(int row1, int col1, int row2, int col2, int border, int interior, int border_attr);
  void set_hotattr(int attr);  // the hot letter's attribute
  void set_barattr(int attr);  // the selection bar's attribute

  // An item at an inner (row, col): its label exactly as given, its hot
  // letter (kept in upper case; the first letter of the label that matches it
  // in either case is drawn in the hot-letter attribute) and its number.
  void item(int row, int col, const char *label, int hot, int number);
  // A bar title that opens `menu` (whose items carry the numbers).
  void submenu(int row, int col, const char *label, int hot, WinMenu *menu);

  // Read the bar: brought to the front; the title whose menu holds `start`
  // (or the item numbered `start`) is highlighted; a negative `start` begins
  // at the first title.  Left / Right move along the bar (and, with a
  // pull-down open, to the next pull-down); Down or Enter on a title opens its
  // pull-down; Up / Down move in a pull-down; Enter or a hot letter chooses;
  // a mouse press chooses.  Esc in a pull-down closes it; Esc on the bar
  // returns -27.  Returns the chosen number.
  int read(int start);

  WinObj &window();

  struct Impl;

 private:
  Impl *impl_;
};

// A key hook: wherever the kit reads keys, `key` runs `proc` at once and the
// kit goes on reading where it was.  Not re-entered while it runs.
void Win_setonkey(int key, void (*proc)());

// The yes/no box: " %s ? " in a one-line window with a shadow over rows 8 to
// 10 from column 10, interior and border in `attr`.  Y (either case): 1;
// N or Esc: 0.
int Win_YesNo(const char *question, int attr);

// The error box: interior 0x40, border 0x4F, title " Error ", a beep; closed
// by a key or after 10 seconds.
void Win_Error(const char *text);

// The file pick dialog over rows 3 to 15, columns 23 to 54, titled
// "File Pick": the current directory, an editable mask field, a pick list of
// up to 150 entries (files matching the mask without regard to case, then
// directories with a trailing '/'), "   Ok   " and " Cancel ".  Writes the
// chosen file's path ("directory/NAME") into `path` (size bytes) and returns
// 1, or returns 0 on Esc or Cancel.  The directory that was current before is
// current again afterwards.
int Win_File_List(const char *mask, char *path, int size, int interior, int button_attr, int border, int border_attr);

void Win_close_all();  // closes every window; the screen is blanks in 0x07
void Win_hidecur();
void Win_showcur();
void Win_mouse_mode(int mode);  // 2: mouse on, pointer shown
void Win_beep();                // stands for 100 Hz, 250 ms
void VGA_fontload();            // nothing without a VGA
void VGA_setblink(int on);

// The kit's own key read (folded codes), waiting; runs the key hook.  Other
// modules that wait for a key inside kit dialogs use it.
int Win_getkey();
