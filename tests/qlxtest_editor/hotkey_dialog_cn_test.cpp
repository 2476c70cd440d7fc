// The Chinese build's hot key editor and Save File as window: the info line
// in GB2312 with the key name two columns further left, the capture colours
// and cursor there, the button labels, and the one-row name window.
#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"
#include "qlxtest/texts.h"
#include "tests/support/gb2312.h"

namespace {

using namespace editortest;

using testsupport::Gb2312;

pc::Screen captured;
void Capture() { captured = pc::screen(); }

class ChineseEditorTest : public EditorFixture {};

TEST_F(ChineseEditorTest, InfoLineAndButtons) {
  fill(entry, 12);
  entry.HotKeyCode = kF5;
  Win_setonkey(kF12, Capture);
  keys({kF12, kEsc});
  entry.SetHotKey();
  const pc::Screen &s = captured;
  const std::string info = Gb2312(" 热键4:[F5      ] 数据:[12  个字符] 位置:0   ");
  EXPECT_EQ(text(s, 3, 11, static_cast<int>(info.size())), info);
  EXPECT_EQ(attrs(s, 3, 11, 8), 0x1B);
  EXPECT_EQ(attrs(s, 3, 19, 8), 0x3C) << "the key name at inner columns 10 to 17";
  EXPECT_EQ(text(s, 3, 19, 8), "F5      ");
  EXPECT_EQ(attrs(s, 3, 27, static_cast<int>(info.size()) - 16), 0x1B);
  EXPECT_EQ(text(s, 2, 9 + 30 - 5, 10), Gb2312(" 定义热键 "));
  EXPECT_EQ(text(s, 4, 15, 8), Gb2312("  热键  "));
  EXPECT_EQ(text(s, 4, 28, 8), Gb2312("  数据  "));
  EXPECT_EQ(text(s, 4, 41, 8), Gb2312("  保存  "));
  EXPECT_EQ(text(s, 4, 54, 8), Gb2312("  取消  "));
  const std::string help = Gb2312("定义,编辑一个测试热键.");
  EXPECT_EQ(text(s, 24, 0, static_cast<int>(help.size())), help);
}

TEST_F(ChineseEditorTest, KeyCaptureColoursTheNameAndPutsTheCursorOnItsFirstColumn) {
  open_editor_window();
  entry.ShowHotKeyInfo();
  keys({kEsc});
  entry.EditHotKey();
  EXPECT_EQ(attrs(3, 19, 8), 0x4E);
  EXPECT_EQ(pc::screen().at(3, 18).attr, 0x1B);
  EXPECT_EQ(pc::screen().at(3, 27).attr, 0x1B);
  EXPECT_EQ(pc::screen().cursor_row, 3);
  EXPECT_EQ(pc::screen().cursor_col, 19);
  const std::string help = Gb2312("设置新热键 (ESC)不修改退出");
  EXPECT_EQ(text(24, 0, static_cast<int>(help.size())), help);

  keys({kLowerA});
  EXPECT_EQ(entry.EditHotKey(), kLowerA);
  EXPECT_EQ(text(3, 19, 8), "a       ");
  EXPECT_EQ(attrs(3, 19, 8), 0x3C);
}

TEST_F(ChineseEditorTest, DataEditorHelpLine) {
  open_editor_window();
  keys({kA, kCtrlEnd});
  entry.EditHotKeyData();
  const std::string help = Gb2312("<Arrow> 移动 <Ctrl-Del,Ctrl-Bs> 删除 <Ctrl-End> 结束");
  EXPECT_EQ(text(24, 0, static_cast<int>(help.size())), help);
  const std::string info = Gb2312(" 热键4:[Nul     ] 数据:[1   个字符] 位置:1   ");
  EXPECT_EQ(text(3, 11, static_cast<int>(info.size())), info);
}

TEST_F(ChineseEditorTest, SaveFileAsWindowHasOneInnerRow) {
  Win_setonkey(kF12, Capture);
  for (char ch : std::string("abc.key")) machine.push_key(static_cast<uint8_t>(ch));
  keys({kF12, kEnter});
  SaveFileAs_Proc();
  const pc::Screen &s = captured;
  EXPECT_EQ(s.at(5, 10).ch, 0xC9);
  EXPECT_EQ(s.at(7, 10).ch, 0xC8);
  EXPECT_EQ(s.at(7, 40).ch, 0xBC);
  const std::string title = Gb2312(" 保存热键文件 ");
  EXPECT_EQ(text(s, 5, 11 + 14 - 7, static_cast<int>(title.size())), title);
  const std::string label = Gb2312("文件名:");
  EXPECT_EQ(text(s, 6, 12, static_cast<int>(label.size())), label);
  EXPECT_EQ(text(s, 6, 20, 12), "ABC.KEY     ");
  const std::string help = Gb2312("保存当前定义的热键到文件");
  EXPECT_EQ(text(s, 24, 0, static_cast<int>(help.size())), help);
  EXPECT_STREQ(G_HotKeyFileName, "ABC.KEY");
  EXPECT_EQ(read_file(dir.file("ABC.KEY")).size(), static_cast<size_t>(kHotKeyFileSize));
}

TEST_F(ChineseEditorTest, BadFileNameText) {
  Win_setonkey(kF12, Capture);
  keys({kEnter, kF12, kEsc});
  SaveFileAs_Proc();
  EXPECT_NE(text(captured, 11, 0, 80).find(Gb2312("错误的文件名称!")), std::string::npos);
}

}  // namespace
