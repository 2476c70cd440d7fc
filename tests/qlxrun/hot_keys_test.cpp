// `send KEY` bound to the hot key the test screen would fire.
#include "qlxrun/hot_keys.h"

#include <gtest/gtest.h>

namespace {

// The data has to fit into r.data, since the copy does not check for its end; data_len tells
// readers how much of it counts.
formats::HotKeyRecord record(uint16_t code, const std::string &data) {
  formats::HotKeyRecord r;
  r.key_code = code;
  r.data_len = static_cast<uint16_t>(data.size());
  std::copy(data.begin(), data.end(), r.data.begin());
  return r;
}

TEST(HotKeysTest, EachKeyGetsTheFirstHotKeyWithData) {
  // Slots not set below stay zeroed, so they have no data and cannot be chosen.
  formats::HotKeyTable table{};
  table[0] = record(0x3B00, "");  // F1 without data: not fired
  table[1] = record(0x3B00, "first F1");
  table[2] = record(0x3B00, "second F1");
  table[3] = record(0x1E00, "alt a");     // Alt-A
  table[4] = record(0x6700, "ctrl f10");  // Ctrl-F10
  table[5] = record(0x1E01, "ctrl a");    // Ctrl-A, named Soh
  table[6] = record(0x1C0D, "enter");     // CR
  qlxrun::ParsedScript p =
      qlxrun::parse_script("send F1\nsend alt-a\nsend Ctrl-F10\nsend SOH\nsend CR\nsend 41\n", "t");
  ASSERT_TRUE(p.script);
  EXPECT_TRUE(qlxrun::uses_hot_keys(*p.script));
  EXPECT_EQ(qlxrun::bind_hot_keys(*p.script, table, "t.qlx", "K.KEY"), "");
  const auto &steps = p.script->cases[0].steps;
  // For F1, slot 0 is passed over because it is empty, and slot 1 wins over slot 2. The last step,
  // `send 41`, is a plain hex byte and not a key name, so binding must leave it as "A".
  const char *want[] = {"first F1", "alt a", "ctrl f10", "ctrl a", "enter", "A"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(std::string(steps[i].bytes.begin(), steps[i].bytes.end()), want[i]) << i;
}

TEST(HotKeysTest, AKeyNoHotKeyIsBoundToIsAnError) {
  formats::HotKeyTable table{};
  table[9] = record(0x3B00, "x");
  qlxrun::ParsedScript p = qlxrun::parse_script("send F1\nsend F2\n", "t");
  ASSERT_TRUE(p.script);
  EXPECT_EQ(qlxrun::bind_hot_keys(*p.script, table, "t.qlx", "K.KEY"), "t.qlx:2: no hot key of K.KEY is bound to F2");
  qlxrun::ParsedScript none = qlxrun::parse_script("send 41\n", "t");
  // A script that sends only bytes needs no hot-key table, and the caller can tell this before
  // binding.
  EXPECT_FALSE(qlxrun::uses_hot_keys(*none.script));
}

}  // namespace
