// qlxtest: the serial-port test terminal.  Start-up reads the settings and
// opens the port, the screen and the menus are set up, then the menu loop
// runs until Exit ends the program.
#include "qlxtest/shell.h"

int main() {
  StartUp_Proc();
  SetupScreen_Proc();
  MenuLoop_Proc();
}
