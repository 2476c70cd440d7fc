// The Chinese build's settings summary and texts, checked against the UTF-8
// wording converted to GB2312 here with iconv.
#include <gtest/gtest.h>

#include <string>

#include "comset_summary.h"
#include "qlxtest/comport.h"
#include "qlxtest/texts.h"
#include "tests/support/gb2312.h"

namespace {

using testsupport::Gb2312;

using shelltest::Summary;

// The length is in GB2312 bytes, two for a Chinese character and one for an ASCII one. With their
// leading blanks the four items of the longest line take 10 + 12 + 9 + 12 = 43.
TEST(ComSetSummaryChinese, OneBlankBetweenItemsAnd43BytesAtMost) {
  EXPECT_EQ(Summary(0, 0, 0, 0), Gb2312(" 端口:COM1 波特率:9600 数据位:8 校验位:None"));
  const std::string longest = Summary(1, 1, 1, 2);
  EXPECT_EQ(longest, Gb2312(" 端口:COM2 波特率:4800 数据位:7 校验位:EVEN"));
  EXPECT_EQ(longest.size(), 43u);
}

// The blanks around the wording are compared too. Entries 0 and 9 stand for the whole row of hot
// key items.
TEST(TextsChinese, AreTheGb2312FormsOfTheWording) {
  const struct {
    const char *text;
    const char *utf8;
  } cases[] = {
      {texts.Title, "QLX 通用测试程序 (版本 1.10)"},
      {texts.MenuTest, " 测试 "},
      {texts.ItemExit, " 退出         "},
      {texts.ItemDefineHotKey[0], " 定义热键0    "},
      {texts.ItemDefineHotKey[9], " 定义热键9    "},
      {texts.ItemAbout, " 关于... "},
      {texts.OkButton, "  确定  "},
      {texts.SureExit, "真的要退出吗(Y/N)"},
      {texts.SetComTitle, " 设置通讯端口参数 "},
      {texts.CancelButton, "  取消  "},
      {texts.AboutVersion, "Version 1.10"},
      {texts.ItemCommand, " Command... "},
      {texts.WriteIniError, "写配置文件错误!"},
  };
  // Wrapping the text in std::string compares the bytes and not the pointers. The UTF-8 wording
  // labels a failure, as GB2312 bytes would be hard to read in the output.
  for (const auto &c : cases) EXPECT_EQ(std::string(c.text), Gb2312(c.utf8)) << c.utf8;
}

TEST(LayoutChinese, Places) {
  EXPECT_FALSE(layout.LoadFont);
  EXPECT_EQ(layout.ShowSetCol, 36);
  EXPECT_EQ(layout.FileMenuCol2, 25);
  EXPECT_EQ(layout.OptionMenuCol2, 32);
  EXPECT_EQ(layout.HelpMenuCol1, 22);
  EXPECT_EQ(layout.HelpMenuCol2, 36);
  EXPECT_EQ(layout.HelpTitleCol, 22);
}

}  // namespace
