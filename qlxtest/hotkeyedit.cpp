// The Define HotKey dialog: one window shared by the ten hot keys, with an
// info line, four buttons and the byte display HotKeyDataArea under them.
//
// The key capture refuses the keys the test window acts on itself (they
// could never fire a hot key) with a beep and waits for another.
//
// The dialog reads its buttons (kept between reads, so the focus stays on the
// button pressed last) and runs one of two editors on PgUp: the key capture,
// which binds the next key pressed, or the data editor, a key loop of its own
// over the record's bytes.  EditKeyFlag, set by the buttons, chooses which
// one PgUp starts.  Every edit lands in the table at once; only Save (PgDn)
// writes the file.
//
// The data editor keeps CurrPos = StartPos + cells per pair * pair + cell,
// where pair and cell are the byte display's cursor position: the display
// shows 160 bytes from StartPos and scrolls one pair (20 bytes) at a time
// when the cursor runs over either end of it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kit/kit.h"
#include "pc/dos.h"
#include "pc/screen.h"
#include "qlxtest/funckey.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/keycode.h"
#include "qlxtest/shell.h"
#include "qlxtest/subio.h"
#include "qlxtest/testobj.h"
#include "qlxtest/texts.h"

int16_t EditKeyFlag = 0;

namespace {

// The window and its parts (inner positions).
constexpr int kWinRow1 = 2, kWinCol1 = 8, kWinRow2 = 22, kWinCol2 = 69;
constexpr int kInteriorAttr = 0x13;
constexpr int kBorderAttr = 0x1F;
constexpr int kButtonAttr = 0x3E;
constexpr int kBoxRow2 = 2, kBoxCol2 = 59, kBoxType = 4;
constexpr int kInfoRow = 0, kInfoCol = 2;
constexpr int kInfoAttr = 0x1B;
constexpr int kKeyNameAttr = 0x3C;
constexpr int kKeyNameWidth = 8;
constexpr int kCaptureAttr = 0x4E;
constexpr int kButtonRow = 1;

// The click area that ends the data editor: the button row on the screen.
constexpr int kClickRow = 4, kClickCol1 = 15, kClickCol2 = 61;

// The byte display's cursor cell and a cell without it.
constexpr int kCursorAttr = 0x70;
constexpr int kNormalAttr = 0x10;

// The sleep between idle passes of the data editor; a key or a click ends it.
constexpr int kIdleWaitMs = 250;

struct Button {
  int col;
  const char *Texts::*label;
  int value;
};
constexpr Button kButtons[] = {
    {6, &Texts::BtnHotKey, 10},
    {19, &Texts::BtnData, 11},
    {32, &Texts::BtnSave, 12},
    {45, &Texts::BtnCancel, 13},
};

// What a button does: the key it stands for and the editor PgUp then starts.
struct ButtonAction {
  int value;
  int16_t key_flag;
  uint16_t key;
};
constexpr ButtonAction kButtonActions[] = {
    {10, 1, KEY_PGUP},  // HotKey: the key capture
    {11, 0, KEY_PGUP},  // Data..: the data editor
    {12, 0, KEY_PGDN},  // Save
};
constexpr ButtonAction kOtherButton = {13, 0, KEY_ESC};  // Cancel

int cells_per_pair() { return HotKeyDataArea.Cols / 3; }
int cells_in_view() { return cells_per_pair() * (HotKeyDataArea.Rows / 2); }

void set_position(int pair, int cell) {
  HotKeyDataArea.CurrRow = static_cast<int16_t>(2 * pair);
  HotKeyDataArea.CurrCol = static_cast<int16_t>(cell);
}

int last_pair() { return HotKeyDataArea.Rows / 2 - 1; }

void recolour_key_name(int attr) {
  for (int c = 0; c < kKeyNameWidth; ++c) HotKeyWin.set_cell_attr(kInfoRow, layout.InfoKeyNameCol + c, attr);
}

// The data editor's key table.  Each action gets the record; the ones that
// end the editor say so.
enum class Outcome { Redraw, End };
using EditAction = Outcome (*)(HOTKey &key);

Outcome End(HOTKey &) {
  Win_beep();
  return Outcome::End;
}

// A record without a buffer holds no data and takes none.
int capacity(const HOTKey &key) { return key.DataBuf != nullptr ? kHotKeyDataSize : 0; }

// Removes the byte at `at`; the bytes after it move one place down.
void remove_byte(HOTKey &key, int at) {
  std::memmove(key.DataBuf + at, key.DataBuf + at + 1, static_cast<size_t>(key.DataLen - at - 1));
  --key.DataLen;
}

Outcome Back(HOTKey &key) {
  if (key.CurrPos == 0) return Outcome::Redraw;
  if (HotKeyDataArea.CheckStartPosition()) {
    key.StartPos = static_cast<int16_t>(key.StartPos - cells_per_pair());
    key.ShowHotKeyData();
    set_position(0, cells_per_pair() - 1);
  } else {
    HotKeyDataArea.ShowCursor(kNormalAttr);
    HotKeyDataArea.DecPosition();
  }
  --key.CurrPos;
  return Outcome::Redraw;
}

Outcome Forward(HOTKey &key) {
  if (key.CurrPos >= key.DataLen) return Outcome::Redraw;
  if (HotKeyDataArea.CheckEndPosition()) {
    key.StartPos = static_cast<int16_t>(key.StartPos + cells_per_pair());
    key.ShowHotKeyData();
    set_position(last_pair(), 0);
  } else {
    HotKeyDataArea.ShowCursor(kNormalAttr);
    HotKeyDataArea.IncPosition(1);
  }
  ++key.CurrPos;
  return Outcome::Redraw;
}

Outcome DeleteBefore(HOTKey &key) {
  if (HotKeyDataArea.CheckStartPosition()) {
    if (key.StartPos == 0) return Outcome::Redraw;
    key.StartPos = static_cast<int16_t>(key.StartPos - cells_per_pair());
    remove_byte(key, key.CurrPos - 1);
    --key.CurrPos;
    key.ShowHotKeyData();
    set_position(0, cells_per_pair() - 1);
  } else if (key.CurrPos == key.DataLen) {
    // the last byte: only its cell is blanked
    --key.DataLen;
    --key.CurrPos;
    key.DataBuf[key.CurrPos] = 0;
    HotKeyDataArea.ShowCursor(kNormalAttr);
    HotKeyDataArea.DecPosition();
    HotKeyDataArea.ShowStr("   ", "   ", kNormalAttr);
  } else {
    remove_byte(key, key.CurrPos - 1);
    --key.CurrPos;
    key.ShowHotKeyData();
    HotKeyDataArea.DecPosition();
  }
  return Outcome::Redraw;
}

Outcome DeleteUnder(HOTKey &key) {
  if (key.CurrPos >= key.DataLen) return Outcome::Redraw;
  remove_byte(key, key.CurrPos);
  key.ShowHotKeyData();
  return Outcome::Redraw;
}

Outcome ClearData(HOTKey &key) {
  key.DataLen = 0;
  if (key.DataBuf != nullptr) std::memset(key.DataBuf, 0, kHotKeyDataSize);
  HotKeyDataArea.Clear();
  key.CurrPos = 0;
  key.StartPos = 0;
  return Outcome::Redraw;
}

Outcome Type(HOTKey &key, uint16_t code) {
  if (key.DataLen >= capacity(key)) return Outcome::Redraw;
  const bool scrolls = HotKeyDataArea.CheckEndPosition() != 0;
  if (scrolls) key.StartPos = static_cast<int16_t>(key.StartPos + cells_per_pair());
  const int byte = HotKeyDataArea.PutChar(code);
  key.DataBuf[key.CurrPos] = static_cast<uint8_t>(byte);
  ++key.CurrPos;
  if (key.CurrPos > key.DataLen) key.DataLen = key.CurrPos;
  HotKeyDataArea.IncPosition(1);
  // Scrolling leaves the new last pair blank; when the cursor stands inside
  // the data, that pair holds bytes that must show.
  if (scrolls && key.CurrPos < key.DataLen) key.ShowHotKeyData();
  return Outcome::Redraw;
}

struct KeyAction {
  uint16_t code;
  EditAction action;
};
constexpr KeyAction kEditKeys[] = {
    {KEY_ALT_X, End},
    {KEY_CTRL_END, End},
    {KEY_CLICK, End},  // a click on the button row
    {KEY_LEFT, Back},
    {KEY_UP, Back},
    {KEY_RIGHT, Forward},
    {KEY_DOWN, Forward},
    {KEY_CTRL_BACKSPACE, DeleteBefore},
    {KEY_CTRL_DEL, DeleteUnder},
    {KEY_ALT_C, ClearData},
};

Outcome Handle(HOTKey &key, uint16_t code) {
  for (const KeyAction &k : kEditKeys) {
    if (k.code == code) return k.action(key);
  }
  return Type(key, code);
}

}  // namespace

int HotKeyButtonProc(int value) {
  ButtonAction action = kOtherButton;
  for (const ButtonAction &a : kButtonActions) {
    if (a.value == value) action = a;
  }
  EditKeyFlag = action.key_flag;
  return action.key;
}

void HOTKey::ShowHotKeyInfo() {
  char line[128];
  std::snprintf(line, sizeof line, texts.HotKeyInfoFormat, HotKeyID, GetFuncKeyTagStr(HotKeyCode), DataLen, CurrPos);
  HotKeyWin.set_attr(kInfoAttr);
  HotKeyWin.write(kInfoRow, kInfoCol, line);
  recolour_key_name(kKeyNameAttr);
}

void HOTKey::ClampEditPositions() {
  const int pair = cells_per_pair();
  int start = StartPos;
  int current = std::clamp<int>(CurrPos, 0, DataLen);
  if (start < 0 || start > current || start % pair != 0) start = current / pair * pair;
  if (current >= start + cells_in_view()) start = (current / pair + 1) * pair - cells_in_view();
  StartPos = static_cast<int16_t>(start);
  CurrPos = static_cast<int16_t>(current);
}

void HOTKey::ShowHotKeyData() {
  const int16_t row = HotKeyDataArea.CurrRow;
  const int16_t col = HotKeyDataArea.CurrCol;
  HotKeyDataArea.Clear();
  const int end = StartPos + cells_in_view();
  const int length = DataBuf != nullptr ? DataLen : 0;
  for (int i = StartPos; i < end && i < length; ++i) {
    HotKeyDataArea.PutChar(DataBuf[i]);
    HotKeyDataArea.IncPosition(0);
  }
  HotKeyDataArea.ShowColor(HotKeyDataArea.CurrRow, HotKeyDataArea.CurrCol, kNormalAttr);
  HotKeyDataArea.CurrRow = row;
  HotKeyDataArea.CurrCol = col;
}

uint16_t HOTKey::EditHotKey() {
  Show_HelpMessage(texts.CaptureHelp);
  recolour_key_name(kCaptureAttr);
  HotKeyWin.gotoxy(kInfoRow, layout.InfoKeyNameCol);
  HotKeyWin.show_cursor();
  Win_showcur();
  Win_beep();
  // A key the test window takes for itself could never fire the hot key:
  // it is refused with a beep and the capture waits for another.
  uint16_t code = GetBiosKey(0);
  while (TestWindowTakesKey(code)) {
    Win_beep();
    code = GetBiosKey(0);
  }
  if (code != KEY_ESC) {
    HotKeyCode = code == KEY_CTRL_DEL ? 0 : code;
    ShowHotKeyInfo();
  }
  return HotKeyCode;
}

uint16_t HOTKey::EditHotKeyData() {
  Show_HelpMessage(texts.DataEditHelp);
  Win_showcur();
  CurrPos = 0;
  StartPos = 0;
  ShowHotKeyData();
  set_position(0, 0);
  HotKeyDataArea.ShowCursor(kCursorAttr);
  SetMouseClickArea(kClickRow, kClickCol1, kClickCol2);
  for (;;) {
    const uint16_t code = GetBiosKey(1);
    if (code == KEY_NONE) {
      WaitForEvent(kIdleWaitMs);
      continue;
    }
    if (Handle(*this, code) == Outcome::End) return code;
    HotKeyDataArea.ShowCursor(kCursorAttr);
    ShowHotKeyInfo();
  }
}

void HOTKey::SetHotKey() {
  // The editors show the text cursor; the screen under the dialog gets it
  // back as it was.
  const bool cursor_shown = pc::screen().cursor_visible;
  Show_HelpMessage(texts.DefineHelp);
  HotKeyWin.set_shadow(true);
  HotKeyWin.set_title(texts.DefineTitle);
  HotKeyWin.open(kWinRow1, kWinCol1, kWinRow2, kWinCol2, 2, kInteriorAttr, kBorderAttr);
  HotKeyWin.clear();
  HotKeyWin.box(0, 0, kBoxRow2, kBoxCol2, kBoxType, false);
  ShowHotKeyInfo();
  HotKeyWin.set_getattr(kButtonAttr);
  for (const Button &b : kButtons) HotKeyWin.get_button(kButtonRow, b.col, texts.*b.label, HotKeyButtonProc, b.value);
  ShowHotKeyData();

  for (;;) {
    const int code = HotKeyWin.read(false);
    if (code == KEY_PGUP) {
      if (EditKeyFlag == 1) {
        EditHotKey();
      } else {
        EditHotKeyData();
      }
    } else if (code == KEY_PGDN) {
      Write_HotKeyFile();
      break;
    } else if (code == KEY_ESC) {
      break;
    }
  }
  HotKeyWin.close();
  if (cursor_shown) {
    Win_showcur();
  } else {
    Win_hidecur();
  }
}
