// The console run time that keydemo writes with, under the DOS compiler's
// names: an active text window (1-based columns and rows), a text attribute,
// clearing, cursor placement and query, character and formatted output, and
// the console state read back.
//
// How it works: output goes straight into the machine's text screen at the
// window cursor in the current attribute.  "\n" moves down one row in the same
// column, "\r" back to the window's first column, 0x07 rings the bell and 0x08
// steps back; every other byte is drawn as its glyph.  Past the right edge
// output wraps to the next row; past the bottom row the window scrolls up by
// one row, the new row blank in the current attribute.  The screen's cursor
// follows the window cursor.
#pragma once

#include <cstdint>

struct TextInfo {
  unsigned char winleft, wintop, winright, winbottom;  // 1-based screen positions
  unsigned char attribute;
  unsigned char normattr;
  unsigned char currmode;
  unsigned char screenheight, screenwidth;
  unsigned char curx, cury;  // 1-based, relative to the window
};

// Make columns left..right, rows top..bottom (1-based screen positions) the
// active window; the cursor goes to its top-left corner.  Ignored if it does
// not fit the screen.
void window(int left, int top, int right, int bottom);
void textattr(int attr);
void clrscr();  // the window, blanks in the current attribute; cursor to (1, 1)
void clreol();
void gotoxy(int x, int y);  // column, row inside the window; ignored outside it
int wherex();
int wherey();
int putch(int c);
int cputs(const char *text);
int cprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void gettextinfo(TextInfo *info);
