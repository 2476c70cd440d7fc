// TESTObj: the byte display.  Shows bytes in a rectangular area of a window
// as cells three columns wide and two rows high (hex value over the character
// or its name), coloured by origin; scrolls up by one pair when the last pair
// is full.  Read() is the key and port loop of the test screen.
#pragma once

#include <cstdint>

class WinObj;

class TESTObj {
 public:
  WinObj *Win;
  int16_t StartRow;
  int16_t StartCol;
  int16_t Rows;
  int16_t Cols;
  int16_t BaseAttr;
  int16_t CurrCol;
  int16_t CurrRow;
  int16_t DirectSend;

  TESTObj(WinObj *win, int startrow, int startcol, int rows, int cols, int baseattr);
  ~TESTObj();

  void SetDirectSendCom(int flag);
  uint16_t Read();
  int HotKeyProcess(uint16_t key);
  void Clear();
  int GetComChar();
  int PutChar(uint16_t key);
  void ShowStr(const char *upper, const char *lower, int attr);
  void ShowChar(int value, const char *name, int attr);
  void IncPosition(int scroll);
  void DecPosition();
  void ShowCursor(int attr);
  void ShowColor(int rowoffset, int cell, int attr);
  int CheckStartPosition();
  int CheckEndPosition();
};

// Whether Read() acts on `key` itself (Alt-X, Alt-M, Alt-C, Ctrl-End,
// Ctrl-Backspace, a click) before it looks for a hot key: such a key can
// never fire one.
bool TestWindowTakesKey(uint16_t key);
