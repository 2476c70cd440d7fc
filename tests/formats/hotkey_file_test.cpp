// The hot key file's records: layout, refusals, the table left alone.
#include "formats/hotkey_file.h"

#include <gtest/gtest.h>

namespace {

using formats::decode_hotkey_file;
using formats::HotKeyFileFault;

// A file is ten records of 1028 bytes: the key code and the data length, 2 bytes each with the low
// byte first, then 1024 bytes of data. An empty table therefore encodes to 10 * 1028 = 10280 zero
// bytes.
TEST(HotKeyFileTest, LayoutOfTheRecords) {
  formats::HotKeyTable table{};
  EXPECT_EQ(formats::encode_hotkey_file(table), std::string(10280, '\0'));
  table[3].key_code = 0x3B00;
  table[3].data_len = 2;
  table[3].data[0] = 0x41;
  table[3].data[1] = 0x42;
  table[0].key_code = 0x6700;
  table[0].data_len = 1024;
  const std::string bytes = formats::encode_hotkey_file(table);
  ASSERT_EQ(bytes.size(), 10280u);
  // 0x6700 is stored as 00 67 and 1024 = 0x0400 as 00 04. The count 4 is needed because the
  // literal starts with a zero byte, where a plain C string would end.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x67\x00\x04", 4));
  // Record 3 starts at 3 * 1028 = 3084, and its data follows the 4 header bytes directly.
  EXPECT_EQ(bytes.substr(3084, 6), std::string("\x00\x3B\x02\x00\x41\x42", 6));
  formats::HotKeyTable back{};
  EXPECT_EQ(decode_hotkey_file(bytes, back), HotKeyFileFault::none);
  EXPECT_EQ(back[3].key_code, 0x3B00);
  EXPECT_EQ(back[3].data_len, 2);
  EXPECT_EQ(back[3].data[1], 0x42);
  EXPECT_EQ(back[0].data_len, 1024);
  EXPECT_EQ(decode_hotkey_file(bytes + "tail", back), HotKeyFileFault::none);  // bytes after the tenth record
}

TEST(HotKeyFileTest, RefusedFilesLeaveTheTable) {
  struct Case {
    const char *name;
    size_t size;
    int record;       // whose length is set, -1 none
    uint16_t length;  // as stored
    HotKeyFileFault fault;
  };
  const Case cases[] = {
      {"empty", 0, -1, 0, HotKeyFileFault::too_short},
      {"one byte short", 10279, -1, 0, HotKeyFileFault::too_short},
      {"1025 in the last", 10280, 9, 1025, HotKeyFileFault::bad_length},
      {"negative", 10280, 4, 0xFFFF, HotKeyFileFault::bad_length},
      {"1024 is fine", 10280, 2, 1024, HotKeyFileFault::none},
  };
  for (const Case &c : cases) {
    std::string bytes(c.size, '\0');
    if (c.record >= 0) {
      // The length sits at bytes 2 and 3 of a record: 1025 = 0x0401 in record 9 puts 01 at offset
      // 9254 and 04 at 9255.
      bytes[static_cast<size_t>(c.record) * 1028 + 2] = static_cast<char>(c.length & 0xFF);
      bytes[static_cast<size_t>(c.record) * 1028 + 3] = static_cast<char>(c.length >> 8);
    }
    formats::HotKeyTable table{};
    // The file holds key code 0 in record 0, so a surviving 0x1234 shows that nothing was copied,
    // even when nine good records precede the bad one.
    table[0].key_code = 0x1234;
    int bad = -1;
    EXPECT_EQ(decode_hotkey_file(bytes, table, &bad), c.fault) << c.name;
    if (c.fault != HotKeyFileFault::none) {
      EXPECT_EQ(table[0].key_code, 0x1234) << c.name;
      EXPECT_STRNE(formats::hotkey_fault_text(c.fault), "") << c.name;
    }
    if (c.fault == HotKeyFileFault::bad_length) {
      EXPECT_EQ(bad, c.record) << c.name;
    }
  }
}

}  // namespace
