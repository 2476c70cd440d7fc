// The hot key file: ten records of 1028 bytes in table order, no header.
// A record is the key code (character byte first, then the scan byte), the
// data length (16-bit little-endian), then all 1024 buffer bytes, whatever
// the length; a file is 10280 bytes.
//
// Decoding checks the whole file before it gives anything: a file shorter
// than ten records, or a record whose length is outside 0..1024, is refused
// whole (the table handed in stays as it was), so no table ever holds a
// length its buffer cannot back.  Bytes after the tenth record are not
// looked at.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace formats {

constexpr int kHotKeyCount = 10;
constexpr int kHotKeyDataSize = 1024;
constexpr int kHotKeyRecordSize = 1028;
constexpr int kHotKeyFileSize = kHotKeyCount * kHotKeyRecordSize;  // 10280

struct HotKeyRecord {
  uint16_t key_code = 0;  // 0: no key bound
  uint16_t data_len = 0;  // 0 to 1024
  std::array<uint8_t, kHotKeyDataSize> data{};
};
using HotKeyTable = std::array<HotKeyRecord, kHotKeyCount>;

enum class HotKeyFileFault { none, too_short, bad_length };

// Why a file was refused, in words ("" for none).
const char *hotkey_fault_text(HotKeyFileFault fault);

// The file's bytes into `table`; on a refusal `table` is left as it was
// and `bad_record` (when given) names the first record at fault.
HotKeyFileFault decode_hotkey_file(std::string_view bytes, HotKeyTable &table, int *bad_record = nullptr);

// The table as the file's 10280 bytes.
std::string encode_hotkey_file(const HotKeyTable &table);

}  // namespace formats
