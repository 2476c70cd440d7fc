// The rate slots in qlxtest: the divisor each slot programs, the run's table
// from the settings file and the command line (a refused `Rates=` warned
// about, the default table in its place), what a save writes, the summary
// within showset_win for every rate length and parity, and the dialog's
// labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comset_summary.h"
#include "host/command_line.h"
#include "host/warnings.h"
#include "kit/kit.h"
#include "pc/key_codes.h"
#include "pc/uart.h"
#include "qlxtest/comport.h"
#include "qlxtest/comtables.h"
#include "qlxtest/rateslots.h"
#include "qlxtest/shell.h"
#include "qlxtest/texts.h"
#include "test_files.h"
#include "tests/support/bus_trace.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_line.h"
#include "tests/support/test_machine.h"

namespace {

using formats::RateSlots;
using shelltest::ReadFile;
using shelltest::ScratchDir;
using shelltest::WriteFile;

// Follows the run's rate table from where it is set to where it is used. COMPORT::ReadIniFile
// fills G_RateSlots from the file or the command line, Open turns a slot into a divisor,
// WriteIniFile saves the table, and the summary and the dialog show it. The table, the command
// line's choice and the dialog's COM are global, so the fixtures put them into a known state. The
// driver and dialog tests add a simulated machine and read back from its line what was programmed.
// kFast differs from the default in all four slots, so a table left unchanged shows up.
constexpr RateSlots kFast = {115200, 57600, 38400, 19200};

// Every test starts and ends on the default table with no --rates.
class RateSlotsTest : public ::testing::Test {
 protected:
  RateSlotsTest() { reset(); }
  ~RateSlotsTest() override { reset(); }
  // Two separate states have to go: the table in use and the command line's choice. If the latter
  // stayed, the next ReadIniFile would pass over the file's rates.
  static void reset() {
    host::set_command_line_rate_slots(std::nullopt);
    SetRateSlots(formats::kDefaultRateSlots);
  }
  std::string ini() const { return dir.file("QLXTest.ini"); }
  // Looks for a part of a message, so a test can name the refused value without fixing the reason
  // that follows it.
  static bool warned_about(const std::string &part) {
    const std::vector<std::string> kept = host::warnings_kept();
    return std::any_of(kept.begin(), kept.end(), [&](const std::string &w) { return w.find(part) != w.npos; });
  }
  ScratchDir dir;
};

// ---- the divisor each slot writes ------------------------------------------

class RateSlotsDriverTest : public RateSlotsTest {
 protected:
  pc::TestMachine machine;
  testsupport::LineUart com1{machine, testsupport::kCom1};
  COMPORT port;
  // The body runs before the members are destroyed, so the port is closed while the machine and
  // its UART still exist.
  ~RateSlotsDriverTest() override { port.Close(); }
};

TEST_F(RateSlotsDriverTest, EachSlotProgramsTheClockOverItsRate) {
  const struct {
    RateSlots slots;
    // The divisor is 115200 / rate: 9600 gives 12, 57600 gives 2 and 300 gives 384. The rate 2
    // gives 57600, which still fits the 16 bits; a rate of 1 would not.
    uint16_t divisors[4];
  } tables[] = {
      {formats::kDefaultRateSlots, {12, 24, 48, 96}},
      {kFast, {1, 2, 3, 6}},
      {{14400, 300, 2, 28800}, {8, 384, 57600, 4}},
  };
  for (const auto &t : tables) {
    SetRateSlots(t.slots);
    for (int b = 0; b < 4; ++b) {
      port.Open(0, b, 0, 0, 0);
      const pc::LineSettings s = com1.line.settings();
      EXPECT_EQ(s.divisor, t.divisors[b]) << formats::format_rate_slots(t.slots) << " slot " << b;
      EXPECT_EQ(s.rate, t.slots[static_cast<size_t>(b)]);
      port.Close();
    }
    // Indexes 4 to 7 are not slots: their divisors stay the table's.
    port.Open(0, 5, 0, 0, 0);
    EXPECT_EQ(com1.line.settings().divisor, BaudDivisor[5]);
    port.Close();
  }
}

// ---- the run's table: file, command line, default ---------------------------

struct FileCase {
  // An empty string is a `Rates=` line with nothing behind it, which is refused; with no line at
  // all the default applies without a warning.
  const char *value;  // nullptr: no Rates= line
  bool accepted;
  // A list of fewer than four rates leaves the other slots at their defaults, so "57600" gives
  // 57600,4800,2400,1200. A refused list counts for nothing, even where some of its rates would
  // do: five rates are refused although the first four are the default table.
  RateSlots slots;  // the run's table
};
// clang-format off
const FileCase kFileCases[] = {
    {nullptr,                          true,  formats::kDefaultRateSlots},
    {"115200,57600,38400,19200",       true,  kFast},
    {"57600",                          true,  {57600, 4800, 2400, 1200}},
    {" 19200 , 14400",                 true,  {19200, 14400, 2400, 1200}},
    {"0",                              false, formats::kDefaultRateSlots},
    {"7",                              false, formats::kDefaultRateSlots},
    {"115201",                         false, formats::kDefaultRateSlots},
    {"999999",                         false, formats::kDefaultRateSlots},
    {"",                               false, formats::kDefaultRateSlots},
    {"   ",                            false, formats::kDefaultRateSlots},
    {"9600,4800,2400,1200,600",        false, formats::kDefaultRateSlots},
    {"fast",                           false, formats::kDefaultRateSlots},
    {"9600;4800",                      false, formats::kDefaultRateSlots},
};
// clang-format on

TEST_F(RateSlotsTest, TheFileGivesTheTableOrIsWarnedAboutAndTheDefaultStays) {
  for (const FileCase &c : kFileCases) {
    SCOPED_TRACE(c.value ? c.value : "(no Rates=)");
    std::string text = "[ComSets]\r\nComPort=0\r\nBaudRate=1\r\n";
    if (c.value) text += std::string("Rates=") + c.value + "\r\n";
    text += "DataBits=1\r\nParityBits=2\r\n";
    WriteFile(ini(), text);
    COMPORT com;
    com.ReadIniFile(ini().c_str());
    // The table still holds the previous case's rates before each read. "0" comes after " 19200 ,
    // 14400", so a refusal has to set the default, not just leave the table alone.
    EXPECT_EQ(G_RateSlots, c.slots);
    EXPECT_EQ((std::vector<int>{com.PortIndex, com.BaudIndex, com.DataBitsIndex, com.ParityIndex}),
              (std::vector<int>{0, 1, 1, 2}))
        << "the other keys read as ever";
    EXPECT_EQ(ReadFile(ini()), text) << "reading changes nothing";
    if (c.value && !c.accepted) {
      EXPECT_TRUE(warned_about(std::string("QLXTest.ini: Rates=") + c.value + " refused ("));
      EXPECT_TRUE(warned_about("the baud rates are 9600,4800,2400,1200"));
    }
    // The label strings must move with the table, since they are separate data.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(C_BaudRateStr[i], std::to_string(c.slots[i]));
  }
}

TEST_F(RateSlotsTest, TheCommandLineWinsOverTheFile) {
  WriteFile(ini(), "[ComSets]\nRates=38400,19200\n");
  host::set_command_line_rate_slots(RateSlots{2400, 1200, 600, 300});
  COMPORT com;
  com.ReadIniFile(ini().c_str());
  EXPECT_EQ(G_RateSlots, (RateSlots{2400, 1200, 600, 300}));
  host::set_command_line_rate_slots(std::nullopt);
  com.ReadIniFile(ini().c_str());
  // Slots 2 and 3 come from the default table, not from the 600 and 300 that the command line had
  // put there.
  EXPECT_EQ(G_RateSlots, (RateSlots{38400, 19200, 2400, 1200}));
}

// ---- what a save writes --------------------------------------------------------

TEST_F(RateSlotsTest, ASaveWritesRatesOnlyForAChangedTableAndKeepsEveryOtherLine) {
  // The four keys' lines are the save's own (written with CR LF); every
  // other line keeps its bytes, line ends included.
  const std::string before =
      "; my board\n[ComSets]\nComPort=0\nBaudRate=0\nDataBits=0\nParityBits=0\n"
      "[Other]\nRates=keep me\n";
  // The save rewrites its four lines even when their values are the same, which turns their LF
  // into CR LF; the comment and the header keep theirs.
  const std::string saved = "; my board\n[ComSets]\nComPort=0\r\nBaudRate=0\r\nDataBits=0\r\nParityBits=0\r\n";
  struct Case {
    const char *name;
    std::string file;  // before the save
    RateSlots table;
    std::string after;
  };
  // What counts is the table a key stands for, not its text: "115200, 57600,38400,19200" with its
  // blank and its plain LF stays untouched while kFast is in use. The `Rates=` under [Other]
  // belongs to another section and must neither be changed nor taken for the setting.
  const Case cases[] = {
      {"default table, no key: no key", before, formats::kDefaultRateSlots, saved + "[Other]\nRates=keep me\n"},
      {"changed table: a key at the end of the section", before, kFast,
       saved + "Rates=115200,57600,38400,19200\r\n[Other]\nRates=keep me\n"},
      {"a key that says otherwise is replaced in its place",
       "[ComSets]\nRates=57600\nComPort=0\nBaudRate=2\nDataBits=0\nParityBits=0\n", formats::kDefaultRateSlots,
       "[ComSets]\nRates=9600,4800,2400,1200\r\nComPort=0\r\nBaudRate=2\r\nDataBits=0\r\nParityBits=0\r\n"},
      {"a key that says the same table stays as written",
       "[ComSets]\nRates=115200, 57600,38400,19200\nComPort=0\nBaudRate=2\nDataBits=0\nParityBits=0\n", kFast,
       "[ComSets]\nRates=115200, 57600,38400,19200\nComPort=0\r\nBaudRate=2\r\nDataBits=0\r\nParityBits=0\r\n"},
      {"a refused key gives way to the table in use",
       "[ComSets]\nComPort=0\nBaudRate=2\nDataBits=0\nParityBits=0\nRates=7\n", formats::kDefaultRateSlots,
       "[ComSets]\nComPort=0\r\nBaudRate=2\r\nDataBits=0\r\nParityBits=0\r\nRates=9600,4800,2400,1200\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(ini(), c.file);
    COMPORT com;
    com.ReadIniFile(ini().c_str());
    // Set after the read, which would otherwise replace it with the file's table; this is how a
    // case gets a table that differs from its file.
    SetRateSlots(c.table);
    com.WriteIniFile(ini().c_str());
    EXPECT_EQ(ReadFile(ini()), c.after);
  }
}

TEST_F(RateSlotsTest, ASavedTableReadsBack) {
  SetRateSlots(kFast);
  COMPORT com;
  com.BaudIndex = 1;
  com.WriteIniFile(ini().c_str());
  EXPECT_EQ(ReadFile(ini()),
            "[ComSets]\r\nComPort=0\r\nBaudRate=1\r\nDataBits=0\r\nParityBits=0\r\nRates=115200,57600,38400,19200\r\n");
  // Without this the table would still be kFast, and the check below would pass even if nothing
  // were read.
  SetRateSlots(formats::kDefaultRateSlots);
  COMPORT back;
  back.ReadIniFile(ini().c_str());
  EXPECT_EQ(G_RateSlots, kFast);
  EXPECT_EQ(back.BaudIndex, 1);
}

// ---- the summary within showset_win ----------------------------------------------

TEST_F(RateSlotsTest, TheSummaryShowsEveryRateWholeWithinTheWindow) {
  const size_t width = static_cast<size_t>(80 - layout.ShowSetCol);
  ASSERT_EQ(width, 43u);
  // Rates of one to six digits, so both the longest and the shortest summary are covered.
  const RateSlots lengths[] = {formats::kDefaultRateSlots, {115200, 57600, 300, 2}, {14400, 28800, 38400, 7200}};
  for (const RateSlots &slots : lengths) {
    SetRateSlots(slots);
    for (int port = 0; port < 2; ++port)
      for (int baud = 0; baud < 4; ++baud)
        for (int data = 0; data < 2; ++data)
          for (int parity = 0; parity < 3; ++parity) {
            const std::string s = shelltest::Summary(port, baud, data, parity);
            SCOPED_TRACE(s);
            EXPECT_LE(s.size(), width);
            // The blank behind the rate shows that no digit was cut off.
            EXPECT_NE(s.find("Rate:" + std::to_string(slots[static_cast<size_t>(baud)]) + " "), s.npos);
            EXPECT_NE(s.find(std::string("Parity:") + C_ParityStr[parity]), s.npos) << "whole to its end";
          }
  }
}

TEST_F(RateSlotsTest, TheSummaryOfALongRateLosesBlanksOnlyWhereItMust) {
  SetRateSlots(kFast);
  EXPECT_EQ(shelltest::Summary(0, 1, 0, 2), " Port:COM1  Rate:57600  Data:8  Parity:EVEN") << "43: fits as it is";
  // With two blanks between the parts this would take 44 columns, one too many. All three gaps
  // then shrink to one blank, which gives 41; the leading blank stays.
  EXPECT_EQ(shelltest::Summary(1, 0, 1, 2), " Port:COM2 Rate:115200 Data:7 Parity:EVEN");
  EXPECT_EQ(shelltest::Summary(0, 0, 0, 1), " Port:COM1  Rate:115200  Data:8  Parity:ODD") << "43 too";
  EXPECT_EQ(shelltest::Summary(0, 0, 0, 0), " Port:COM1 Rate:115200 Data:8 Parity:None");
  SetRateSlots(formats::kDefaultRateSlots);
  EXPECT_EQ(shelltest::Summary(1, 1, 1, 2), " Port:COM2  Rate:4800  Data:7  Parity:EVEN");
}

// ---- the dialog's labels ------------------------------------------------------------

pc::Screen captured;
// Copies the screen while the dialog is still up, as it is gone by the time the test can look. The
// copy is global because the key handler takes no arguments.
void Capture() { captured = pc::screen(); }
std::string Text(const pc::Screen &s, int row, int col, int len) { return testsupport::text(s, row, col, len); }

class RateSlotsDialogTest : public RateSlotsTest {
 protected:
  // The dialog saves to QLXTest.ini in the current directory, so the test has to work inside the
  // scratch directory. COM is global, and its indexes are cleared so that an earlier test's choice
  // does not show.
  RateSlotsDialogTest() : in_dir(dir.path()) {
    COM.PortIndex = COM.BaudIndex = COM.DataBitsIndex = COM.ParityIndex = COM.StopBitsIndex = 0;
  }
  // Takes back the global state while the machine still exists: the open port, any window left and
  // the F12 handler.
  ~RateSlotsDialogTest() override {
    COM.Close();
    Win_close_all();
    Win_setonkey(0, nullptr);
  }
  shelltest::InDir in_dir;
  pc::TestMachine machine;
  pc::TestLine line1, line2;
  pc::Uart com1{machine, 0x3F8, 4, &line1, false};
  pc::Uart com2{machine, 0x2F8, 3, &line2, false};
};

TEST_F(RateSlotsDialogTest, TheBaudRateGroupShowsTheSlotsAndChoosingOneRunsIt) {
  SetRateSlots(kFast);
  COM.BaudIndex = 0;
  Win_setonkey(pc::key::kF12, Capture);
  // Tab to the baud rate group, Down to 57600, Space, F12 to look, PgDn.
  for (uint16_t k : {pc::key::kTab, pc::key::kTab, pc::key::kDown, pc::key::kSpace, pc::key::kF12, pc::key::kPgDn})
    machine.push_key(k);
  // The keys are queued beforehand because the call returns only when the dialog ends. F12 has to
  // come before PgDn, which closes the dialog with the new choice taken.
  COM.SetComWin();
  const pc::Screen &s = captured;
  EXPECT_EQ(Text(s, 10, 23, 12), " Baud Rates ");
  EXPECT_EQ(Text(s, 11, 24, 10), "( ) 115200");
  EXPECT_EQ(Text(s, 12, 24, 9), "(*) 57600");
  EXPECT_EQ(Text(s, 13, 24, 9), "( ) 38400");
  EXPECT_EQ(Text(s, 14, 24, 9), "( ) 19200");
  EXPECT_EQ(s.at(10, 22).ch, 0xDA) << "the box where it always was";
  EXPECT_EQ(s.at(15, 37).ch, 0xD9);
  EXPECT_EQ(COM.BaudIndex, 1);
  // Slot 1 reached the simulated line of the first port: 115200 / 57600 = 2.
  EXPECT_EQ(line1.settings(), (pc::LineSettings{57600, 2, 8, 'N', 1}));
  // There was no file before, so the lines stand in the save's own order, with Rates last; it is
  // written because kFast is not the default table.
  EXPECT_NE(ReadFile(dir.file("QLXTest.ini"))
                .find("BaudRate=1\r\nDataBits=0\r\nParityBits=0\r\nRates=115200,57600,38400,19200\r\n"),
            std::string::npos);
}

}  // namespace
