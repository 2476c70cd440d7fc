// The File menu's hot key file commands: Open File loads the table from a
// file picked in the kit's file dialog, Save File as writes it under a name
// typed into a small window.  Both make that file the current one
// (G_HotKeyFileName), which the help line shows and the editor's Save uses.
//
// Only the bare name of a picked file is kept, and the file is read from the
// current directory under it.  Save File as first checks that the name can
// be created, opening it for appending so that an existing file keeps its
// contents; the table itself then goes through Write_HotKeyFile, which
// replaces the file whole, so an existing file stays intact until the new
// contents are complete.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/kit.h"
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

// Whether `name` can be created or written, without touching what an
// existing file holds.  `created` tells whether the check made the file.
bool can_create(const char *name, bool *created) {
  *created = false;
  if (name[0] == '\0') return false;
  std::FILE *existing = std::fopen(name, "rb");
  const bool existed = existing != nullptr || errno != ENOENT;
  if (existing != nullptr) std::fclose(existing);
  std::FILE *file = std::fopen(name, "ab");
  if (file == nullptr) return false;
  const bool closed = std::fclose(file) == 0;
  *created = !existed;
  return closed;
}

void set_file_name(const char *name) {
  std::memset(G_HotKeyFileName, 0, sizeof G_HotKeyFileName);
  std::memcpy(G_HotKeyFileName, name, std::strlen(name));
}

}  // namespace

void OpenFile_Proc() {
  Show_HelpMessage(texts.OpenFileHelp);
  char path[kPathSize];
  if (!Win_File_List(texts.KeyFileMask, path, sizeof path, kPickInterior, kPickButtons, kPickBorder,
                     kPickBorderAttr)) {
    return;
  }
  const char *slash = std::strrchr(path, '/');
  const char *name = slash != nullptr ? slash + 1 : path;
  // A name the file name buffer cannot hold whole would name another file.
  if (std::strlen(name) >= sizeof G_HotKeyFileName) {
    Win_Error(texts.OpenHotKeyError);
    return;
  }
  set_file_name(name);
  Read_HotKeyFile();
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
    if (!can_create(name, &created)) {
      Win_Error(texts.BadFileName);
    } else {
      set_file_name(name);
      // A file that this check made and that got no contents goes again.
      if (!Write_HotKeyFile() && created) std::remove(name);
    }
  }
  win.close();
}
