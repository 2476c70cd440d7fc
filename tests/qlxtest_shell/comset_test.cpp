// Serial settings: the settings file, the summary line (English texts) and
// the settings dialog driven by keys on a headless machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "comset_summary.h"
#include "kit/kit.h"
#include "pc/key_codes.h"
#include "pc/uart.h"
#include "qlxtest/comport.h"
#include "qlxtest/comtables.h"
#include "qlxtest/shell.h"
#include "test_files.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_line.h"
#include "tests/support/test_machine.h"

namespace {

using shelltest::InDir;
using shelltest::ReadFile;
using shelltest::ScratchDir;
using shelltest::WriteFile;

using pc::key::kEsc, pc::key::kEnter, pc::key::kSpace, pc::key::kTab, pc::key::kDown, pc::key::kPgDn, pc::key::kPgUp,
    pc::key::kF12;

// The whole file WriteIniFile makes when the four indexes are 0, byte for byte, with CR LF at the
// end of each line.
const char kZeroFile[] = "[ComSets]\r\nComPort=0\r\nBaudRate=0\r\nDataBits=0\r\nParityBits=0\r\n";

using shelltest::Summary;

// The longest line is 10 + 11 + 8 + 13 = 42 characters, counting the blanks before each item. The
// rate table of the driver has more entries than there are labels: index 4 programs 600 baud but
// is shown here as 9600.
TEST(ComSetSummary, NamesTheFourSettings) {
  EXPECT_EQ(Summary(0, 0, 0, 0), " Port:COM1  Rate:9600  Data:8  Parity:None");
  const std::string longest = Summary(1, 1, 1, 2);
  EXPECT_EQ(longest, " Port:COM2  Rate:4800  Data:7  Parity:EVEN");
  EXPECT_EQ(longest.size(), 42u);
  EXPECT_EQ(Summary(1, 3, 0, 1), " Port:COM2  Rate:1200  Data:8  Parity:ODD");
  EXPECT_EQ(Summary(0, 2, 1, 0), " Port:COM1  Rate:2400  Data:7  Parity:None");
  // Indexes outside the label tables show the first label.
  EXPECT_EQ(Summary(2, 4, 2, 3), " Port:COM1  Rate:9600  Data:8  Parity:None");
  EXPECT_EQ(Summary(-1, -1, -1, -1), " Port:COM1  Rate:9600  Data:8  Parity:None");
}

TEST(ComSetTables, LabelsAndKeys) {
  EXPECT_STREQ(C_ComPortStr[0], "COM1");
  EXPECT_STREQ(C_ComPortStr[1], "COM2");
  const char *const rates[] = {"9600", "4800", "2400", "1200"};
  for (int i = 0; i < kBaudRateLabels; ++i) EXPECT_STREQ(C_BaudRateStr[i], rates[i]);
  EXPECT_STREQ(C_DataBitsStr[0], "8bits");
  EXPECT_STREQ(C_DataBitsStr[1], "7bits");
  EXPECT_STREQ(C_ParityStr[0], "None");
  EXPECT_STREQ(C_ParityStr[1], "ODD");
  EXPECT_STREQ(C_ParityStr[2], "EVEN");
  EXPECT_STREQ(section, "ComSets");
  EXPECT_STREQ(comport, "ComPort");
  EXPECT_STREQ(baudrate, "BaudRate");
  EXPECT_STREQ(databits, "DataBits");
  EXPECT_STREQ(paritybits, "ParityBits");
  // Checks the layout and not just the contents: the four keys must stay next to each other in the
  // order port, rate, data bits, parity.
  EXPECT_EQ(&baudrate, &comport + 1) << "the four keys are one array";
  EXPECT_EQ(&paritybits, &comport + 3);
}

// Each button stands for a key code, scan code in the high byte and ASCII in the low one: 1 gives
// PgDn (0x5100), 2 gives Esc (0x011B). Any other value tried gives 0.
TEST(ComSetButton, OkIsPgDnAndCancelIsEsc) {
  const struct { int value, key; } cases[] = {{1, 0x5100}, {2, 0x011B}, {0, 0}, {3, 0}, {-1, 0}};
  for (const auto &c : cases) EXPECT_EQ(SetComWinButton(c.value), c.key) << c.value;
}

// Works on local ports that are never opened, so only the fields and the file are in play. What
// reading does to an open port is tested with ComSetMachineTest.
class ComSetFileTest : public ::testing::Test {
 protected:
  std::string ini() const { return dir.file("QLXTest.ini"); }
  void read_into(COMPORT &c) { c.ReadIniFile(ini().c_str()); }
  ScratchDir dir;
};

// The fields start at other values to show that a missing file resets them and does not just leave
// them alone.
TEST_F(ComSetFileTest, NoFileGivesTheFirstChoices) {
  COMPORT c;
  c.PortIndex = 1;
  c.BaudIndex = 2;
  read_into(c);
  EXPECT_EQ(c.PortIndex, 0);
  EXPECT_EQ(c.BaudIndex, 0);
  EXPECT_EQ(c.DataBitsIndex, 0);
  EXPECT_EQ(c.ParityIndex, 0);
}

// The first file has one key and bare LF line ends, and the keys it lacks read as 0. The second
// has CR LF and another key order, so keys are found by name. The stop bits have no key and stay
// at 0.
TEST_F(ComSetFileTest, ReadsEachKeyIntoItsField) {
  COMPORT c;
  WriteFile(ini(), "[ComSets]\nBaudRate=3\n");
  read_into(c);
  EXPECT_EQ((std::vector<int>{c.PortIndex, c.BaudIndex, c.DataBitsIndex, c.ParityIndex}),
            (std::vector<int>{0, 3, 0, 0}));
  WriteFile(ini(), "[ComSets]\r\nParityBits=2\r\nDataBits=1\r\nComPort=1\r\nBaudRate=1\r\n");
  read_into(c);
  EXPECT_EQ((std::vector<int>{c.PortIndex, c.BaudIndex, c.DataBitsIndex, c.ParityIndex}),
            (std::vector<int>{1, 1, 1, 2}));
  EXPECT_EQ(c.StopBitsIndex, 0);
}

// The limit is the number of labels, not what the driver could program: rate index 7 is valid for
// Open but reads as 0 here.
TEST_F(ComSetFileTest, ValuesOutsideTheLabelsReadAsTheFirstChoice) {
  COMPORT c;
  WriteFile(ini(), "[ComSets]\nComPort=2\nBaudRate=7\nDataBits=-1\nParityBits=3\n");
  read_into(c);
  EXPECT_EQ((std::vector<int>{c.PortIndex, c.BaudIndex, c.DataBitsIndex, c.ParityIndex}),
            (std::vector<int>{0, 0, 0, 0}));
  // 65537 is 0x10001, whose low 16 bits are 1. The range check sees that 1, so the result is COM2
  // and not the first choice.
  WriteFile(ini(), "[ComSets]\nComPort=65537\nBaudRate=x2\nDataBits=1\n");
  read_into(c);
  EXPECT_EQ((std::vector<int>{c.PortIndex, c.BaudIndex, c.DataBitsIndex, c.ParityIndex}),
            (std::vector<int>{1, 0, 1, 0}))
      << "65537 wraps to 1 in 16 bits; x2 is no number";
}

TEST_F(ComSetFileTest, WritesTheFourKeysInOrder) {
  COMPORT c;
  c.WriteIniFile(ini().c_str());
  EXPECT_EQ(ReadFile(ini()), kZeroFile);
  c.PortIndex = 1;
  c.BaudIndex = 3;
  c.DataBitsIndex = 1;
  c.ParityIndex = 2;
  // Writes over the file made above. Comparing the whole contents shows that the old values are
  // replaced and no second section is added.
  c.WriteIniFile(ini().c_str());
  EXPECT_EQ(ReadFile(ini()), "[ComSets]\r\nComPort=1\r\nBaudRate=3\r\nDataBits=1\r\nParityBits=2\r\n");
  // A fresh port, so the values can only have come from the file.
  COMPORT back;
  read_into(back);
  EXPECT_EQ((std::vector<int>{back.PortIndex, back.BaudIndex, back.DataBitsIndex, back.ParityIndex}),
            (std::vector<int>{1, 3, 1, 2}));
}

TEST_F(ComSetFileTest, AFileWithoutTheSectionGetsItAtItsEnd) {
  WriteFile(ini(), "[Other]\r\nx=1\r\n");
  COMPORT c;
  c.WriteIniFile(ini().c_str());
  EXPECT_EQ(ReadFile(ini()), std::string("[Other]\r\nx=1\r\n") + kZeroFile);
}

// ReadIniFile and the dialog on a machine with both UARTs.
class ComSetMachineTest : public ::testing::Test {
 protected:
  // COM is a global that outlives each test, so the settings left by the one before have to be
  // cleared.
  ComSetMachineTest() : in_dir(dir.path()) {
    COM.PortIndex = COM.BaudIndex = COM.DataBitsIndex = COM.ParityIndex = COM.StopBitsIndex = 0;
  }
  // Closes the port while the machine and its UARTs still exist, and takes away the windows and
  // the key hook, which would otherwise stay behind for the next test.
  ~ComSetMachineTest() override {
    COM.Close();
    Win_close_all();
    Win_setonkey(0, nullptr);
  }

  // The keys are queued before SetComWin is called, because it returns only when the dialog is
  // done. Each sequence therefore ends with a key that closes the dialog or the error box after
  // it.
  void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) machine.push_key(c);
  }
  std::vector<int> settings() const { return {COM.PortIndex, COM.BaudIndex, COM.DataBitsIndex, COM.ParityIndex}; }
  std::string ini() const { return dir.file("QLXTest.ini"); }
  bool ini_exists() const { return dir.names().count("QLXTest.ini") != 0; }

  ScratchDir dir;
  InDir in_dir;
  pc::TestMachine machine;
  // Declared before the UARTs, which are given pointers to them.
  pc::TestLine line1, line2;
  pc::Uart com1{machine, 0x3F8, 4, &line1, false};
  pc::Uart com2{machine, 0x2F8, 3, &line2, false};
};

TEST_F(ComSetMachineTest, ReadingOnAnOpenPortReopensItWithTheNewSettings) {
  COM.Open();
  ASSERT_EQ(line1.settings(), (pc::LineSettings{9600, 12, 8, 'N', 1}));
  line1.inject({1, 2, 3});
  // Lets the three bytes reach the queue, so that the empty queue at the end is the work of the
  // reopen.
  machine.settle();
  WriteFile(ini(), "[ComSets]\nComPort=1\nBaudRate=2\nDataBits=1\nParityBits=1\n");
  COM.ReadIniFile(G_IniFileName);
  EXPECT_EQ(COM.IsOpen, 1);
  EXPECT_EQ(line2.settings(), (pc::LineSettings{2400, 48, 7, 'O', 1}));
  EXPECT_FALSE(line1.dtr()) << "COM1 was closed";
  EXPECT_TRUE(line2.dtr());
  EXPECT_EQ(COM.IQueue(), 0);
}

// The dialog changes a working copy, so a choice marked with the space bar reaches COM only when
// the dialog is accepted. Esc and PgUp both leave without that, and without writing the file.
TEST_F(ComSetMachineTest, EscChangesNothing) {
  COM.Open();
  keys({kDown, kSpace, kEsc});  // COM2 chosen, then Esc
  COM.SetComWin();
  EXPECT_EQ(settings(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_FALSE(ini_exists());
  keys({kTab, kTab, kDown, kSpace, kPgUp});  // a new baud rate, then PgUp
  COM.SetComWin();
  EXPECT_EQ(settings(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_FALSE(ini_exists());
}

TEST_F(ComSetMachineTest, CancelButtonChangesNothing) {
  // Tab goes from the port to the data bits, the baud rate, the parity, OK and then Cancel, which
  // makes five steps.
  keys({kDown, kSpace, kTab, kTab, kTab, kTab, kTab, kEnter});
  COM.SetComWin();
  EXPECT_EQ(settings(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_FALSE(ini_exists());
}

// Moving the cursor does not choose; that takes the space bar or Enter. OK saves and reopens even
// when nothing differs, so waiting bytes are lost.
TEST_F(ComSetMachineTest, MovingWithoutChoosingThenOkKeepsTheSettingButSavesAndReopens) {
  COM.Open();
  line1.inject({'x', 'y'});
  machine.settle();
  ASSERT_EQ(COM.IQueue(), 2);
  keys({kDown, kPgDn});
  COM.SetComWin();
  EXPECT_EQ(settings(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(ReadFile(ini()), kZeroFile);
  EXPECT_EQ(COM.IsOpen, 1);
  EXPECT_EQ(COM.IQueue(), 0) << "the reopen empties the queue";
}

TEST_F(ComSetMachineTest, ChoicesInEveryGroupThenOk) {
  COM.Open();
  // In each group the cursor starts at the current choice, here index 0, so the number of Downs is
  // the new index: three for 1200 baud, two for EVEN. Enter on a parity item chooses it and moves
  // to OK, and the second Enter presses OK.
  keys({kDown, kSpace,                      // port: COM2
        kTab, kDown, kSpace,                // data bits: 7
        kTab, kDown, kDown, kDown, kSpace,  // baud rate: 1200
        kTab, kDown, kDown, kEnter,         // parity: EVEN, and on to OK
        kEnter});                           // OK
  COM.SetComWin();
  EXPECT_EQ(settings(), (std::vector<int>{1, 3, 1, 2}));
  EXPECT_EQ(ReadFile(ini()), "[ComSets]\r\nComPort=1\r\nBaudRate=3\r\nDataBits=1\r\nParityBits=2\r\n");
  EXPECT_EQ(line2.settings(), (pc::LineSettings{1200, 96, 7, 'E', 1}));
  EXPECT_FALSE(line1.dtr());
  EXPECT_EQ(pc::getvect(0x0B), ComReceiveISR);
}

// PgDn accepts without going through the other groups or the OK button.
TEST_F(ComSetMachineTest, PgDnInTheFirstGroupAcceptsLikeOk) {
  keys({kDown, kSpace, kPgDn});
  COM.SetComWin();
  EXPECT_EQ(settings(), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(COM.IsOpen, 1) << "a closed port is opened by the reopen";
  EXPECT_EQ(ReadFile(ini()), "[ComSets]\r\nComPort=1\r\nBaudRate=0\r\nDataBits=0\r\nParityBits=0\r\n");
}

// The dialog as drawn, caught by a key hook while it reads.
pc::Screen captured;
// The dialog has to be copied while SetComWin is still running. The hook is a plain function
// without arguments, so the copy goes into a global.
void Capture() { captured = pc::screen(); }

std::string Text(const pc::Screen &s, int row, int col, int len) { return testsupport::text(s, row, col, len); }

// F12 runs the hook with the dialog on the screen, then Esc ends it. A mark stands at the first
// row of its group plus the index: 11 + 2 = 13 for 2400 and 11 + 1 = 12 for ODD.
TEST_F(ComSetMachineTest, TheDialogShowsTheWorkingValues) {
  COM.BaudIndex = 2;
  COM.ParityIndex = 1;
  Win_setonkey(kF12, Capture);
  keys({kF12, kEsc});
  COM.SetComWin();
  const pc::Screen &s = captured;
  // Window rows 5-18, columns 20-57; the inside starts at (6, 21).
  EXPECT_EQ(Text(s, 5, 28, 23), " Set ComPort Parameter ");
  EXPECT_EQ(s.at(5, 28).attr, 0x1F);
  EXPECT_EQ(s.at(5, 20).ch, 0xC9) << "double-line corner";
  EXPECT_EQ(Text(s, 6, 23, 10), " COM Port ");
  EXPECT_EQ(Text(s, 7, 24, 8), "(*) COM1");
  EXPECT_EQ(Text(s, 8, 24, 8), "( ) COM2");
  EXPECT_EQ(Text(s, 6, 41, 11), " Data Bits ");
  EXPECT_EQ(Text(s, 7, 41, 9), "(*) 8bits");
  EXPECT_EQ(Text(s, 10, 23, 12), " Baud Rates ");
  EXPECT_EQ(Text(s, 11, 24, 8), "( ) 9600");
  EXPECT_EQ(Text(s, 13, 24, 8), "(*) 2400");
  EXPECT_EQ(Text(s, 10, 41, 8), " Parity ");
  EXPECT_EQ(Text(s, 12, 41, 7), "(*) ODD");
  EXPECT_EQ(Text(s, 17, 26, 8), "   OK   ");
  EXPECT_EQ(Text(s, 17, 43, 8), " Cancel ");
  EXPECT_EQ(s.at(17, 43).attr, 0x3E);
  EXPECT_EQ(s.at(8, 30).attr, 0x13);
  // The four single-line boxes, by their corners, in the inside attribute.
  const struct {
    // Each box is as high as its items plus two border rows: four rates give rows 10 to 15, three
    // parities rows 10 to 14, and two ports or data bits rows 6 to 9.
    int row1, col1, row2, col2;
  } boxes[] = {{6, 22, 9, 37}, {6, 39, 9, 55}, {10, 22, 15, 37}, {10, 39, 14, 55}};
  for (const auto &b : boxes) {
    SCOPED_TRACE(testing::Message() << "box at " << b.row1 << "," << b.col1);
    EXPECT_EQ(s.at(b.row1, b.col1).ch, 0xDA);
    EXPECT_EQ(s.at(b.row1, b.col2).ch, 0xBF);
    EXPECT_EQ(s.at(b.row2, b.col1).ch, 0xC0);
    EXPECT_EQ(s.at(b.row2, b.col2).ch, 0xD9);
    EXPECT_EQ(s.at(b.row2, b.col1).attr, 0x13);
  }
  EXPECT_EQ(s.at(16, 22).ch, ' ') << "nothing below the baud rate box";
  // The shadow: right of the window and under it.
  EXPECT_EQ(s.at(6, 58).attr, 0x08);
  // Column 58 and row 19 are the first ones outside the window, which ends at column 57 and row
  // 18.
  EXPECT_EQ(s.at(19, 22).attr, 0x08);
}

// A save that fails is shown in the kit's error box; the file stays as it
// was (here a directory in its place), the new settings are applied.
TEST_F(ComSetMachineTest, AFailedSaveShowsTheErrorBox) {
  // A directory under the file's name makes the save fail whatever rights the test runs with.
  ASSERT_EQ(mkdir(ini().c_str(), 0755), 0);
  COM.Open();
  Win_setonkey(kF12, Capture);
  // PgDn accepts the dialog, so F12 and Esc are read by the error box: the hook copies it, then
  // Esc closes it.
  keys({kDown, kSpace, kPgDn, kF12, kEsc});  // COM2, OK, then a look at the error box
  COM.SetComWin();
  EXPECT_NE(Text(captured, 11, 0, 80).find(" Write ini file Error! "), std::string::npos);
  EXPECT_EQ(captured.at(11, 40).attr, 0x40);
  // The failed save does not undo the choice; COM2 is set all the same.
  EXPECT_EQ(settings(), (std::vector<int>{1, 0, 0, 0}));
  // The directory is still there, so the save neither removed nor replaced what it could not
  // write.
  struct stat st;
  ASSERT_EQ(stat(ini().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
