// The Chinese build's settings summary with the rate slots: every rate whole
// within its 44 columns for every parity, and the texts of the default table
// as they always were.
#include <gtest/gtest.h>

#include <string>

#include "comset_summary.h"
#include "qlxtest/comtables.h"
#include "qlxtest/texts.h"
#include "tests/support/gb2312.h"

namespace {

using testsupport::Gb2312;

// Sets a rate table, builds the summary for a choice of indexes and checks its bytes against the
// window's width and the expected text. The table is global, so the destructor puts the default
// back for whatever test runs next.
class RateSlotsChinese : public ::testing::Test {
 protected:
  ~RateSlotsChinese() override { SetRateSlots(formats::kDefaultRateSlots); }
};

TEST_F(RateSlotsChinese, TheSummaryShowsEveryRateWholeWithin44Columns) {
  const size_t width = static_cast<size_t>(80 - layout.ShowSetCol);
  ASSERT_EQ(width, 44u);
  const formats::RateSlots tables[] = {formats::kDefaultRateSlots, {115200, 57600, 300, 2}};
  for (const formats::RateSlots &slots : tables) {
    SetRateSlots(slots);
    for (int port = 0; port < 2; ++port)
      for (int baud = 0; baud < 4; ++baud)
        for (int data = 0; data < 2; ++data)
          for (int parity = 0; parity < 3; ++parity) {
            const std::string s = shelltest::Summary(port, baud, data, parity);
            // Bytes equal columns here, since a Chinese character takes two of each.
            EXPECT_LE(s.size(), width) << s;
            // The colon before and the blank behind make sure the rate is whole, not part of a
            // longer number.
            EXPECT_NE(s.find(":" + std::to_string(slots[static_cast<size_t>(baud)]) + " "), s.npos) << s;
            EXPECT_NE(s.find(std::string(":") + C_ParityStr[parity]), s.npos) << s;
          }
  }
}

TEST_F(RateSlotsChinese, ALongRateDropsTheLeadingBlankOnlyWhereItMust) {
  SetRateSlots({115200, 57600, 38400, 19200});
  // The parts take 9 + 13 + 8 + 11 bytes and three blanks, 44 in all, so a leading blank would
  // make 45. One digit or one parity letter fewer, as below, leaves room for it.
  EXPECT_EQ(shelltest::Summary(1, 0, 1, 2), Gb2312("端口:COM2 波特率:115200 数据位:7 校验位:EVEN"));
  EXPECT_EQ(shelltest::Summary(0, 1, 0, 2), Gb2312(" 端口:COM1 波特率:57600 数据位:8 校验位:EVEN"));
  EXPECT_EQ(shelltest::Summary(0, 0, 0, 1), Gb2312(" 端口:COM1 波特率:115200 数据位:8 校验位:ODD"));
  SetRateSlots(formats::kDefaultRateSlots);
  EXPECT_EQ(shelltest::Summary(1, 1, 1, 2), Gb2312(" 端口:COM2 波特率:4800 数据位:7 校验位:EVEN"));
}

}  // namespace
