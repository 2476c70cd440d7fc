// The interface texts and the layout numbers that differ between the two
// language builds.  texts_en.cpp (English, version 1.20) and texts_cn.cpp
// (Chinese, version 1.10, GB2312 bytes) each define `texts` and `layout`;
// each program links exactly one of them.
#pragma once

struct Texts {
  // start-up, screen and main menu
  const char *Title;                 // "QLX Test Program (Version 1.20)"
  const char *Welcome;               // "Welcome to Brambleline!"
  const char *ExitHint;              // "(Alt-X) Exit"
  const char *DefaultKeyFile;        // "QLXTEST.KEY"
  const char *MenuTest;              // " Test "
  const char *MenuFile;              // " File "
  const char *MenuOption;            // " Option "
  const char *MenuHelp;              // " Help "
  const char *ItemOpenFile;          // " Open File "
  const char *ItemSaveFileAs;        // " Save File as... "
  const char *ItemExit;              // " Exit      "
  const char *ItemSetSerialPort;     // " Set SerialPort "
  const char *ItemDefineHotKey[10];  // " Define HotKey0 " .. " Define HotKey9 "
  const char *ItemCommand;           // " Command... "
  const char *ItemAbout;             // " About... "
  const char *AboutTitle;            // " About "
  const char *AboutName;             // "QLX-Test"
  const char *AboutVersion;          // "Version 1.20"
  const char *AboutNotice;           // the maker's notice line
  const char *OkButton;              // "   OK   "
  const char *SureExit;              // "Sure Exit (Y/N)"
  // hot key file commands
  const char *OpenFileHelp;   // "Open hot key file"
  const char *KeyFileMask;    // "*.key"
  const char *SaveFileHelp;   // "Save hot key to file"
  const char *SaveFileTitle;  // " Save HotKey File "
  const char *FileNameLabel;  // "FileName:"
  const char *BadFileName;    // "Error flie name!"
  // test screen
  const char *TestHelp;  // "(ALT-C) Clear (ALT-M) Menu"
  // serial settings
  const char *SetComTitle;     // " Set ComPort Parameter "
  const char *ComPortLabel;    // " COM Port "
  const char *DataBitsLabel;   // " Data Bits "
  const char *BaudRatesLabel;  // " Baud Rates "
  const char *ParityLabel;     // " Parity "
  const char *CancelButton;    // " Cancel "
  const char *ComSetFormat;    // " Port:%s  Rate:%s  Data:%c  Parity:%s"
  const char *WriteIniError;   // "Write ini file Error!"
  // hot key table
  const char *AllocHotKeyError;  // "Alloc HotKey Buffer Error!"
  const char *WriteHotKeyError;  // "Write hot key file Error!"
  const char *OpenHotKeyError;   // "Open hot key file Error!"
  // hot key editor
  const char *DefineHelp;        // "Define, Edit a Hot Key"
  const char *DefineTitle;       // " Define HotKey "
  const char *BtnHotKey;         // " HotKey "
  const char *BtnData;           // " Data.. "
  const char *BtnSave;           // "  Save  "
  const char *BtnCancel;         // " Cancel "
  const char *HotKeyInfoFormat;  // " HotKey%d:[%-8s] Data:[%-3d Chars] %-3d "
  const char *CaptureHelp;       // "Edit a New or Modify Hot Key (ESC)Unmodify"
  const char *DataEditHelp;      // "<Arrow> Move <Ctrl-Del,Ctrl-Bs> Delete <Ctrl-End> End"
};

// Places that differ between the builds (screen or inner positions).
struct Layout {
  bool LoadFont;                       // start-up loads the kit's VGA font (English only)
  int ShowSetCol;                      // showset_win first column: 37 / 36 (to column 79)
  int FileMenuCol1, FileMenuCol2;      // 8-26 / 8-25
  int OptionMenuCol1, OptionMenuCol2;  // 15-34 / 15-32
  int HelpMenuCol1, HelpMenuCol2;      // 24-38 / 22-36
  int HelpTitleCol;                    // bar title " Help " at 24 / 22
  int SaveWinRow2;                     // Save File as window rows 5 to 8 / 5 to 7
  int SaveLabelRow, SaveLabelCol;      // "FileName:" at inner (1, 1) / (0, 1)
  int SaveFieldRow, SaveFieldCol;      // the name field at inner (1, 11) / (0, 9)
  int InfoKeyNameCol;                  // hot key name cells in the info line: 12-19 / 10-17
};

extern const Texts texts;
extern const Layout layout;
