// qlxtest's global state put back as the program starts with it, for the
// fixtures of its module tests: one test binary runs many tests over the
// same globals, and a test must not see what the one before it left.  One
// home, so every fixture resets all of it (the hot key table with its
// editor positions, the editor's flag and data area, the current hot key
// file, the click area, the port's settings and the rate slots).  Only for
// tests linked with qlxtest's modules.
#pragma once

#include <cstring>

#include "qlxtest/comport.h"
#include "qlxtest/comtables.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/shell.h"
#include "qlxtest/subio.h"
#include "qlxtest/testobj.h"

namespace testsupport {

inline void reset_hot_keys() {
  for (HOTKey &key : HotKeys) {
    key.HotKeyCode = 0;
    key.DataLen = 0;
    key.StartPos = 0;
    key.CurrPos = 0;
    std::memset(key.DataBuf, 0, kHotKeyDataSize);
  }
}

inline void reset_qlxtest_globals() {
  reset_hot_keys();
  EditKeyFlag = 0;
  std::strcpy(G_HotKeyFileName, "QLXTEST.KEY");
  G_HotKeyFileDir.clear();
  HotKeyDataArea.CurrRow = 0;
  HotKeyDataArea.CurrCol = 0;
  SetMouseClickArea(-1, 0, -1);
  COM.PortIndex = COM.BaudIndex = COM.DataBitsIndex = COM.ParityIndex = COM.StopBitsIndex = 0;
  SetRateSlots(formats::kDefaultRateSlots);
}

}  // namespace testsupport
