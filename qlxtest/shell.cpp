// The frame of qlxtest: start-up, the screen (title row, menu bar, desktop,
// help line, settings summary), the menu bar with its pull-down menus, the
// menu loop with its command table, the About box and the exit question.
//
// Start-up reads the settings and opens the port before anything is drawn,
// so an error box of the hot key file load comes up on a bare screen.  The
// pull-down menus are built on the first SetupMenu_Proc call as function-
// local objects: they exist only once built, and being constructed after
// every global object they are destroyed before all of them.  The program
// ends only through Exit_Proc, whose exit(0) runs the destructors of the
// global objects (the port is closed there).
//
// The help line gives the file name the 12 columns before the exit hint: a
// longer name shows as its first 11 characters and "~".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kit/kit.h"
#include "pc/dosfile.h"
#include "qlxtest/comport.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/keycode.h"
#include "qlxtest/shell.h"
#include "qlxtest/test.h"
#include "qlxtest/texts.h"

namespace {

// Columns of the help line.
constexpr int kHelpRow = 24;
constexpr int kHelpFileCol = 54;
constexpr int kHelpExitCol = 67;
// The columns the file name may take before the exit hint (one blank between).
constexpr size_t kHelpNameWidth = kHelpExitCol - 1 - kHelpFileCol;

struct PullDowns {
  WinMenu file;
  WinMenu option;
  WinMenu help;
};
uint8_t MenusBuilt = 0;

// One item of a menu: inner position, label, hot letter, command number.
struct MenuItem {
  int row, col;
  const char *label;
  int hot;
  int number;
};

void OpenPullDown(WinMenu &menu, int row1, int col1, int row2, int col2) {
  menu.open(row1, col1, row2, col2, 3, 0x70, 0x70);
  menu.set_hotattr(0x74);
  menu.set_barattr(0x1F);
}

void AddItems(WinMenu &menu, const MenuItem *items, int count) {
  for (int i = 0; i < count; ++i) menu.item(items[i].row, items[i].col, items[i].label, items[i].hot, items[i].number);
}

// The commands of the menu loop, by number (a range for the ten hot keys).
struct MenuCommand {
  int first, last;
  void (*run)(int number);
};
// clang-format off
const MenuCommand kCommands[] = {
    {1, 1, [](int) { Test_Proc(); }},
    {11, 11, [](int) { OpenFile_Proc(); }},
    {12, 12, [](int) { SaveFileAs_Proc(); }},
    {13, 13, [](int) { Exit_Proc(); }},
    {21, 21, [](int) { COM.SetComWin(); }},
    {50, 59, [](int number) { HotKeys[number - 50].SetHotKey(); }},
    {32, 32, [](int) { About_Proc(); }},
};
// clang-format on

// The About box's button: pressing it is Esc.
int AboutButton(int) { return KEY_ESC; }

}  // namespace

void HelpLineName(const char *name, char *out) {
  const size_t length = std::strlen(name);
  if (length <= kHelpNameWidth) {
    std::memcpy(out, name, length + 1);
    return;
  }
  std::memcpy(out, name, kHelpNameWidth - 1);
  out[kHelpNameWidth - 1] = '~';
  out[kHelpNameWidth] = '\0';
}

void StartUp_Proc() {
  // What saves that were killed left behind goes first.
  pc::remove_stale_temp_files(G_IniFileName);
  pc::remove_stale_temp_files(texts.DefaultKeyFile);
  COM.ReadIniFile(G_IniFileName);
  COM.Open();
  SetHotKeyFile(texts.DefaultKeyFile);
  Read_HotKeyFile();
}

void SetupScreen_Proc() {
  if (layout.LoadFont) VGA_fontload();
  VGA_setblink(0);
  Win_mouse_mode(2);
  Win_hidecur();

  DeskTop.open(0, 0, 24, 79, 0, 0x17, 0x17);
  DeskTop.set_fill(0xB2);
  DeskTop.clear();
  DeskTop.set_fill(' ');

  DeskTop.set_attr(0x3E);
  DeskTop.gotoxy(0, 0);
  DeskTop.clr_eol();
  DeskTop.center(0, texts.Title);

  DeskTop.set_attr(0x71);
  Show_HelpMessage("");

  showset_win.open(1, layout.ShowSetCol, 1, 79, 0, 0x1E, 0x1E);
  showset_win.clear();

  SetupMenu_Proc();
  Win_setonkey(KEY_ALT_X, Exit_Proc);
}

void SetupMenu_Proc() {
  if (MenusBuilt) return;
  static PullDowns menus;
  for (WinMenu *menu : {&menus.file, &menus.option, &menus.help}) {
    menu->set_hidden(true);
    menu->set_type(3);
    menu->set_movable(false);
  }

  OpenPullDown(menus.file, 2, layout.FileMenuCol1, 6, layout.FileMenuCol2);
  const MenuItem file_items[] = {
      {0, 0, texts.ItemOpenFile, 'O', 11},
      {1, 0, texts.ItemSaveFileAs, 'S', 12},
      {2, 0, texts.ItemExit, 'X', 13},
  };
  AddItems(menus.file, file_items, 3);

  OpenPullDown(menus.option, 2, layout.OptionMenuCol1, 14, layout.OptionMenuCol2);
  menus.option.item(0, 0, texts.ItemSetSerialPort, 'S', 21);
  for (int k = 0; k < 10; ++k) menus.option.item(1 + k, 0, texts.ItemDefineHotKey[k], '0' + k, 50 + k);

  OpenPullDown(menus.help, 2, layout.HelpMenuCol1, 5, layout.HelpMenuCol2);
  const MenuItem help_items[] = {
      {0, 0, texts.ItemCommand, 'C', 31},
      {1, 0, texts.ItemAbout, 'A', 32},
  };
  AddItems(menus.help, help_items, 2);

  main_menu.open(1, 0, 1, 79, 0, 0xF1, 0xF1);
  main_menu.set_hotattr(0xF4);
  main_menu.set_barattr(0x1F);
  main_menu.item(0, 1, texts.MenuTest, 'T', 1);
  main_menu.submenu(0, 8, texts.MenuFile, 'F', &menus.file);
  main_menu.submenu(0, 15, texts.MenuOption, 'O', &menus.option);
  main_menu.submenu(0, layout.HelpTitleCol, texts.MenuHelp, 'H', &menus.help);

  MenusBuilt = 1;
}

bool RunMenuCommand(int number) {
  for (const MenuCommand &c : kCommands) {
    if (number >= c.first && number <= c.last) {
      c.run(number);
      return true;
    }
  }
  return false;
}

void MenuLoop_Proc() {
  int number = 1;
  for (;;) {
    number = main_menu.read(number);
    if (RunMenuCommand(number)) Show_HelpMessage(texts.Welcome);
  }
}

void Show_HelpMessage(const char *text) {
  DeskTop.gotoxy(kHelpRow, 0);
  DeskTop.clr_eol();
  DeskTop.write(kHelpRow, 0, text);
  char name[kHelpNameWidth + 1] = {};
  HelpLineName(G_HotKeyFileName, name);
  DeskTop.write(kHelpRow, kHelpFileCol, name);
  DeskTop.write(kHelpRow, kHelpExitCol, texts.ExitHint);
}

void Show_SetMessage(const char *text) {
  showset_win.set_attr(0x1E);
  showset_win.gotoxy(0, 0);
  showset_win.clr_eol();
  showset_win.write(0, 0, text);
  showset_win.to_front();
}

void About_Proc() {
  WinObj box;
  box.open(6, 20, 16, 60, 2, 0x13, 0x1F);
  box.set_shadow(true);
  box.set_title(texts.AboutTitle);
  box.center(1, texts.AboutName);
  box.center(3, texts.AboutVersion);
  box.center(5, texts.AboutNotice);
  box.set_getattr(0x1E);
  box.get_button(7, 15, texts.OkButton, AboutButton, 0);
  box.read(true);
  box.close();
}

void Exit_Proc() {
  if (Win_YesNo(texts.SureExit, 0x47) != 1) return;
  Win_close_all();
  Win_showcur();
  std::exit(0);
}
