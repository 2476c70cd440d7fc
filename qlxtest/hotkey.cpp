// The hot key records and the hot key file.
//
// A file is ten records of 1028 bytes in table order: key code, data length
// (both 16-bit little-endian), then all 1024 buffer bytes, in the shared
// layout of formats/hotkey_file.h.  Reading takes the whole file into memory
// and checks it before anything changes: a file shorter than ten records, or
// one with a data length outside 0..1024, is refused whole, so the table
// never holds a length its buffer cannot back.
// Writing builds the whole image in memory and hands it to the platform's
// atomic replacement, so a failed write leaves the old file as it was.
//
// The current file is G_HotKeyFileName (the bare name the help line shows)
// in G_HotKeyFileDir (empty: the current directory), so a file opened in
// another directory is read and saved there.  Only regular files are read,
// without blocking (a FIFO or a device is refused like an unreadable file).
// A file whose last load was refused (too short, a bad length) may still hold
// records the user wants: the first save over it moves it to NAME~ first.
// After a load, each record's editor positions are clamped to its data.
#include "qlxtest/hotkey.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "formats/hotkey_file.h"
#include "kit/kit.h"
#include "pc/dosfile.h"
#include "qlxtest/shell.h"
#include "qlxtest/texts.h"

int16_t HOTKey::HotKeyIDCount = 0;
std::string G_HotKeyFileDir;

HOTKey::HOTKey() : HotKeyID(HotKeyIDCount++), HotKeyCode(0), DataLen(0), DataBuf(nullptr), StartPos(0), CurrPos(0) {
  DataBuf = new (std::nothrow) uint8_t[kHotKeyDataSize]();
  if (DataBuf == nullptr) Win_Error(texts.AllocHotKeyError);
}

HOTKey::~HOTKey() {
  DataLen = 0;
  delete[] DataBuf;
  DataBuf = nullptr;
}

namespace {

// A record without a buffer is stored as its key with no data.
void encode(const HOTKey &key, formats::HotKeyRecord &record) {
  record.key_code = key.HotKeyCode;
  record.data_len = key.DataBuf ? static_cast<uint16_t>(key.DataLen) : 0;
  if (key.DataBuf) std::memcpy(record.data.data(), key.DataBuf, kHotKeyDataSize);
}

// A record without a buffer keeps the key but can take no data.
void decode(const formats::HotKeyRecord &record, HOTKey &key) {
  key.HotKeyCode = record.key_code;
  if (key.DataBuf) {
    key.DataLen = static_cast<int16_t>(record.data_len);
    std::memcpy(key.DataBuf, record.data.data(), kHotKeyDataSize);
  } else {
    key.DataLen = 0;
  }
}

// Files whose last load was refused.
std::set<pc::FileId> RefusedFiles;

void note_load(const std::string &path, bool refused) {
  pc::FileId id;
  if (!pc::file_identity(path.c_str(), id)) return;
  if (refused) {
    RefusedFiles.insert(id);
  } else {
    RefusedFiles.erase(id);
  }
}

// The file at `path`, if its last load was refused.
bool refused_file(const std::string &path, pc::FileId *id) {
  return pc::file_identity(path.c_str(), *id) && RefusedFiles.count(*id) != 0;
}

}  // namespace

std::string HotKeyFilePath() {
  return G_HotKeyFileDir.empty() ? std::string(G_HotKeyFileName) : G_HotKeyFileDir + "/" + G_HotKeyFileName;
}

bool SetHotKeyFile(const std::string &path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name the file name buffer cannot hold whole would name another file.
  if (name.size() >= sizeof G_HotKeyFileName) return false;
  G_HotKeyFileDir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  std::memset(G_HotKeyFileName, 0, sizeof G_HotKeyFileName);
  std::memcpy(G_HotKeyFileName, name.data(), name.size());
  return true;
}

int Save_HotKeyFile(const std::string &path) {
  auto table = std::make_unique<formats::HotKeyTable>();
  for (int i = 0; i < kHotKeyCount; ++i) encode(HotKeys[i], (*table)[static_cast<size_t>(i)]);
  const std::string image = formats::encode_hotkey_file(*table);
  // The first save over a file whose load was refused keeps that file as
  // NAME~ (the name itself moved, nothing of it read).
  pc::FileId id;
  const bool keep = refused_file(path, &id);
  const std::string backup = path + "~";
  const bool saved = keep ? pc::replace_file_keeping(path.c_str(), backup.c_str(), image.data(), image.size())
                          : pc::replace_file(path.c_str(), image.data(), image.size());
  if (!saved) {
    Win_Error(texts.WriteHotKeyError);
    return 0;
  }
  if (keep) RefusedFiles.erase(id);
  return 1;
}

HotKeyLoad Load_HotKeyFile(const std::string &path) {
  std::string data;
  switch (pc::read_regular_file(path.c_str(), kHotKeyFileSize, data)) {
    case pc::ReadResult::kMissing: {
      // Only a missing file is made from the table; an existing file that
      // cannot be read (no permission, not a regular file) must not be
      // replaced by it.  A name under a plain file names no file at all:
      // making it fails as a write.
      if (!Save_HotKeyFile(path)) return HotKeyLoad::Failed;
      std::string check;
      const pc::ReadResult readable = pc::read_regular_file(path.c_str(), 0, check);
      if (readable == pc::ReadResult::kMissing || readable == pc::ReadResult::kRefused) {
        Win_Error(texts.OpenHotKeyError);
        return HotKeyLoad::Failed;
      }
      return HotKeyLoad::Created;
    }
    case pc::ReadResult::kRefused: Win_Error(texts.OpenHotKeyError); return HotKeyLoad::Failed;
    case pc::ReadResult::kOk:
    case pc::ReadResult::kTooLarge:  // bytes after the tenth record are not looked at
      break;
  }
  auto table = std::make_unique<formats::HotKeyTable>();
  if (formats::decode_hotkey_file(data, *table) != formats::HotKeyFileFault::none) {
    note_load(path, true);
    Win_Error(texts.OpenHotKeyError);
    return HotKeyLoad::Failed;
  }
  for (int i = 0; i < kHotKeyCount; ++i) {
    decode((*table)[static_cast<size_t>(i)], HotKeys[i]);
    HotKeys[i].ClampEditPositions();
  }
  note_load(path, false);
  return HotKeyLoad::Read;
}

int Write_HotKeyFile() { return Save_HotKeyFile(HotKeyFilePath()); }

int Read_HotKeyFile() { return Load_HotKeyFile(HotKeyFilePath()) == HotKeyLoad::Read ? 1 : 0; }
