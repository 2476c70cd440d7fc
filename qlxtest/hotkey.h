// The ten hot keys: each binds one key to up to 1024 bytes that the test
// screen sends when the key is pressed.  The table is loaded from and saved
// to hot key files of ten 1028-byte records (key code, data length, 1024 data
// bytes; little-endian), and edited in the Define HotKey dialog.
#pragma once

#include <cstdint>
#include <string>

#include "formats/hotkey_file.h"
#include "kit/kit.h"
#include "qlxtest/testobj.h"

class HOTKey {
 public:
  int16_t HotKeyID;
  uint16_t HotKeyCode;  // 0: no key bound
  int16_t DataLen;      // 0 to 1024
  uint8_t *DataBuf;     // 1024 bytes, owned
  int16_t StartPos;     // editor: first byte shown, a multiple of 20
  int16_t CurrPos;      // editor: cursor, 0 to DataLen

  static int16_t HotKeyIDCount;

  HOTKey();
  ~HOTKey();
  HOTKey(const HOTKey &) = delete;
  HOTKey &operator=(const HOTKey &) = delete;

  // the Define HotKey dialog
  void SetHotKey();
  uint16_t EditHotKey();
  uint16_t EditHotKeyData();
  void ShowHotKeyData();
  void ShowHotKeyInfo();
  // After a load: CurrPos within the data, and StartPos so that the editor's
  // display shows the cursor.
  void ClampEditPositions();
};

// The file's layout is the shared one (formats/hotkey_file.h).
constexpr int kHotKeyCount = formats::kHotKeyCount;
constexpr int kHotKeyDataSize = formats::kHotKeyDataSize;
constexpr int kHotKeyRecordSize = formats::kHotKeyRecordSize;
constexpr int kHotKeyFileSize = formats::kHotKeyFileSize;  // 10280

extern HOTKey HotKeys[kHotKeyCount];

// The current hot key file: G_HotKeyFileName (the bare name) in this
// directory ("" for the current one).
extern std::string G_HotKeyFileDir;
std::string HotKeyFilePath();
// Makes `path` the current file; false (nothing changed) when its bare name
// does not fit G_HotKeyFileName.
bool SetHotKeyFile(const std::string &path);

// Write_HotKeyFile and Read_HotKeyFile work on the current file; these on
// any path.  A load reads the file (Read), or finds it missing and makes it
// from the table (Created), or fails after showing its error box.
enum class HotKeyLoad { Read, Created, Failed };
HotKeyLoad Load_HotKeyFile(const std::string &path);
int Save_HotKeyFile(const std::string &path);
int Write_HotKeyFile();
int Read_HotKeyFile();

// The hot key editor's shared objects.
extern WinObj HotKeyWin;
extern TESTObj HotKeyDataArea;
extern int16_t EditKeyFlag;
int HotKeyButtonProc(int value);
