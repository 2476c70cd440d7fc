// The frame of qlxtest: its global objects, the status writers the other
// screens use, the exit confirmation and the menu commands.
#pragma once

#include "kit/kit.h"

extern const char *G_IniFileName;   // "QLXTest.ini"
extern char G_HotKeyFileName[100];  // the current hot key file

extern WinMenu main_menu;
extern WinObj DeskTop;
extern WinObj showset_win;

void Show_HelpMessage(const char *text);  // help line, screen row 24
// The file name as the help line shows it (`out` holds 13 bytes): a name of
// more than 12 characters is cut to 11 and "~".
void HelpLineName(const char *name, char *out);
void Show_SetMessage(const char *text);  // settings summary on row 1
void Exit_Proc();                        // asks, and on yes ends with 0

void StartUp_Proc();
void SetupScreen_Proc();
void SetupMenu_Proc();
void About_Proc();

// The menu loop: reads the bar and runs the chosen command, forever (the
// program ends only through Exit_Proc).
[[noreturn]] void MenuLoop_Proc();
// One command of the menu loop by its number; true when the help line then
// shows the welcome text (false for numbers that do nothing).
bool RunMenuCommand(int number);

// Menu commands of other modules.
void Test_Proc();        // test.cpp
void OpenFile_Proc();    // filecmd.cpp
void SaveFileAs_Proc();  // filecmd.cpp
