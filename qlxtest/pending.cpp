// Stand-ins that let qlxtest link while the modules that define these names
// are still being written.  Every definition here is weak: the module's own
// (strong) definition, linked from the same object library, replaces it.
// This file goes once all those modules are in.
#include <cstdint>

#include "kit/kit.h"
#include "qlxtest/funckey.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/shell.h"
#include "qlxtest/subio.h"
#include "qlxtest/test.h"
#include "qlxtest/testobj.h"

#define QLX_WEAK __attribute__((weak))

// test screen
QLX_WEAK void Test_Proc() {}
QLX_WEAK void ShowComSet_Proc() {}

// keyboard and mouse polling
QLX_WEAK int16_t MouseClickRow = 0;
QLX_WEAK int16_t MouseClickCol1 = 0;
QLX_WEAK int16_t MouseClickCol2 = 0;
QLX_WEAK void SetMouseClickArea(int, int, int) {}
QLX_WEAK uint16_t GetBiosKey(int) { return KEY_NONE; }

// key names
QLX_WEAK extern const KeyMapEntry FuncKeyMap[] = {{0, nullptr}};
QLX_WEAK extern const KeyMapEntry AsciiCharMap[] = {{0, nullptr}};
QLX_WEAK char KeyTagBuf[2] = {0, 0};
QLX_WEAK const char *SearchFuncKeyMap(int) { return nullptr; }
QLX_WEAK const char *SearchAsciiCharMap(int) { return nullptr; }
QLX_WEAK const char *GetFuncKeyTagStr(int) { return ""; }

// hot key table
QLX_WEAK int16_t HOTKey::HotKeyIDCount = 0;
QLX_WEAK HOTKey::HOTKey()
    : HotKeyID(0), HotKeyCode(0), DataLen(0), DataBuf(nullptr), StartPos(0), CurrPos(0) {}
QLX_WEAK HOTKey::~HOTKey() {}
QLX_WEAK int Write_HotKeyFile() { return 1; }
QLX_WEAK int Read_HotKeyFile() { return 1; }

// byte display
QLX_WEAK TESTObj::TESTObj(WinObj *win, int startrow, int startcol, int rows, int cols,
                          int baseattr)
    : Win(win),
      StartRow(static_cast<int16_t>(startrow)),
      StartCol(static_cast<int16_t>(startcol)),
      Rows(static_cast<int16_t>(rows)),
      Cols(static_cast<int16_t>(cols)),
      BaseAttr(static_cast<int16_t>(baseattr)),
      CurrCol(0),
      CurrRow(0),
      DirectSend(0) {}
QLX_WEAK TESTObj::~TESTObj() {}
QLX_WEAK void TESTObj::SetDirectSendCom(int) {}
QLX_WEAK uint16_t TESTObj::Read() { return 0x011B; }
QLX_WEAK int TESTObj::HotKeyProcess(uint16_t) { return 0; }
QLX_WEAK void TESTObj::Clear() {}
QLX_WEAK int TESTObj::GetComChar() { return 0; }
QLX_WEAK int TESTObj::PutChar(uint16_t key) { return key & 0xFF; }
QLX_WEAK void TESTObj::ShowStr(const char *, const char *, int) {}
QLX_WEAK void TESTObj::ShowChar(int, const char *, int) {}
QLX_WEAK void TESTObj::IncPosition(int) {}
QLX_WEAK void TESTObj::DecPosition() {}
QLX_WEAK void TESTObj::ShowCursor(int) {}
QLX_WEAK void TESTObj::ShowColor(int, int, int) {}
QLX_WEAK int TESTObj::CheckStartPosition() { return 1; }
QLX_WEAK int TESTObj::CheckEndPosition() { return 0; }
