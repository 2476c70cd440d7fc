// The hot key file commands: Open File through the file pick dialog (a file
// here, a file in another directory, cancel) and Save File as (its window,
// the upper-case name field, empty and invalid names, an existing file
// replaced, the keys that cancel).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "editor_fixture.h"
#include "qlxtest/texts.h"
#include "tests/support/screen_picture.h"

namespace {

using namespace editortest;
using testsupport::Legend;
using testsupport::picture;

pc::Screen captured;
void Capture() { captured = pc::screen(); }

// A key file image with entry `index` bound to `code` and holding `data`.
std::string key_file(int index, uint16_t code, const std::string &data) {
  std::string image(kHotKeyFileSize, '\0');
  const size_t at = static_cast<size_t>(index) * kHotKeyRecordSize;
  image[at] = static_cast<char>(code & 0xFF);
  image[at + 1] = static_cast<char>(code >> 8);
  image[at + 2] = static_cast<char>(data.size());
  image.replace(at + 4, data.size(), data);
  return image;
}

class FileCmdTest : public EditorFixture {
 protected:
  // Typed characters as keys (the field takes the character byte).
  void type(const std::string &chars) {
    for (char ch : chars) machine.push_key(static_cast<uint8_t>(ch));
  }
  bool exists(const std::string &name) const {
    struct stat st {};
    return stat(dir.file(name).c_str(), &st) == 0;
  }
};

TEST_F(FileCmdTest, OpenFileLoadsAFileOfTheCurrentDirectory) {
  write_file(dir.file("A.KEY"), key_file(2, kF1, "AB"));
  Win_setonkey(kF12, Capture);
  keys({kF12, kEnter});  // the list has the focus, its first entry highlighted
  OpenFile_Proc();
  EXPECT_STREQ(G_HotKeyFileName, "A.KEY");
  EXPECT_EQ(HotKeys[2].HotKeyCode, kF1);
  EXPECT_EQ(HotKeys[2].DataLen, 2);
  EXPECT_EQ(HotKeys[2].DataBuf[1], 'B');
  // the dialog as it was shown
  EXPECT_EQ(text(captured, 24, 0, 17), "Open hot key file");
  // the list has the focus, its first entry highlighted; row 4 holds the
  // scratch directory's path
  const Legend legend = {{0x17, '.'}, {0x1F, 'B'}, {0x3E, 'n'}, {0x08, 's'}};
  EXPECT_EQ(picture(captured, 3, 23, 1, 34, legend),
            "╔═══════════File Pick══════════╗  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..\n");
  EXPECT_EQ(captured.at(4, 40).attr, 0x17);
  EXPECT_EQ(picture(captured, 5, 23, 12, 34, legend),
            "║Mask: *.key                   ║  |B......nnnnnnnnnnnnnnnnnnnnnnn.Bss\n"
            "║┌────────────────────────────┐║  |B..............................Bss\n"
            "║│A.KEY                       │║  |B.nnnnnnnnnnnnnnnnnnnnnnnnnnnn.Bss\n"
            "║│../                         │║  |B..............................Bss\n"
            "║│                            │║  |B..............................Bss\n"
            "║│                            │║  |B..............................Bss\n"
            "║│                            │║  |B..............................Bss\n"
            "║│                            │║  |B..............................Bss\n"
            "║└────────────────────────────┘║  |B..............................Bss\n"
            "║       Ok          Cancel     ║  |B....nnnnnnnn......nnnnnnnn....Bss\n"
            "╚══════════════════════════════╝  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBss\n"
            "                                  |..ssssssssssssssssssssssssssssssss\n");
}

// The file picked in another directory is the one read and, from then on,
// saved; the help line shows its bare name and nothing is made here.
TEST_F(FileCmdTest, OpenFileInAnotherDirectoryReadsAndSavesThatFile) {
  ASSERT_EQ(mkdir(dir.file("SUB").c_str(), 0755), 0);
  write_file(dir.file("SUB/B.KEY"), key_file(1, 0x3C00, "XY"));
  write_file(dir.file("B.KEY"), key_file(4, kF5, "here"));
  keys({kDown, kDown, kEnter, kEnter});  // B.KEY, "../", "SUB/": into SUB, then B.KEY
  OpenFile_Proc();
  EXPECT_STREQ(G_HotKeyFileName, "B.KEY");
  EXPECT_EQ(HotKeys[1].HotKeyCode, 0x3C00) << "the picked file is read";
  EXPECT_EQ(HotKeys[4].HotKeyCode, 0);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(dir.file("B.KEY"), std::string(cwd) + "/B.KEY") << "the current directory is put back";

  HotKeys[1].DataBuf[0] = 'Q';
  ASSERT_EQ(Write_HotKeyFile(), 1);
  EXPECT_EQ(read_file(dir.file("SUB/B.KEY")), key_file(1, 0x3C00, "QY"));
  EXPECT_EQ(read_file(dir.file("B.KEY")), key_file(4, kF5, "here")) << "the same name here is left alone";
  EXPECT_FALSE(exists("QLXTEST.KEY"));
}

// A refused file does not become current: the next save writes the old
// current file and the refused one keeps every byte.
TEST_F(FileCmdTest, ARefusedOpenKeepsTheCurrentFile) {
  const std::string notes = "my notes, not a hot key file\n";
  write_file(dir.file("NOTES.KEY"), notes);
  HotKeys[2].HotKeyCode = kF1;
  Win_setonkey(kF12, Capture);
  keys({kEnter, kF12, kEsc});  // NOTES.KEY, then a look at the error box
  OpenFile_Proc();
  EXPECT_NE(text(captured, 11, 0, 80).find(" Open hot key file Error! "), std::string::npos);
  EXPECT_STREQ(G_HotKeyFileName, "QLXTEST.KEY");
  EXPECT_EQ(HotKeys[2].HotKeyCode, kF1) << "the table stays";
  ASSERT_EQ(Write_HotKeyFile(), 1);
  EXPECT_EQ(read_file(dir.file("NOTES.KEY")), notes);
  EXPECT_EQ(read_file(dir.file("QLXTEST.KEY")), key_file(2, kF1, ""));
}

TEST_F(FileCmdTest, OpenFileCancelledChangesNothing) {
  write_file(dir.file("A.KEY"), key_file(2, kF1, "AB"));
  for (const auto &cancel : {std::initializer_list<uint16_t>{kEsc}, {kTab, kTab, kEnter}}) {
    keys(cancel);
    OpenFile_Proc();
    EXPECT_STREQ(G_HotKeyFileName, "QLXTEST.KEY");
    EXPECT_EQ(HotKeys[2].HotKeyCode, 0);
  }
  EXPECT_FALSE(exists("QLXTEST.KEY"));
}

TEST_F(FileCmdTest, OpenFileRefusesANameTooLongForTheFileNameBuffer) {
  const std::string name = std::string(110, 'N') + ".KEY";
  write_file(dir.file(name), key_file(2, kF1, "AB"));
  Win_setonkey(kF12, Capture);
  keys({kEnter, kF12, kEsc});
  OpenFile_Proc();
  EXPECT_NE(text(captured, 11, 0, 80).find(" Open hot key file Error! "), std::string::npos);
  EXPECT_STREQ(G_HotKeyFileName, "QLXTEST.KEY");
  EXPECT_EQ(HotKeys[2].HotKeyCode, 0);
  EXPECT_FALSE(exists(name.substr(0, 99)));
  EXPECT_FALSE(exists("QLXTEST.KEY"));
}

TEST_F(FileCmdTest, SaveFileAsWindow) {
  Win_setonkey(kF12, Capture);
  keys({kF12, kEsc});
  SaveFileAs_Proc();
  const pc::Screen &s = captured;
  // the window with its title and shadow; the field starts empty, shown
  // as it is edited
  EXPECT_EQ(picture(s, 5, 10, 5, 33, {{0x17, '.'}, {0x1F, 'B'}, {0x1E, 'y'}, {0x70, 'e'}, {0x08, 's'}}),
            "╔═════ Save HotKey File ══════╗  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB..\n"
            "║                             ║  |ByyyyyyyyyyyyyyyyyyyyyyyyyyyyyBss\n"
            "║ FileName:                   ║  |ByyyyyyyyyyyeeeeeeeeeeeeyyyyyyBss\n"
            "╚═════════════════════════════╝  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBss\n"
            "                                 |..sssssssssssssssssssssssssssssss\n");
  EXPECT_EQ(text(s, 24, 0, 20), "Save hot key to file");
  EXPECT_EQ(s.cursor_row, 7);
  EXPECT_EQ(s.cursor_col, 22);
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_NE(pc::screen().at(5, 10).ch, 0xC9) << "closed";
}

TEST_F(FileCmdTest, SaveFileAsTurnsTheNameToUpperCaseAndWritesTheTable) {
  HotKeys[3].HotKeyCode = kF1;
  HotKeys[3].DataLen = 2;
  HotKeys[3].DataBuf[0] = 'A';
  HotKeys[3].DataBuf[1] = 'B';
  Win_setonkey(kF12, Capture);
  type("test.key");
  keys({kF12, kEnter});
  SaveFileAs_Proc();
  EXPECT_EQ(text(captured, 7, 22, 12), "TEST.KEY    ");
  EXPECT_STREQ(G_HotKeyFileName, "TEST.KEY");
  EXPECT_EQ(read_file(dir.file("TEST.KEY")), key_file(3, kF1, "AB"));
  EXPECT_FALSE(exists("test.key"));
}

TEST_F(FileCmdTest, SaveFileAsReplacesAnExistingFile) {
  write_file(dir.file("OLD.KEY"), "older contents");
  HotKeys[9].HotKeyCode = kF5;
  type("old.key");
  keys({kEnter});
  SaveFileAs_Proc();
  EXPECT_EQ(read_file(dir.file("OLD.KEY")), key_file(9, kF5, ""));
  EXPECT_STREQ(G_HotKeyFileName, "OLD.KEY");
}

TEST_F(FileCmdTest, EmptyOrInvalidNamesShowTheErrorAndChangeNothing) {
  ASSERT_EQ(mkdir(dir.file("SUB").c_str(), 0755), 0);
  for (const char *name : {"", "   ", "SUB", "NO/X.KEY"}) {
    Win_setonkey(kF12, Capture);
    captured = pc::Screen();
    type(name);
    keys({kEnter, kF12, kEsc});  // the name, then a look at the error box
    SaveFileAs_Proc();
    EXPECT_NE(text(captured, 11, 0, 80).find(" Error flie name! "), std::string::npos) << name;
    EXPECT_EQ(captured.at(11, 40).attr, 0x40) << name;
    EXPECT_STREQ(G_HotKeyFileName, "QLXTEST.KEY") << name;
  }
  EXPECT_FALSE(exists("QLXTEST.KEY"));
  EXPECT_FALSE(exists("NO"));
  EXPECT_FALSE(exists("SUB/QLXTEST.KEY"));
}

// A save that fails keeps the old current name; a FIFO of the typed name is
// refused at once (nothing opens it) and stays a FIFO.
TEST_F(FileCmdTest, AFailedSaveFileAsKeepsTheOldName) {
  ASSERT_EQ(mkfifo(dir.file("FIFO.KEY").c_str(), 0644), 0);
  Win_setonkey(kF12, Capture);
  type("fifo.key");
  keys({kEnter, kF12, kEsc});
  SaveFileAs_Proc();
  EXPECT_NE(text(captured, 11, 0, 80).find(" Write hot key file Error! "), std::string::npos);
  EXPECT_STREQ(G_HotKeyFileName, "QLXTEST.KEY");
  struct stat st {};
  ASSERT_EQ(lstat(dir.file("FIFO.KEY").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(exists("QLXTEST.KEY"));
}

TEST_F(FileCmdTest, EscPgUpAndPgDnCancelSaveFileAs) {
  write_file(dir.file("KEEP.KEY"), "kept");
  for (uint16_t cancel : {kEsc, kPgUp, kPgDn}) {
    type("keep.key");
    keys({cancel});
    SaveFileAs_Proc();
    EXPECT_STREQ(G_HotKeyFileName, "QLXTEST.KEY");
    EXPECT_EQ(read_file(dir.file("KEEP.KEY")), "kept");
    EXPECT_FALSE(exists("QLXTEST.KEY"));
  }
}

}  // namespace
