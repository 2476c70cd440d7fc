// The byte display on the test screen's area (window rows 2-23, interior
// 20 x 78 from screen row 3, column 1) and on small odd-sized areas.
#include <gtest/gtest.h>

#include <chrono>

#include "pc/frame_pacer.h"
#include "pc/key_codes.h"
#include "term_fixture.h"
#include "tests/support/byte_cells_picture.h"

namespace {

using termtest::Bytes;
using termtest::CellView;
using testsupport::Legend;

// The byte display's colours on the black background: the hex in brown, a
// typed character in light green, a named key in light red, a control name
// in light magenta, a hot key's byte in light cyan, a received one in
// yellow; blanks in light grey and the cursor's grey background.
const Legend kColours = {{0x06, 'h'}, {0x0A, 'g'}, {0x0C, 'r'}, {0x0D, 'm'}, {0x0B, 'c'},
                         {0x0E, 'y'}, {0x07, '.'}, {0x77, 'C'}, {0x7A, 'G'}};

constexpr int kRow0 = 3;  // screen row of the test area's first row
constexpr int kCol0 = 1;

class TestObjTest : public termtest::PortFixture {
 protected:
  WinObj win;
  TESTObj area{&win, 0, 0, 20, 78, 0x00};

  void SetUp() override {
    PortFixture::SetUp();
    ASSERT_EQ(win.open(2, 0, 23, 79, 2, 0x07, 0x07), 1);
    win.clear();
  }
  // n cells of the pair row from cell index, as a picture.
  static std::string shown(int pair_row, int index, int n) {
    return testsupport::byte_cells(kRow0 + pair_row, kCol0 + 3 * index, n, kColours);
  }
  CellView cell(int pair_row, int index) const {
    return termtest::cell_at(pc::screen(), kRow0, kCol0, pair_row, index);
  }
  // n bytes shown one after the other as received bytes would be.
  void show_bytes(int first, int n, int scroll = 1) {
    for (int i = first; i < first + n; ++i) {
      area.ShowChar(i & 0xFF, nullptr, 0x0E);
      area.IncPosition(scroll);
    }
  }
  void expect_hex(int pair_row, int index, int value) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", value & 0xFF);
    EXPECT_EQ(cell(pair_row, index).upper, hex) << pair_row << "," << index;
  }
  void expect_blank_rows(int first, int last) {
    for (int r = first; r <= last; ++r) EXPECT_EQ(termtest::text(kRow0 + r, kCol0, 78), std::string(78, ' ')) << r;
  }
};

TEST_F(TestObjTest, FreshAreaStartsAtTheFirstCellAndDrawsNothing) {
  EXPECT_EQ(area.CheckStartPosition(), 1);
  EXPECT_EQ(area.CheckEndPosition(), 0);
  EXPECT_EQ(area.DirectSend, 0);
  expect_blank_rows(0, 19);
}

TEST_F(TestObjTest, TwentySeventhByteStartsTheNextPair) {
  show_bytes(0, 26);
  EXPECT_EQ(area.CurrRow, 2);
  EXPECT_EQ(area.CurrCol, 0);
  show_bytes(26, 1);
  expect_hex(0, 25, 25);
  expect_hex(2, 0, 26);
  EXPECT_EQ(pc::screen().at(kRow0, kCol0 + 78).ch, 0xBA);  // 26 cells fill the 78 columns
}

TEST_F(TestObjTest, AreaScrollsByOnePairAfterThe260thByte) {
  show_bytes(0, 259);
  EXPECT_EQ(area.CurrRow, 18);
  EXPECT_EQ(area.CurrCol, 25);
  EXPECT_EQ(area.CheckEndPosition(), 1);
  expect_hex(0, 0, 0);
  show_bytes(259, 1);
  // the first pair is gone: the area starts with bytes 26..51
  for (int i = 0; i < 26; ++i) expect_hex(0, i, 26 + i);
  expect_hex(16, 25, 259);
  expect_blank_rows(18, 19);
  EXPECT_EQ(area.CurrRow, 18);
  EXPECT_EQ(area.CurrCol, 0);
  // borders untouched by the row deletion
  EXPECT_EQ(pc::screen().at(2, 0).ch, 0xC9);
  EXPECT_EQ(pc::screen().at(23, 0).ch, 0xC8);
  EXPECT_EQ(pc::screen().at(23, 40).ch, 0xCD);
  show_bytes(260, 1);
  expect_hex(18, 0, 260);
}

TEST_F(TestObjTest, WithoutScrollingTheLastPairIsOverwritten) {
  show_bytes(0, 259);
  area.IncPosition(0);
  EXPECT_EQ(area.CurrRow, 18);
  EXPECT_EQ(area.CurrCol, 0);
  expect_hex(0, 0, 0);  // nothing scrolled
  area.ShowChar(0xAA, nullptr, 0x0E);
  expect_hex(18, 0, 0xAA);
  expect_hex(18, 1, 235);
}

TEST_F(TestObjTest, OddRowCountScrollsOneRowBeforeItsLastPair) {
  WinObj small;
  ASSERT_EQ(small.open(5, 40, 11, 50, 2, 0x07, 0x07), 1);  // interior 5 x 9 from (6, 41)
  TESTObj odd(&small, 0, 0, 5, 9, 0x00);
  auto hex = [](int row, int index) { return termtest::text(6 + row, 41 + 3 * index, 3); };
  for (int i = 0; i < 6; ++i) {
    odd.ShowChar(0x10 + i, nullptr, 0x0A);
    odd.IncPosition(1);
  }
  // the pair at Rows - 3 was full: one row deleted, the next pair at Rows - 2
  EXPECT_EQ(odd.CurrRow, 3);
  EXPECT_EQ(odd.CurrCol, 0);
  EXPECT_EQ(hex(0, 0), " \x10 ");  // the first pair's lower line moved up
  EXPECT_EQ(hex(1, 0), "13 ");
  EXPECT_EQ(hex(3, 0), "   ");
  EXPECT_EQ(hex(4, 0), "   ");
  EXPECT_EQ(odd.CheckEndPosition(), 0);
  for (int i = 6; i < 9; ++i) {
    odd.ShowChar(0x10 + i, nullptr, 0x0A);
    if (i < 8) odd.IncPosition(1);
  }
  EXPECT_EQ(odd.CheckEndPosition(), 1);
  EXPECT_EQ(hex(3, 2), "18 ");
  odd.IncPosition(1);  // a whole pair scrolls now
  EXPECT_EQ(odd.CurrRow, 3);
  EXPECT_EQ(hex(1, 0), "16 ");
  EXPECT_EQ(hex(3, 0), "   ");

  // without scrolling the odd pair is reached without deleting a row
  TESTObj other(&small, 0, 0, 5, 9, 0x00);
  other.Clear();
  for (int i = 0; i < 6; ++i) {
    other.ShowChar(0x20 + i, nullptr, 0x0A);
    other.IncPosition(0);
  }
  EXPECT_EQ(other.CurrRow, 3);
  EXPECT_EQ(hex(0, 0), "20 ");
}

TEST_F(TestObjTest, StepsBackAcrossPairsButNotBeforeTheFirstCell) {
  show_bytes(0, 27);
  area.DecPosition();
  EXPECT_EQ(area.CurrRow, 2);
  EXPECT_EQ(area.CurrCol, 0);
  area.DecPosition();
  EXPECT_EQ(area.CurrRow, 0);
  EXPECT_EQ(area.CurrCol, 25);
  area.CurrCol = 0;
  area.DecPosition();
  EXPECT_EQ(area.CurrRow, 0);
  EXPECT_EQ(area.CurrCol, 0);
  EXPECT_EQ(area.CheckStartPosition(), 1);
  expect_hex(0, 0, 0);  // stepping back never scrolls or clears
}

struct TypedCase {
  uint16_t key;
  const char *upper;
  const char *lower;
  int colour;
  uint8_t byte;
};

// A typed key's cell for every kind of name, on two backgrounds.
TEST_F(TestObjTest, TypedKeysShowByNameAndColourAndAreSentInDirectMode) {
  // clang-format off
  const TypedCase cases[] = {
      {0x1E41, "41 ", " A ", 0x0A, 0x41},     // capital A
      {0x1C0D, "0D ", "CR ", 0x0C, 0x0D},     // Enter: function-key name
      {0x3B00, "3B ", "F1 ", 0x0C, 0x3B},     // F1 stands for its scan byte
      {0x011B, "1B ", "Esc", 0x0C, 0x1B},
      {0x4800, "48 ", " ↑ ", 0x0C, 0x48},     // Up arrow
      {0x1E01, "01 ", "Soh", 0x0D, 0x01},     // Ctrl-A: control name
      {0x1E00, "1E ", "RS ", 0x0D, 0x1E},     // Alt-A: name too long, scan byte's name
      {0x000D, "0D ", "CR ", 0x0D, 0x0D},     // a CR without a scan code (Alt with keypad 13)
      {pc::key::kClearedKeypadSlash, "2F ", " / ", 0x0A, 0x2F},   // keypad slash as GetBiosKey gives it
      {0x6700, "67 ", " g ", 0x0A, 0x67},     // Ctrl-F10: no short name at all
      {0x35B0, "B0 ", " ░ ", 0x0A, 0xB0},
      {0x0000, "00 ", "Nul", 0x0D, 0x00},
  };
  // clang-format on
  for (int base : {0x00, 0x10}) {
    for (const TypedCase &c : cases) {
      SCOPED_TRACE(testing::Message() << "base " << base << " key 0x" << std::hex << c.key);
      TESTObj typed(&win, 0, 0, 20, 78, base);
      typed.SetDirectSendCom(1);
      line.clear_sent();
      EXPECT_EQ(typed.PutChar(c.key), c.byte);
      // the hex in brown, the name in the key's colour, on the background
      const Legend legend = {{static_cast<uint8_t>(base | 0x06), 'h'}, {static_cast<uint8_t>(base | c.colour), 'k'}};
      EXPECT_EQ(testsupport::byte_cells(kRow0, kCol0, 1, legend), std::string(c.upper) + "|hhh\n" + c.lower + "|kkk\n");
      EXPECT_EQ(line.sent(), Bytes{c.byte});
      EXPECT_EQ(typed.CurrCol, 0);  // PutChar does not advance
      EXPECT_EQ(win.get_attr(), base | c.colour);
    }
  }
}

TEST_F(TestObjTest, WithoutDirectSendTypedKeysAreOnlyShown) {
  EXPECT_EQ(area.PutChar(0x1E41), 0x41);
  EXPECT_EQ(cell(0, 0).lower, " A ");
  EXPECT_TRUE(line.sent().empty());
}

TEST_F(TestObjTest, ReceivedBytesShowInYellowOneByteACall) {
  receive({0x0D, 0xB0, 0x41, 0x00});
  ASSERT_EQ(COM.IQueue(), 4);
  EXPECT_EQ(area.GetComChar(), 1);
  EXPECT_EQ(COM.IQueue(), 3);
  EXPECT_EQ(area.CurrCol, 1);
  EXPECT_EQ(area.GetComChar(), 1);
  EXPECT_EQ(area.GetComChar(), 1);
  EXPECT_EQ(area.GetComChar(), 1);
  EXPECT_EQ(area.GetComChar(), 0);  // nothing left: nothing changes
  EXPECT_EQ(area.CurrCol, 4);
  EXPECT_EQ(shown(0, 0, 5),
            "0D B0 41 00    |hhhhhhhhhhhh...\n"
            "CR  ░  A Nul   |yyyyyyyyyyyy...\n");
  EXPECT_TRUE(line.sent().empty());
}

TEST_F(TestObjTest, ClosedPortGivesNothing) {
  COM.Close();
  EXPECT_EQ(area.GetComChar(), 0);
  EXPECT_EQ(area.CurrCol, 0);
}

TEST_F(TestObjTest, HotKeySendsItsBytesInLightCyanEvenWithoutDirectSend) {
  HotKeys[2].HotKeyCode = 0x3B00;  // F1 with no data: passed over
  HotKeys[5].HotKeyCode = 0x3B00;
  HotKeys[5].DataLen = 2;
  HotKeys[5].DataBuf[0] = 0x0D;
  HotKeys[5].DataBuf[1] = 0x41;
  HotKeys[7].HotKeyCode = 0x3B00;  // later entries with data do not fire
  HotKeys[7].DataLen = 1;
  HotKeys[7].DataBuf[0] = 0x55;
  EXPECT_EQ(area.HotKeyProcess(0x3B00), 1);
  EXPECT_EQ(line.sent(), (Bytes{0x0D, 0x41}));
  EXPECT_EQ(shown(0, 0, 3),
            "0D 41    |hhhhhh...\n"
            "CR  A    |cccccc...\n");
  EXPECT_EQ(area.CurrCol, 2);
}

// Bytes that wait in the receive queue while a hot key sends are shown
// between its bytes, so a second hot key pressed meanwhile cannot make the
// queue overflow (an echoing device would lose its echoes).
TEST_F(TestObjTest, AHotKeyShowsWhatArrivesBetweenItsBytes) {
  HotKeys[1].HotKeyCode = 0x3B00;
  HotKeys[1].DataLen = 2;
  HotKeys[1].DataBuf[0] = 'h';
  HotKeys[1].DataBuf[1] = 'i';
  receive({'1', '2'});
  EXPECT_EQ(area.HotKeyProcess(0x3B00), 1);
  EXPECT_EQ(line.sent(), (Bytes{'h', 'i'}));
  EXPECT_EQ(COM.IQueue(), 0);
  EXPECT_EQ(shown(0, 0, 5),
            "68 31 32 69    |hhhhhhhhhhhh...\n"
            " h  1  2  i    |cccyyyyyyccc...\n");
  EXPECT_EQ(area.CurrCol, 4);
}

TEST_F(TestObjTest, HotKeyWithoutDataOrKeyIsNoHotKey) {
  HotKeys[0].HotKeyCode = 0x3C00;  // F2, length 0
  HotKeys[1].DataLen = 3;          // data but no key bound
  EXPECT_EQ(area.HotKeyProcess(0x3C00), 0);
  EXPECT_EQ(area.HotKeyProcess(0x0000), 0);
  EXPECT_EQ(area.HotKeyProcess(0x3D00), 0);
  EXPECT_TRUE(line.sent().empty());
  EXPECT_EQ(area.CurrCol, 0);
}

TEST_F(TestObjTest, CursorReplacesTheBackgroundAndKeepsTheForegrounds) {
  area.PutChar(0x1E41);
  area.ShowCursor(0x70);
  EXPECT_EQ(cell(0, 0).upper_attr, 0x76);
  EXPECT_EQ(cell(0, 0).lower_attr, 0x7A);
  EXPECT_EQ(pc::screen().cursor_row, kRow0 + 1);
  EXPECT_EQ(pc::screen().cursor_col, kCol0 + 1);
  area.ShowColor(0, 0, 0x10);
  EXPECT_EQ(cell(0, 0).upper_attr, 0x16);
  EXPECT_EQ(cell(0, 0).lower_attr, 0x1A);
  EXPECT_EQ(cell(0, 0).lower, " A ");
  area.ShowColor(4, 3, 0x70);  // any cell, blank or not
  EXPECT_EQ(termtest::attrs(kRow0 + 4, kCol0 + 9, 3), 0x77);
  EXPECT_EQ(termtest::attrs(kRow0 + 5, kCol0 + 9, 3), 0x77);
  EXPECT_EQ(pc::screen().cursor_row, kRow0 + 5);
  EXPECT_EQ(pc::screen().cursor_col, kCol0 + 10);
}

TEST_F(TestObjTest, ClearBlanksTheAreaAndReturnsToTheFirstCell) {
  show_bytes(0, 60);
  area.ShowCursor(0x70);
  area.Clear();
  EXPECT_EQ(area.CheckStartPosition(), 1);
  expect_blank_rows(0, 19);
  for (int r = 0; r < 20; ++r) EXPECT_EQ(termtest::attrs(kRow0 + r, kCol0, 78) & 0xF0, 0x00) << r;
}

TEST_F(TestObjTest, ShowStrWritesBothLinesAndNothingElse) {
  area.CurrRow = 4;
  area.CurrCol = 2;
  area.ShowStr("ab", "xyz", 0x0B);
  // the cell at pair row 4, index 2, with its neighbours untouched
  EXPECT_EQ(shown(4, 1, 3),
            "   ab    |...hh....\n"
            "   xyz   |...ccc...\n");
  EXPECT_EQ(area.CurrCol, 2);
}

TEST_F(TestObjTest, ShowCharNamesOnlyUpToThreeCharacters) {
  area.ShowChar(0x1E, "ALT-A", 0x0C);
  EXPECT_EQ(cell(0, 0).lower, " \x1E ");
  area.ShowChar(0x41, "X", 0x0C);
  EXPECT_EQ(cell(0, 0).lower, "X  ");
  area.ShowChar(0x141, nullptr, 0x0C);  // only the byte counts
  EXPECT_EQ(cell(0, 0).upper, "41 ");
}

// ---- Read: the key and port loop -------------------------------------------

TEST_F(TestObjTest, ReadReturnsItsKeysWithoutActingOnThem) {
  const uint16_t returned[][2] = {
      {0x0E7F, 0x0E7F},  // Ctrl-Backspace
      {0x75E0, 0x7500},  // Ctrl-End (grey, folded)
      {0x2D00, 0x2D00},  // Alt-X
      {0x3200, 0x3200},  // Alt-M
  };
  area.SetDirectSendCom(1);
  for (const auto &k : returned) {
    SCOPED_TRACE(k[1]);
    keys({k[0]});
    EXPECT_EQ(area.Read(), k[1]);
    EXPECT_EQ(area.CurrCol, 0);
    EXPECT_EQ(cell(0, 0).upper, "   ");
    EXPECT_EQ(cell(0, 0).upper_attr, 0x77);  // the cursor is drawn
  }
  EXPECT_TRUE(line.sent().empty());
  SetMouseClickArea(1, 0, 30);
  machine.mouse_press(0, 1, 30);
  // a click that is not taken would leave Read polling: end it with Alt-M
  script.steps = {[&] {
    ADD_FAILURE() << "the click at the area's last column was not taken";
    keys({0x3200});
  }};
  EXPECT_EQ(area.Read(), KEY_CLICK);
}

TEST_F(TestObjTest, ReadShowsAndSendsTypedKeysAndMovesTheCursor) {
  area.SetDirectSendCom(1);
  keys({0x1E41, 0x1C0D, 0x3B00, 0x1E01, 0x1E00, 0x3200});
  EXPECT_EQ(area.Read(), 0x3200);
  EXPECT_EQ(line.sent(), (Bytes{0x41, 0x0D, 0x3B, 0x01, 0x1E}));
  // the cursor on the next cell
  EXPECT_EQ(shown(0, 0, 6),
            "41 0D 3B 01 1E    |hhhhhhhhhhhhhhhCCC\n"
            " A CR F1 SohRS    |gggrrrrrrmmmmmmCCC\n");
  EXPECT_EQ(area.CurrCol, 5);
  EXPECT_FALSE(pc::screen().cursor_visible);
}

TEST_F(TestObjTest, ReadClearsOnAltC) {
  area.SetDirectSendCom(1);
  keys({0x1E41, 0x3042, 0x2E00, 0x2E43, 0x3200});
  EXPECT_EQ(area.Read(), 0x3200);
  EXPECT_EQ(line.sent(), (Bytes{0x41, 0x42, 0x43}));  // Alt-C itself is not sent
  // cleared in the current attribute, the colour of B's lower line, which
  // the cursor's background takes
  EXPECT_EQ(shown(0, 0, 2),
            "43    |hhhGGG\n"
            " C    |gggGGG\n");
  EXPECT_EQ(area.CurrCol, 1);
}

TEST_F(TestObjTest, ReadTakesKeysBeforeWaitingBytes) {
  area.SetDirectSendCom(1);
  receive({0x78, 0x79, 0x7A});
  keys({0x1E41, 0x3042});
  script.steps = {[&] { keys({0x3200}); }};
  EXPECT_EQ(area.Read(), 0x3200);
  EXPECT_EQ(script.next, 1u);
  EXPECT_EQ(shown(0, 0, 6),
            "41 42 78 79 7A    |hhhhhhhhhhhhhhhCCC\n"
            " A  B  x  y  z    |ggggggyyyyyyyyyCCC\n");
}

// The frames a busy program is shown (a key or a byte still waits for it),
// while the script has steps left.
class BusyFrames : public pc::Display {
 public:
  explicit BusyFrames(const termtest::Script &script) : script_(script) {}
  std::function<void()> busy;
  void present(const pc::Screen &) override {
    if (inside_ || script_.next >= script_.steps.size()) return;
    inside_ = true;  // the key peek below may present again
    if (pc::bios_key_peek(0x11, nullptr) || COM.IQueue() != 0) busy();
    inside_ = false;
  }
  void bell() override {}

 private:
  const termtest::Script &script_;
  bool inside_ = false;
};

// A key that comes while bytes wait is taken at the next pass, after the one
// byte that pass took.  A program busy between waits is shown a frame once
// the last one is two frame intervals old, so the busy hook lets that much
// time pass to be shown the next one.
TEST_F(TestObjTest, ReadTakesOneByteAPassAndAKeyBetweenThem) {
  area.SetDirectSendCom(1);
  bool pushed = false;
  auto frame_gap = [&] {
    machine.advance_clock(std::chrono::duration_cast<std::chrono::milliseconds>(2 * pc::FramePacer::kInterval).count() +
                          1);
  };
  BusyFrames frames(script);
  frames.busy = [&] {
    if (!pushed && COM.IQueue() == 2) {
      keys({0x256B});  // k
      pushed = true;
    }
    frame_gap();
  };
  machine.set_display(&frames);
  script.steps = {[&] {
                    receive({0x78, 0x79, 0x7A});
                    frame_gap();
                  },
                  [&] { keys({0x3200}); }};
  EXPECT_EQ(area.Read(), 0x3200);
  machine.set_display(nullptr);
  EXPECT_EQ(shown(0, 0, 5),
            "78 6B 79 7A    |hhhhhhhhhhhhCCC\n"
            " x  k  y  z    |yyygggyyyyyyCCC\n");
  EXPECT_EQ(line.sent(), Bytes{0x6B});
}

TEST_F(TestObjTest, ReadShowsBytesArrivingWhileIdle) {
  script.steps = {[&] { receive({0x0D}); }, [&] { receive({0xB0}); }, [&] { keys({0x3200}); }};
  EXPECT_EQ(area.Read(), 0x3200);
  EXPECT_EQ(script.next, 3u);
  EXPECT_EQ(shown(0, 0, 3),
            "0D B0    |hhhhhhCCC\n"
            "CR  ░    |yyyyyyCCC\n");
  EXPECT_EQ(area.CurrCol, 2);
}

TEST_F(TestObjTest, ReadFiresHotKeysInsteadOfTheirOwnByte) {
  area.SetDirectSendCom(1);
  HotKeys[4].HotKeyCode = 0x3B00;
  HotKeys[4].DataLen = 2;
  HotKeys[4].DataBuf[0] = 0x41;
  HotKeys[4].DataBuf[1] = 0x42;
  HotKeys[6].HotKeyCode = 0x3C00;  // F2 without data: an ordinary key
  keys({0x3B00, 0x3200});
  EXPECT_EQ(area.Read(), 0x3200);
  EXPECT_EQ(line.sent(), (Bytes{0x41, 0x42}));
  // after a hot key the new position is not highlighted
  EXPECT_EQ(shown(0, 0, 3),
            "41 42    |hhhhhh...\n"
            " A  B    |cccccc...\n");
  line.clear_sent();
  keys({0x3C00, 0x3200});
  EXPECT_EQ(area.Read(), 0x3200);
  EXPECT_EQ(line.sent(), Bytes{0x3C});
  EXPECT_EQ(shown(0, 0, 4),
            "41 42 3C    |hhhhhhhhhCCC\n"
            " A  B F2    |ccccccrrrCCC\n");
}

// Keypad Enter reaches Read as 0x000D, which names no function key: it is
// shown by its control-character name in light magenta and sends 0x0D, while
// the main Enter keeps its function-key colour.  Keypad slash sends 0x2F.
TEST_F(TestObjTest, ReadShowsKeypadEnterAndSlashApartFromTheMainKeys) {
  area.SetDirectSendCom(1);
  keys({pc::key::kKeypadEnter, pc::key::kEnter, pc::key::kKeypadSlash, pc::key::kSlash, 0x3200});
  EXPECT_EQ(area.Read(), 0x3200);
  EXPECT_EQ(line.sent(), (Bytes{0x0D, 0x0D, 0x2F, 0x2F}));
  EXPECT_EQ(shown(0, 0, 5),
            "0D 0D 2F 2F    |hhhhhhhhhhhhCCC\n"
            "CR CR  /  /    |mmmrrrggggggCCC\n");
}

// A hot key bound to a keypad key fires on that key alone, and one bound to
// the main key never fires on its keypad twin.
TEST_F(TestObjTest, HotKeysTellKeypadKeysFromTheMainKeys) {
  const struct {
    const char *name;
    uint16_t bound;    // the hot key's code, as a key file stores it
    uint16_t pressed;  // the enhanced code of the key pressed
    bool fires;
  } cases[] = {
      {"0x000D on keypad Enter", 0x000D, 0xE00D, true},      {"0x000D on Enter", 0x000D, 0x1C0D, false},
      {"0x1C0D on keypad Enter", 0x1C0D, 0xE00D, false},     {"0x1C0D on Enter", 0x1C0D, 0x1C0D, true},
      {"0x002F on keypad slash", 0x002F, 0xE02F, true},      {"0x002F on slash", 0x002F, 0x352F, false},
      {"0x352F on keypad slash", 0x352F, 0xE02F, false},     {"0x352F on slash", 0x352F, 0x352F, true},
      {"0x000A on keypad Ctrl-Enter", 0x000A, 0xE00A, true}, {"0x000A on Ctrl-Enter", 0x000A, 0x1C0A, false},
  };
  area.SetDirectSendCom(1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    termtest::reset_hot_keys();
    HotKeys[2].HotKeyCode = c.bound;
    HotKeys[2].DataLen = 1;
    HotKeys[2].DataBuf[0] = 0xAA;
    line.clear_sent();
    keys({c.pressed, 0x3200});
    EXPECT_EQ(area.Read(), 0x3200);
    EXPECT_EQ(line.sent(), Bytes{c.fires ? uint8_t{0xAA} : pc::key_char(c.pressed)});
  }
}

// The keys Read acts on itself come before the hot keys: bound to one of
// them, a hot key never fires.
TEST_F(TestObjTest, ReadsOwnKeysWinOverHotKeysBoundToThem) {
  area.SetDirectSendCom(1);
  const uint16_t own[] = {0x2E00, 0x0E7F, 0x7500, 0x2D00, 0x3200};
  for (int i = 0; i < 5; ++i) {
    HotKeys[i].HotKeyCode = own[i];
    HotKeys[i].DataLen = 1;
    HotKeys[i].DataBuf[0] = static_cast<uint8_t>(0x30 + i);
  }
  keys({0x1E41, 0x2E00, 0x3042});
  script.steps = {[&] { keys({0x0E7F}); }};
  EXPECT_EQ(area.Read(), 0x0E7F);
  EXPECT_EQ(cell(0, 0).lower, " B ");  // Alt-C cleared the A
  for (uint16_t key : {0x7500, 0x2D00, 0x3200}) {
    keys({key});
    EXPECT_EQ(area.Read(), key);
  }
  EXPECT_EQ(line.sent(), (Bytes{0x41, 0x42}));
  EXPECT_EQ(area.CurrCol, 1);
}

TEST_F(TestObjTest, ReadScrollsTheAreaWhenItIsFull) {
  Bytes bytes(261);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x20 + i % 90);
  receive(bytes);
  script.steps = {[&] { keys({0x3200}); }};
  EXPECT_EQ(area.Read(), 0x3200);
  expect_hex(0, 0, bytes[26]);
  expect_hex(18, 0, bytes[260]);
  EXPECT_EQ(area.CurrRow, 18);
  EXPECT_EQ(area.CurrCol, 1);
}

// ---- a long hot key shows its bytes while they go out ----------------------

// A line that takes a millisecond of the machine's clock for each byte, as a
// 9600-baud line does, and a display that counts, in every frame it is
// shown, the hot key cells already drawn.
class TimedLine : public pc::TestLine {
 public:
  pc::Machine *machine = nullptr;
  void send(uint8_t byte) override {
    pc::TestLine::send(byte);
    if (machine) machine->advance_clock(1);
  }
};

class HotKeyCells : public pc::Display {
 public:
  std::vector<int> counts;
  void present(const pc::Screen &s) override {
    int n = 0;
    for (int pair = 0; pair < 10; ++pair) {
      for (int i = 0; i < 26; ++i) n += s.at(kRow0 + 2 * pair + 1, kCol0 + 3 * i).attr == 0x0B;
    }
    counts.push_back(n);
  }
  void bell() override {}
};

TEST(TestObjHotKeyFrames, BytesOfALongHotKeyShowWhileTheyAreSent) {
  pc::TestMachine machine;
  TimedLine line;
  line.machine = &machine;
  pc::Uart uart{machine, 0x3F8, 4, &line, false};
  HotKeyCells frames;
  COM.Open(0, 0, 0, 0, 0);
  termtest::reset_hot_keys();
  WinObj win;
  ASSERT_EQ(win.open(2, 0, 23, 79, 2, 0x07, 0x07), 1);
  TESTObj area(&win, 0, 0, 20, 78, 0x00);
  HotKeys[0].HotKeyCode = 0x6700;
  HotKeys[0].DataLen = 200;
  std::memset(HotKeys[0].DataBuf, 'h', 200);
  machine.set_display(&frames);
  EXPECT_EQ(area.HotKeyProcess(0x6700), 1);
  machine.set_display(nullptr);
  EXPECT_EQ(line.sent(), Bytes(200, 'h'));
  // frames came during the 200 ms of sending, each with more of the bytes
  int partial = 0;
  for (size_t i = 0; i < frames.counts.size(); ++i) {
    if (frames.counts[i] > 0 && frames.counts[i] < 200) ++partial;
    if (i > 0) {
      EXPECT_GE(frames.counts[i], frames.counts[i - 1]);
    }
  }
  EXPECT_GE(partial, 3);
  COM.Close();
  win.close();
  termtest::reset_hot_keys();
}

}  // namespace
