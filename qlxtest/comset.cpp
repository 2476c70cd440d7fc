// The user's side of the serial port: the labels of the settings, their
// storage in section [ComSets] of the settings file, the one-line summary,
// and the settings dialog.
//
// Indexes outside the label tables: reading the settings file turns them
// into 0 (the first label), so what the dialog and the summary show is what
// the driver runs; the summary and the dialog also count such an index as 0
// should one be set some other way (the driver does the same against its
// hardware tables, comport.cpp).
//
// Saving writes the four keys in one step and reports a failed save (the
// settings in memory stay the new ones either way).  The baud rate labels
// are the rate slots (rateslots.cpp); the file's `Rates=` is read with the
// four keys and written with them when the table asks for it.
//
// The summary fits showset_win, which ends at the screen's last column: a
// rate of five or six digits can make it one or two columns too wide, and
// then the blanks between its items go down to one, and then the blank
// before it; with rates of four digits it is the text it always was.
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/kit.h"
#include "pc/screen.h"
#include "qlxtest/comport.h"
#include "qlxtest/comtables.h"
#include "qlxtest/keycode.h"
#include "qlxtest/profile.h"
#include "qlxtest/rateslots.h"
#include "qlxtest/shell.h"
#include "qlxtest/texts.h"

const char *const C_ComPortStr[kComPortLabels] = {"COM1", "COM2"};
const char *const C_DataBitsStr[kDataBitsLabels] = {"8bits", "7bits"};
const char *const C_ParityStr[kParityLabels] = {"None", "ODD", "EVEN"};

const char *const section = "ComSets";
const char *const ComSetKeys[4] = {"ComPort", "BaudRate", "DataBits", "ParityBits"};
const char *const &comport = ComSetKeys[0];
const char *const &baudrate = ComSetKeys[1];
const char *const &databits = ComSetKeys[2];
const char *const &paritybits = ComSetKeys[3];

namespace {

// The four settings in the order of the keys, with the size of each one's
// label table.
struct Setting {
  int16_t COMPORT::*field;
  int labels;
};
constexpr Setting kSettings[4] = {
    {&COMPORT::PortIndex, kComPortLabels},
    {&COMPORT::BaudIndex, kBaudRateLabels},
    {&COMPORT::DataBitsIndex, kDataBitsLabels},
    {&COMPORT::ParityIndex, kParityLabels},
};

// What the dialog's buttons produce: OK ends it as PgDn does, Cancel as Esc.
struct ButtonKey {
  int value;
  int key;
};
constexpr ButtonKey kButtonKeys[] = {{1, KEY_PGDN}, {2, KEY_ESC}};

// Bytes are columns here: a GB2312 character takes two of each.
void FitSummary(char *text, size_t width) {
  if (std::strlen(text) <= width) return;
  char *out = text;
  for (const char *in = text; *in; ++in)
    if (!(in[0] == ' ' && in[1] == ' ')) *out++ = *in;
  *out = '\0';
  if (std::strlen(text) > width && text[0] == ' ') std::memmove(text, text + 1, std::strlen(text));
}

}  // namespace

void COMPORT::ReadIniFile(const char *filename) {
  const bool was_open = IsOpen == 1;
  if (was_open) Remove_COMISR();
  for (int i = 0; i < 4; ++i) {
    const int value = getProfileInt(section, ComSetKeys[i], 0, filename);
    this->*kSettings[i].field = static_cast<int16_t>(SettingIndex(value, kSettings[i].labels));
  }
  ReadRateSlots(filename);
  if (was_open) Install_COMISR();
}

// The four keys go into the file in one replacement, so the file never
// holds some old and some new settings; a save that fails (for any reason:
// a file the user may not replace, a full disk) is shown in an error box.
void COMPORT::WriteIniFile(const char *filename) {
  char text[4][10];
  ProfileEntry entries[5];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(text[i], sizeof text[i], "%1d", this->*kSettings[i].field);
    entries[i] = ProfileEntry{ComSetKeys[i], text[i]};
  }
  std::string rates;
  int count = 4;
  if (RatesToWrite(filename, &rates)) entries[count++] = ProfileEntry{ratesKey, rates.c_str()};
  if (!writeProfileStrings(section, entries, count, filename)) Win_Error(texts.WriteIniError);
}

void COMPORT::GetComSetStr(char *buffer) {
  // The caller's buffer holds 80 bytes; the longest summary takes 44.
  std::snprintf(buffer, 80, texts.ComSetFormat, C_ComPortStr[SettingIndex(PortIndex, kComPortLabels)],
                C_BaudRateStr[SettingIndex(BaudIndex, kBaudRateLabels)],
                C_DataBitsStr[SettingIndex(DataBitsIndex, kDataBitsLabels)][0],
                C_ParityStr[SettingIndex(ParityIndex, kParityLabels)]);
  FitSummary(buffer, static_cast<size_t>(pc::kCols - layout.ShowSetCol));
}

int SetComWinButton(int value) {
  for (const ButtonKey &b : kButtonKeys) {
    if (b.value == value) return b.key;
  }
  return 0;
}

void COMPORT::SetComWin() {
  int working[4];
  for (int i = 0; i < 4; ++i) working[i] = SettingIndex(this->*kSettings[i].field, kSettings[i].labels);

  // One group: a single-line box, its label over the box's top line and a
  // radio group bound to one working value (inner rows and columns).
  struct Group {
    int row1, col1, row2, col2;
    int label_row, label_col;
    const char *label;
    int radio_row, radio_col;
    const char *const *items;
    int count;
    int *value;
  };
  const Group groups[4] = {
      {0, 1, 3, 16, 0, 2, texts.ComPortLabel, 1, 3, C_ComPortStr, kComPortLabels, &working[0]},
      {0, 18, 3, 34, 0, 20, texts.DataBitsLabel, 1, 20, C_DataBitsStr, kDataBitsLabels, &working[2]},
      {4, 1, 9, 16, 4, 2, texts.BaudRatesLabel, 5, 3, C_BaudRateStr, kBaudRateLabels, &working[1]},
      {4, 18, 8, 34, 4, 20, texts.ParityLabel, 5, 20, C_ParityStr, kParityLabels, &working[3]},
  };

  WinObj win;
  win.open(5, 20, 18, 57, 2, 0x13, 0x1F);
  win.set_shadow(true);
  win.set_title(texts.SetComTitle);
  win.clear();
  for (const Group &g : groups) {
    win.box(g.row1, g.col1, g.row2, g.col2, 3, false);
    win.write(g.label_row, g.label_col, g.label);
    win.get_radio(g.radio_row, g.radio_col, g.items, g.value, g.count);
  }
  win.set_getattr(0x3E);
  win.get_button(11, 5, texts.OkButton, SetComWinButton, 1);
  win.get_button(11, 22, texts.CancelButton, SetComWinButton, 2);

  if (win.read(true) == KEY_PGDN) {
    for (int i = 0; i < 4; ++i) this->*kSettings[i].field = static_cast<int16_t>(working[i]);
    WriteIniFile(G_IniFileName);
    Reopen();
  }
  win.close();
}
