// [ComSets] as qlxtest reads it: index tables, out-of-range indexes as 0,
// the rate slots, the port index not looked at.
#include "qlxrun/settings.h"

#include <gtest/gtest.h>

namespace {

// Passes small ini texts to read_settings and checks the line settings and whether a warning came
// back. The values are indexes into tables, not the settings themselves: BaudRate=3 means 1200,
// and a Rates entry replaces the table's slots from the first on. An index out of range falls back
// to 0 silently, while a rate that cannot be used also gives a warning.
TEST(SettingsTest, Table) {
  struct Case {
    const char *ini;
    uint32_t rate;
    int data;
    char parity;
    bool warned;
  };
  const Case cases[] = {
      {"", 9600, 8, 'N', false},
      {"[ComSets]\r\nComPort=1\r\nBaudRate=3\r\nDataBits=1\r\nParityBits=2\r\n", 1200, 7, 'E', false},
      {"[comsets]\nbaudrate=1\nparitybits=1\n", 4800, 8, 'O', false},
      {"[ComSets]\nBaudRate=4\nDataBits=-1\nParityBits=3\n", 9600, 8, 'N', false},  // outside: 0
      {"[ComSets]\nBaudRate=x\n", 9600, 8, 'N', false},
      {"[ComSets]\nBaudRate=\"2\"\n", 2400, 8, 'N', false},
      {"[ComSets]\nRates=115200,57600,38400,19200\nBaudRate=1\n", 57600, 8, 'N', false},
      {"[ComSets]\nRates=115200\nBaudRate=0\n", 115200, 8, 'N', false},
      {"[ComSets]\nRates=115201\nBaudRate=0\n", 9600, 8, 'N', true},
      {"[Other]\nBaudRate=3\n[ComSets]\nDataBits=1\n", 9600, 7, 'N', false},
      {" BaudRate=3\n[ComSets]\n BaudRate=3\n", 9600, 8, 'N', false},  // a key starts in the first column
      {"[ComSets]\n;BaudRate=3\n", 9600, 8, 'N', false},
  };
  for (const Case &c : cases) {
    const qlxrun::FileSettings s = qlxrun::read_settings(c.ini);
    EXPECT_EQ(s.line.rate, c.rate) << c.ini;
    // The rates in the table divide 115200 without remainder, so integer division gives the exact
    // divisor, such as 96 for 1200.
    EXPECT_EQ(s.line.divisor, 115200 / c.rate) << c.ini;
    EXPECT_EQ(s.line.data_bits, c.data) << c.ini;
    EXPECT_EQ(s.line.parity, c.parity) << c.ini;
    EXPECT_EQ(s.line.stop_bits, 1) << c.ini;
    EXPECT_EQ(!s.warning.empty(), c.warned) << c.ini;
  }
}

}  // namespace
