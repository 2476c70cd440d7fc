// Hot key records: little-endian 16-bit fields, checked over the whole file
// before one record is copied out.
#include "formats/hotkey_file.h"

#include <cstring>

namespace formats {

namespace {

uint16_t get16(const uint8_t *at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

void put16(char *at, uint16_t value) {
  at[0] = static_cast<char>(value & 0xFF);
  at[1] = static_cast<char>(value >> 8);
}

const uint8_t *record_at(std::string_view bytes, int i) {
  return reinterpret_cast<const uint8_t *>(bytes.data()) + static_cast<size_t>(i) * kHotKeyRecordSize;
}

}  // namespace

const char *hotkey_fault_text(HotKeyFileFault fault) {
  switch (fault) {
    case HotKeyFileFault::none: return "";
    case HotKeyFileFault::too_short: return "shorter than ten records of 1028 bytes";
    case HotKeyFileFault::bad_length: return "a record's data length is outside 0 to 1024";
  }
  return "";
}

HotKeyFileFault decode_hotkey_file(std::string_view bytes, HotKeyTable &table, int *bad_record) {
  if (bytes.size() < static_cast<size_t>(kHotKeyFileSize)) return HotKeyFileFault::too_short;
  for (int i = 0; i < kHotKeyCount; ++i) {
    // Read as the signed 16-bit field it is: a negative length is as wrong
    // as one over the buffer.
    const int16_t length = static_cast<int16_t>(get16(record_at(bytes, i) + 2));
    if (length < 0 || length > kHotKeyDataSize) {
      if (bad_record) *bad_record = i;
      return HotKeyFileFault::bad_length;
    }
  }
  for (int i = 0; i < kHotKeyCount; ++i) {
    const uint8_t *record = record_at(bytes, i);
    table[static_cast<size_t>(i)].key_code = get16(record);
    table[static_cast<size_t>(i)].data_len = get16(record + 2);
    std::memcpy(table[static_cast<size_t>(i)].data.data(), record + 4, kHotKeyDataSize);
  }
  return HotKeyFileFault::none;
}

std::string encode_hotkey_file(const HotKeyTable &table) {
  std::string bytes(kHotKeyFileSize, '\0');
  for (int i = 0; i < kHotKeyCount; ++i) {
    char *record = bytes.data() + static_cast<size_t>(i) * kHotKeyRecordSize;
    const HotKeyRecord &key = table[static_cast<size_t>(i)];
    put16(record, key.key_code);
    put16(record + 2, key.data_len);
    std::memcpy(record + 4, key.data.data(), kHotKeyDataSize);
  }
  return bytes;
}

}  // namespace formats
