// The Chinese build's texts of the test screen and the hot key file,
// checked against the UTF-8 wording converted to GB2312 here with iconv, and
// the test screen's help line and summary as that build draws them.
#include <gtest/gtest.h>

#include <string>

#include "qlxtest/shell.h"
#include "qlxtest/test.h"
#include "qlxtest/texts.h"
#include "term_fixture.h"
#include "tests/support/gb2312.h"

namespace {

using testsupport::Gb2312;

TEST(TermTextsChinese, AreTheGb2312FormsOfTheWording) {
  const struct {
    const char *text;
    const char *utf8;
  } cases[] = {
      {texts.TestHelp, "(ALT-C) 清除 (ALT-M) 菜单"},
      {texts.AllocHotKeyError, "分配热键缓冲区错误!"},
      {texts.WriteHotKeyError, "写热键文件错误!"},
      {texts.OpenHotKeyError, "打开热键文件错误!"},
  };
  for (const auto &c : cases) EXPECT_EQ(std::string(c.text), Gb2312(c.utf8)) << c.utf8;
}

class TestScreenChinese : public termtest::PortFixture {};

TEST_F(TestScreenChinese, HelpLineAndSummaryColumn) {
  ASSERT_EQ(DeskTop.open(0, 0, 24, 79, 0, 0x17, 0x17), 1);
  DeskTop.set_attr(0x71);
  ASSERT_EQ(showset_win.open(1, layout.ShowSetCol, 1, 79, 0, 0x1E, 0x1E), 1);
  script.steps = {[&] {
    script.shoot();
    keys({0x3200});
  }};
  Test_Proc();
  ASSERT_EQ(script.shots.size(), 1u);
  const pc::Screen &s = script.shots[0];
  const std::string help = Gb2312("(ALT-C) 清除 (ALT-M) 菜单");
  EXPECT_EQ(termtest::text(s, 24, 0, static_cast<int>(help.size())), help);
  EXPECT_EQ(termtest::text(s, 24, static_cast<int>(help.size()), 54 - static_cast<int>(help.size())),
            std::string(54 - help.size(), ' '));
  EXPECT_EQ(termtest::text(s, 24, 54, 11), "QLXTEST.KEY");
  const std::string summary = Gb2312(" 端口:COM1");
  EXPECT_EQ(termtest::text(s, 1, 36, static_cast<int>(summary.size())), summary);
  EXPECT_EQ(s.at(1, 36).attr, 0x1E);
}

}  // namespace
