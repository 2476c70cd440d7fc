// The byte display.  A cell is three columns by two rows at
// (StartRow + CurrRow, StartCol + 3 * CurrCol): hex value above in brown,
// the byte as a character or by its name below, in the colour of its
// origin.  Scrolling deletes the area's first window row (twice for a whole
// pair), which relies on the area reaching the window's bottom row.
//
// Read() polls keys first, then the mouse, then the port, one received byte
// per pass (while a hot key sends, received bytes are also taken between its
// bytes, so an echoing device loses nothing); after a pass that found nothing it sleeps in WaitForEvent, which
// wakes for a key, a click or a receive interrupt, so idling costs nothing
// and a byte still shows as soon as it arrives.
#include "qlxtest/testobj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kit/kit.h"
#include "pc/dos.h"
#include "qlxtest/comport.h"
#include "qlxtest/funckey.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/keycode.h"
#include "qlxtest/subio.h"

namespace {

constexpr int kHexAttr = 0x06;
constexpr int kTypedCharAttr = 0x0A;
constexpr int kFuncKeyAttr = 0x0C;
constexpr int kControlNameAttr = 0x0D;
constexpr int kHotKeyAttr = 0x0B;
constexpr int kReceivedAttr = 0x0E;
constexpr int kCursorAttr = 0x70;
constexpr int kMaxCols = 80;
constexpr size_t kMaxShownName = 3;
// The sleep between idle passes; any key, click, interrupt or request of
// the host (a resize, a notice) ends it early, so it may be long: each
// idle pass costs a wake-up.
constexpr int kIdleWaitMs = 5000;
// While a hot key's bytes go out the program looks for no input, which is
// when the screen is otherwise shown; a frame this often keeps them showing
// as they are sent (a kilobyte at 1200 baud takes over eight seconds).
constexpr uint64_t kSendFrameMs = 20;

// Keys that end Read() and go back to its caller untouched.
constexpr uint16_t kReturnedKeys[] = {KEY_CLICK, KEY_CTRL_BACKSPACE, KEY_ALT_X, KEY_ALT_M, KEY_CTRL_END};

bool returned_to_caller(uint16_t key) {
  return std::find(std::begin(kReturnedKeys), std::end(kReturnedKeys), key) != std::end(kReturnedKeys);
}

}  // namespace

bool TestWindowTakesKey(uint16_t key) { return returned_to_caller(key) || key == KEY_ALT_C; }

TESTObj::TESTObj(WinObj *win, int startrow, int startcol, int rows, int cols, int baseattr)
    : Win(win),
      StartRow(static_cast<int16_t>(startrow)),
      StartCol(static_cast<int16_t>(startcol)),
      Rows(static_cast<int16_t>(rows)),
      Cols(static_cast<int16_t>(cols)),
      BaseAttr(static_cast<int16_t>(baseattr)),
      CurrCol(0),
      CurrRow(0),
      DirectSend(0) {}

TESTObj::~TESTObj() = default;

void TESTObj::SetDirectSendCom(int flag) { DirectSend = static_cast<int16_t>(flag); }

void TESTObj::ShowStr(const char *upper, const char *lower, int attr) {
  const int row = StartRow + CurrRow;
  const int col = StartCol + 3 * CurrCol;
  Win->set_attr(BaseAttr | kHexAttr);
  Win->write(row, col, upper);
  Win->set_attr(attr);
  Win->write(row + 1, col, lower);
}

void TESTObj::ShowChar(int value, const char *name, int attr) {
  const unsigned byte = static_cast<unsigned>(value) & 0xFF;
  char upper[4];
  char lower[4];
  std::snprintf(upper, sizeof upper, "%02X ", byte);
  if (name != nullptr && std::strlen(name) <= kMaxShownName) {
    std::snprintf(lower, sizeof lower, "%-3s", name);
  } else {
    std::snprintf(lower, sizeof lower, " %c ", static_cast<char>(byte));
  }
  ShowStr(upper, lower, attr);
}

int TESTObj::PutChar(uint16_t key) {
  const int character = key & 0xFF;
  const int scan = key >> 8;
  int colour = kTypedCharAttr;
  const char *name = SearchFuncKeyMap(key);
  if (name != nullptr && std::strlen(name) > kMaxShownName) name = nullptr;
  if (name != nullptr) {
    colour = kFuncKeyAttr;
  } else {
    name = SearchAsciiCharMap(character != 0 ? character : scan);
    if (name != nullptr) colour = kControlNameAttr;
  }
  const int byte = character != 0 ? character : scan;
  if (DirectSend) COM.PutChar(byte);
  ShowChar(byte, name, colour | BaseAttr);
  return byte;
}

int TESTObj::GetComChar() {
  if (COM.IQueue() == 0) return 0;
  const int byte = COM.GetChar() & 0xFF;
  ShowChar(byte, SearchAsciiCharMap(byte), BaseAttr | kReceivedAttr);
  IncPosition(1);
  return 1;
}

int TESTObj::HotKeyProcess(uint16_t key) {
  for (const HOTKey &hot : HotKeys) {
    // key code 0 means no key is bound, so it never fires
    if (hot.HotKeyCode == 0 || hot.HotKeyCode != key || hot.DataLen == 0 || hot.DataBuf == nullptr) continue;
    const int length = std::min<int>(hot.DataLen, kHotKeyDataSize);
    uint64_t shown_at = pc::clock_ms();
    for (int i = 0; i < length; ++i) {
      const int byte = hot.DataBuf[i];
      COM.PutChar(byte);
      ShowChar(byte, SearchAsciiCharMap(byte), BaseAttr | kHotKeyAttr);
      IncPosition(1);
      // What arrives meanwhile (a device's echo of each byte) is shown
      // between the sent bytes: a kilobyte sent takes longer than the
      // receive queue can hold out, and a second hot key pressed meanwhile
      // would otherwise run before any of it is taken.
      while (GetComChar()) {
      }
      if (pc::clock_ms() - shown_at >= kSendFrameMs) {
        pc::present();
        shown_at = pc::clock_ms();
      }
    }
    return 1;
  }
  return 0;
}

void TESTObj::IncPosition(int scroll) {
  if (++CurrCol < Cols / 3) return;
  CurrCol = 0;
  if (CurrRow == Rows - 3) {
    // odd row count: the last pair starts one row lower
    if (scroll) Win->del_line(StartRow);
    CurrRow = static_cast<int16_t>(Rows - 2);
  } else if (CurrRow < Rows - 2) {
    CurrRow = static_cast<int16_t>(CurrRow + 2);
  } else if (scroll) {
    Win->del_line(StartRow);
    Win->del_line(StartRow);
  }
}

void TESTObj::DecPosition() {
  if (--CurrCol >= 0) return;
  if (CurrRow == 0) {
    CurrCol = 0;
    return;
  }
  CurrCol = static_cast<int16_t>(Cols / 3 - 1);
  CurrRow = static_cast<int16_t>(CurrRow - 2);
}

void TESTObj::ShowColor(int rowoffset, int cell, int attr) {
  const int row = StartRow + rowoffset;
  const int col = StartCol + 3 * cell;
  for (int r = row; r <= row + 1; ++r) {
    for (int c = col; c < col + 3; ++c) Win->set_cell_attr(r, c, (Win->get_cell_attr(r, c) & 0x0F) | attr);
  }
  Win->gotoxy(row + 1, col + 1);
  Win->show_cursor();
}

void TESTObj::ShowCursor(int attr) { ShowColor(CurrRow, CurrCol, attr); }

void TESTObj::Clear() {
  char blanks[kMaxCols + 1];
  const int width = std::clamp<int>(Cols, 0, kMaxCols);
  std::memset(blanks, ' ', static_cast<size_t>(width));
  blanks[width] = '\0';
  for (int r = 0; r < Rows; ++r) Win->write(StartRow + r, StartCol, blanks);
  CurrRow = 0;
  CurrCol = 0;
}

int TESTObj::CheckStartPosition() { return CurrRow == 0 && CurrCol == 0; }

int TESTObj::CheckEndPosition() { return CurrRow == Rows - 2 && CurrCol == Cols / 3 - 1; }

uint16_t TESTObj::Read() {
  Win_hidecur();
  for (;;) {
    ShowColor(CurrRow, CurrCol, kCursorAttr);
    for (;;) {
      const uint16_t key = GetBiosKey(1);
      if (returned_to_caller(key)) return key;
      if (key == KEY_NONE) {
        if (GetComChar()) break;
        WaitForEvent(kIdleWaitMs);
        continue;
      }
      if (key == KEY_ALT_C) {
        Clear();
        break;
      }
      if (HotKeyProcess(key)) continue;
      PutChar(key);
      IncPosition(1);
      break;
    }
  }
}
