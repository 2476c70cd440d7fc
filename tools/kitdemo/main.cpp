// kitdemo: the window kit at work.  A desktop with a title row, a menu bar
// with one pull-down menu, a dialog with a radio group, a text field and two
// buttons, the file pick dialog, the error box and the exit box on Alt-X.
// The bottom row reports what the last command gave, so a test (or a person)
// can see each result.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/kit.h"
#include "pc/key_codes.h"
#include "pc/program.h"

const pc::ProgramInfo kQlxProgram = {
    "kitdemo",
    "usage: kitdemo [-h|--help]\n"
    "  A menu bar, a dialog, the file pick dialog and the error box of the window\n"
    "  kit.\n"
    "  Alt-X or File/Exit asks to end it (exit code 0).\n"
    "environment:\n"
    "  QLX_VIDEO=FILE  write every frame shown to FILE (screen dump)\n",
    false,
    nullptr,
    pc::ProgramInfo::Arguments::kOwn,
};

namespace {

constexpr int kAltX = pc::key::alt('X');
constexpr int kPgDn = pc::key::kPgDn;
constexpr int kEsc = pc::key::kEsc;

enum Command { kDialog = 1, kPick = 11, kError = 12, kExit = 13 };

const char *const kColours[] = {"Red", "Green", "Blue"};

WinObj desk;

// The row is cleared to its end first, so a short text leaves nothing of a longer one behind.
void status(const char *text) {
  desk.set_attr(0x71);
  desk.gotoxy(24, 0);
  desk.clr_eol();
  desk.write(24, 0, text);
}

// Reached both from File/Exit and from the Alt-X hook. Any answer but 1 goes back to the caller;
// on 1 the windows are closed and the cursor shown before std::exit(), which does not run the
// destructors of the menus in main().
void exit_proc() {
  if (Win_YesNo("Sure Exit (Y/N)", 0x47) != 1) return;
  Win_close_all();
  Win_showcur();
  std::exit(0);
}

// Gives OK the code of PgDn and Cancel that of Esc, so dialog_proc() need only compare win.read()
// with kPgDn.
int dialog_button(int value) { return value == 1 ? kPgDn : kEsc; }

void dialog_proc() {
  static int colour = 0;
  char name[11] = {};
  // The radio group works on a copy; colour, kept from one call to the next, takes the choice only
  // on acceptance, so cancelling leaves it as it was.
  int chosen = colour;
  WinObj win;
  win.set_shadow(true);
  win.set_title(" Dialog ");
  win.open(5, 20, 15, 59, 2, 0x13, 0x1F);
  win.box(0, 1, 4, 14, 3, false);
  win.write(0, 3, " Colour ");
  win.get_radio(1, 3, kColours, &chosen, 3);
  win.write(1, 17, "Name:");
  win.set_getattr(0x3E);
  win.get_string(1, 23, name, 10, "U");
  win.get_button(7, 6, "   OK   ", dialog_button, 1);
  win.get_button(7, 22, " Cancel ", dialog_button, 2);
  char line[80];
  if (win.read() == kPgDn) {
    colour = chosen;
    // Trailing blanks are dropped from the tenth place back: "AB" and eight blanks ends at length
    // 2, and ten blanks give an empty name.
    int len = 10;
    while (len > 0 && name[len - 1] == ' ') --len;
    name[len] = '\0';
    std::snprintf(line, sizeof line, "Colour=%s Name=%s", kColours[colour], name);
  } else {
    std::snprintf(line, sizeof line, "Dialog cancelled");
  }
  win.close();
  status(line);
}

void pick_proc() {
  char path[512];
  char line[80];
  if (Win_File_List("*.key", path, sizeof path, 0x17, 0x3E, 2, 0x1F)) {
    const char *slash = std::strrchr(path, '/');
    // At most 60 characters of the bare file name are taken; with "Picked " that makes 67, which
    // fits both line and the 80-column row.
    std::snprintf(line, sizeof line, "Picked %.60s", slash ? slash + 1 : path);
  } else {
    std::snprintf(line, sizeof line, "No file picked");
  }
  status(line);
}

}  // namespace

int main() {
  VGA_setblink(0);
  Win_mouse_mode(2);
  Win_hidecur();
  desk.open(0, 0, 24, 79, 0, 0x17, 0x17);
  desk.set_fill(0xB2);
  desk.clear();
  // The pattern serves the one clear() above; the fill is a blank again before the title and
  // status rows are cleared.
  desk.set_fill(' ');
  desk.set_attr(0x3E);
  desk.gotoxy(0, 0);
  desk.clr_eol();
  desk.center(0, "Window Kit Demo");
  status("Ready");

  // The pull-down is filled in before the bar is given its address, and it must live as long as
  // the loop reads the bar.
  WinMenu file;
  file.set_hidden(true);
  file.set_type(3);
  file.set_movable(false);
  file.open(2, 10, 6, 24, 3, 0x70, 0x70);
  file.set_hotattr(0x74);
  file.set_barattr(0x1F);
  file.item(0, 0, " Pick File ", 'P', kPick);
  file.item(1, 0, " Error Box ", 'E', kError);
  file.item(2, 0, " Exit      ", 'X', kExit);

  WinMenu bar;
  bar.open(1, 0, 1, 79, 0, 0xF1, 0xF1);
  bar.set_hotattr(0xF4);
  bar.set_barattr(0x1F);
  bar.item(0, 1, " Dialog ", 'D', kDialog);
  bar.submenu(0, 10, " File ", 'F', &file);

  Win_setonkey(kAltX, exit_proc);

  int number = kDialog;
  for (;;) {
    // Each result is handed to the next read, starting from kDialog.
    number = bar.read(number);
    char line[80];
    switch (number) {
      case kDialog: dialog_proc(); break;
      case kPick: pick_proc(); break;
      // clang-format off
      case kError: Win_Error("Demo error"); status("Error box closed"); break;
      // clang-format on
      case kExit: exit_proc(); break;
      default:
        std::snprintf(line, sizeof line, "Menu gave %d", number);
        status(line);
        break;
    }
  }
}
