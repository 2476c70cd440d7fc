// The INI line rules over whole texts.
#include "formats/ini_lines.h"

#include <gtest/gtest.h>

namespace {

// Section and key names match without regard to letter case. Blanks may stand before a section's
// bracket, but not inside it nor around a key's name. The search ends with the first section of
// that name, and the first matching key in it wins.
TEST(IniLinesTest, FindValue) {
  struct Case {
    const char *text;
    const char *value;  // nullptr: not found
  };
  const Case cases[] = {
      {"[comsets]\ncomport=1\n", "1"},
      {"[ ComSets ]\nComPort=1\n", nullptr},
      {"  [ComSets]  ; serial\nComPort=1", "1"},
      {"[ComSets]\n ComPort=1\n", nullptr},
      {"[ComSets]\nComPort =1\n", nullptr},
      {"[ComSets]\n;ComPort=1\n", nullptr},
      {"[ComSets]\nComPort= 1\n", " 1"},
      {"[ComSets]\nComPort=\n", ""},
      {"[ComSets]\nComPort=  'a b' tail\n", "a b"},
      {"[ComSets]\nComPort='a b\n", "'a b"},
      {"[ComSets]\n[Other]\nComPort=1\n[ComSets]\nComPort=2\n", nullptr},
      {"ComPort=1\n[ComSets]\n", nullptr},
      {"[ComSets]\r\nComPort=3\r\n", "3"},
      {"[ComSets]\nComPort=1\nComPort=2\n", "1"},
  };
  for (const Case &c : cases) {
    const std::optional<std::string> v = formats::find_ini_value(c.text, "ComSets", "ComPort");
    // Not found and empty are different results: "ComPort=" gives a value that is present but
    // empty.
    if (c.value == nullptr) {
      EXPECT_FALSE(v) << c.text;
    } else {
      ASSERT_TRUE(v) << c.text;
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
}

TEST(IniLinesTest, NumbersAndLines) {
  EXPECT_EQ(formats::ini_number(" 12x"), 12);
  EXPECT_EQ(formats::ini_number("-3"), -3);
  EXPECT_EQ(formats::ini_number("+4"), 4);
  EXPECT_EQ(formats::ini_number("x"), 0);
  // 65537 is 0x10001, of which the low 16 bits, 0x0001, remain.
  EXPECT_EQ(formats::ini_number("65537"), 1);  // 16 bits
  // A line's ending is kept apart from its text, so joining text and end in order gives the input
  // back; a last line without a newline has an empty end.
  const std::vector<formats::IniLine> lines = formats::split_ini_lines("a\r\nb\nc");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "a");
  EXPECT_EQ(lines[0].end, "\r\n");
  EXPECT_EQ(lines[1].end, "\n");
  EXPECT_EQ(lines[2].text, "c");
  EXPECT_EQ(lines[2].end, "");
}

}  // namespace
