// The Test command.  The window and its byte display live only for one run
// of the test screen, so every test screen starts blank on its first cell;
// bytes received meanwhile wait in the port's queue and show first.
#include "qlxtest/test.h"

#include "kit/kit.h"
#include "qlxtest/comport.h"
#include "qlxtest/keycode.h"
#include "qlxtest/shell.h"
#include "qlxtest/subio.h"
#include "qlxtest/testobj.h"
#include "qlxtest/texts.h"

namespace {}  // namespace

void ShowComSet_Proc() {
  char text[80] = {};
  COM.GetComSetStr(text);
  Show_SetMessage(text);
}

void Test_Proc() {
  WinObj window;
  TESTObj display(&window, 0, 0, 20, 78, 0x00);

  ShowComSet_Proc();
  Show_HelpMessage(texts.TestHelp);
  window.open(2, 0, 23, 79, 2, 0x07, 0x07);
  window.clear();
  display.SetDirectSendCom(1);
  SetMouseClickArea(1, 0, 30);  // the titles of the menu bar

  for (;;) {
    const uint16_t key = display.Read();
    if (key == KEY_CLICK || key == KEY_ALT_M) break;
    if (key == KEY_ALT_X) Exit_Proc();
    // Ctrl-Backspace and Ctrl-End come back too; they mean nothing here.
  }
  window.close();
}
