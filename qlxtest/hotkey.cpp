// The hot key records and the hot key file.
//
// A file is ten records of 1028 bytes in table order: key code, data length
// (both 16-bit little-endian), then all 1024 buffer bytes.  Reading takes the
// whole file into memory and checks it before anything changes: a file
// shorter than ten records, or one with a data length outside 0..1024, is
// refused whole, so the table never holds a length its buffer cannot back.
// Writing builds the whole image in memory and hands it to the platform's
// atomic replacement, so a failed write leaves the old file as it was.
#include "qlxtest/hotkey.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "kit/kit.h"
#include "pc/dosfile.h"
#include "qlxtest/shell.h"
#include "qlxtest/texts.h"

int16_t HOTKey::HotKeyIDCount = 0;

HOTKey::HOTKey()
    : HotKeyID(HotKeyIDCount++), HotKeyCode(0), DataLen(0), DataBuf(nullptr), StartPos(0), CurrPos(0) {
  DataBuf = new (std::nothrow) uint8_t[kHotKeyDataSize]();
  if (DataBuf == nullptr) Win_Error(texts.AllocHotKeyError);
}

HOTKey::~HOTKey() {
  DataLen = 0;
  delete[] DataBuf;
  DataBuf = nullptr;
}

namespace {

using FileImage = std::array<uint8_t, kHotKeyFileSize>;

void put16(uint8_t *at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t get16(const uint8_t *at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// A record without a buffer is stored as its key with no data.
void encode(const HOTKey &key, uint8_t *record) {
  put16(record, key.HotKeyCode);
  put16(record + 2, key.DataBuf ? static_cast<uint16_t>(key.DataLen) : 0);
  if (key.DataBuf) std::memcpy(record + 4, key.DataBuf, kHotKeyDataSize);
}

bool valid_length(const uint8_t *record) {
  const int16_t length = static_cast<int16_t>(get16(record + 2));
  return length >= 0 && length <= kHotKeyDataSize;
}

// A record without a buffer keeps the key but can take no data.
void decode(const uint8_t *record, HOTKey &key) {
  key.HotKeyCode = get16(record);
  if (key.DataBuf) {
    key.DataLen = static_cast<int16_t>(get16(record + 2));
    std::memcpy(key.DataBuf, record + 4, kHotKeyDataSize);
  } else {
    key.DataLen = 0;
  }
}

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_for_reading() { return File(std::fopen(G_HotKeyFileName, "rb")); }

// The whole file, or false when it holds fewer than ten records.  Bytes after
// the tenth record are not looked at.
bool read_image(std::FILE *file, FileImage &image) {
  return std::fread(image.data(), 1, image.size(), file) == image.size();
}

bool image_valid(const FileImage &image) {
  for (int i = 0; i < kHotKeyCount; ++i) {
    if (!valid_length(image.data() + i * kHotKeyRecordSize)) return false;
  }
  return true;
}

}  // namespace

int Write_HotKeyFile() {
  auto image = std::make_unique<FileImage>();
  for (int i = 0; i < kHotKeyCount; ++i) encode(HotKeys[i], image->data() + i * kHotKeyRecordSize);
  if (!pc::replace_file(G_HotKeyFileName, image->data(), image->size())) {
    Win_Error(texts.WriteHotKeyError);
    return 0;
  }
  return 1;
}

int Read_HotKeyFile() {
  File file = open_for_reading();
  if (!file) {
    // Only a missing file is made from the table; an existing file that
    // cannot be read (no permission) must not be replaced by it.  A name
    // under a plain file names no file at all: making it fails as a write.
    if (errno != ENOENT && errno != ENOTDIR) {
      Win_Error(texts.OpenHotKeyError);
      return 0;
    }
    if (Write_HotKeyFile() && !open_for_reading()) Win_Error(texts.OpenHotKeyError);
    return 0;
  }
  auto image = std::make_unique<FileImage>();
  if (!read_image(file.get(), *image) || !image_valid(*image)) {
    Win_Error(texts.OpenHotKeyError);
    return 0;
  }
  for (int i = 0; i < kHotKeyCount; ++i) decode(image->data() + i * kHotKeyRecordSize, HotKeys[i]);
  return 1;
}
