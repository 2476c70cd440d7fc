// Every global object of qlxtest, in one file so that their construction
// order is the order of their definitions here: the menu bar, the desktop,
// the settings summary window, the serial port, the hot key table, then the
// hot key editor's window and byte display.  They are destroyed in reverse
// order after main, so the port is closed after the hot key table is freed
// and before the windows go.  None of the constructors touches the machine:
// windows open, and the port opens, only when start-up asks for it.
#include "kit/kit.h"
#include "qlxtest/comport.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/shell.h"
#include "qlxtest/testobj.h"

const char *G_IniFileName = "QLXTest.ini";
char G_HotKeyFileName[100] = "QLXTEST.KEY";

WinMenu main_menu;
WinObj DeskTop;
WinObj showset_win;
COMPORT COM;
HOTKey HotKeys[kHotKeyCount];
WinObj HotKeyWin;
TESTObj HotKeyDataArea(&HotKeyWin, 3, 0, 16, 60, 0x10);
