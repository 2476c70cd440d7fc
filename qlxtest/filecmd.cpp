// The File menu's hot key file commands: Open File loads the table from a
// file picked in the kit's file dialog, Save File as writes it under a name
// typed into a small window.  Both make that file the current one
// (G_HotKeyFileName), which the help line shows and the editor's Save uses.
//
// Open File reads the file that was picked, in its own directory, and makes
// it the current file only when it could be read (a refused file is not
// made current, so no later save writes the table over it); the help line
// shows its bare name.  Save File as makes the typed name current only once
// the table is written there.  Before writing, it checks that the name can
// be a file without opening what is already there (an existing file, a
// FIFO or a device is left to Write_HotKeyFile's refusals); a file that this
// check made and that got no contents goes again.
#include <cstdio>
#include <cstring>

#include "kit/kit.h"
#include "pc/dosfile.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/keycode.h"
#include "qlxtest/shell.h"
#include "qlxtest/texts.h"

namespace {

// The file pick dialog.
constexpr int kPickInterior = 0x17;
constexpr int kPickButtons = 0x3E;
constexpr int kPickBorder = 2;
constexpr int kPickBorderAttr = 0x1F;
constexpr int kPathSize = 4096;

// The Save File as window and its name field.
constexpr int kSaveRow1 = 5, kSaveCol1 = 10, kSaveCol2 = 40;
constexpr int kSaveBorder = 2;
constexpr int kSaveInterior = 0x1E;
constexpr int kSaveBorderAttr = 0x1F;
constexpr int kNameWidth = 12;
constexpr int kNameBufferSize = 15;

// The name without the blanks that pad the field.
void trim_padding(char *name) {
  for (size_t n = std::strlen(name); n > 0 && name[n - 1] == ' '; --n) name[n - 1] = '\0';
}

}  // namespace

void OpenFile_Proc() {
  Show_HelpMessage(texts.OpenFileHelp);
  char path[kPathSize];
  if (!Win_File_List(texts.KeyFileMask, path, sizeof path, kPickInterior, kPickButtons, kPickBorder, kPickBorderAttr)) {
    return;
  }
  const char *slash = std::strrchr(path, '/');
  const char *name = slash != nullptr ? slash + 1 : path;
  // A name the file name buffer cannot hold whole would name another file.
  if (std::strlen(name) >= sizeof G_HotKeyFileName) {
    Win_Error(texts.OpenHotKeyError);
    return;
  }
  if (Load_HotKeyFile(path) != HotKeyLoad::Failed) SetHotKeyFile(path);
}

void SaveFileAs_Proc() {
  Show_HelpMessage(texts.SaveFileHelp);
  char name[kNameBufferSize] = {};
  WinObj win;
  win.set_shadow(true);
  win.set_title(texts.SaveFileTitle);
  win.open(kSaveRow1, kSaveCol1, layout.SaveWinRow2, kSaveCol2, kSaveBorder, kSaveInterior, kSaveBorderAttr);
  win.write(layout.SaveLabelRow, layout.SaveLabelCol, texts.FileNameLabel);
  win.get_string(layout.SaveFieldRow, layout.SaveFieldCol, name, kNameWidth, "U");
  if (win.read() == KEY_ENTER) {
    trim_padding(name);
    bool created = false;
    if (!pc::make_file_if_absent(name, &created)) {
      Win_Error(texts.BadFileName);
    } else if (Save_HotKeyFile(name)) {
      SetHotKeyFile(name);
    } else if (created) {
      std::remove(name);
    }
  }
  win.close();
}
