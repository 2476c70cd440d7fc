// The line editor and the console writers on the virtual PC's screen memory:
// keys go into the BIOS keyboard buffer first, then the editor reads them.
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "conio/conio.h"
#include "keydemo/lineedit.h"
#include "pc/dos.h"
#include "pc/key_codes.h"
#include "pc/screen.h"
#include "stack_residue.h"
#include "tests/support/conio_picture.h"
#include "tests/support/key_cases.h"
#include "tests/support/test_machine.h"

namespace {

// BIOS codes of the keys used (standard forms).
using pc::key::kEnter, pc::key::kEsc, pc::key::kBackspace, pc::key::kHome, pc::key::kEnd, pc::key::kLeft,
    pc::key::kRight, pc::key::kIns, pc::key::kDel;

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    window(1, 1, 80, 25);
    textattr(0x07);
    clrscr();
  }
  void keys(std::initializer_list<uint16_t> codes) {
    for (const uint16_t c : codes) m.push_key(c);
  }
  void type(const char *text) {
    for (const char *p = text; *p; ++p) m.push_key(static_cast<uint8_t>(*p));
  }
  // Text of `n` cells of screen row `row` from column `col` (1-based).
  std::string cells(int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(pc::screen().at(row - 1, col - 1 + i).ch);
    return s;
  }
  // Cursor as a 1-based screen column.
  int cursor_col() { return pc::screen().cursor_col + 1; }

  pc::TestMachine m;
};

TEST_F(Console, GetKeyGivesCharactersAndNegatedScanCodes) {
  struct Case {
    uint16_t code;
    int16_t want;
  };
  const Case cases[] = {
      {0x3B00, -59},   {0x3C00, -60}, {0x3D00, -61}, {0x4300, -67}, {0x4400, -68}, {kEnter, 13},
      {kBackspace, 8}, {kEsc, 27},    {0x53E0, -83}, {0x47E0, -71}, {0x1E61, 'a'}, {0x0231, '1'},
  };
  for (const Case &c : cases) {
    m.push_key(c.code);
    EXPECT_EQ(Get_Key(), c.want) << std::hex << c.code;
  }
}

// Get_Key reads through DOS console input, which folds as the standard BIOS
// read does: keypad Enter is Enter (13), a grey key its keypad twin's scan.
TEST_F(Console, GetKeyFoldsEveryKeyAsTheStandardBiosRead) {
  for (const KeyCase &c : kKeyCases) {
    const uint8_t ch = pc::key_char(c.standard);
    const int16_t want = ch != 0 ? ch : static_cast<int16_t>(-pc::key_scan(c.standard));
    m.push_key(c.enhanced);
    EXPECT_EQ(Get_Key(), want) << c.name;
  }
  EXPECT_EQ(KEY_ENTER, 13);
  EXPECT_EQ(KEY_F10, -0x44);
  EXPECT_EQ(KEY_DEL, -0x53);
}

TEST_F(Console, PutStringPadsOrCutsToLen) {
  struct Case {
    const char *str;
    int16_t len;
    const char *want;  // 12 cells from column 3
  };
  // clang-format off
  const Case cases[] = {
      {"abc", 6, "abc   ......"},
      {"", 4, "    ........"},
      {"abcdefgh", 5, "abcde......."},
      {"abc", 0, "............"},
      {nullptr, 6, "............"},
  };
  // clang-format on
  for (const Case &c : cases) {
    PutDupChar(1, 2, 20, '.');
    PutString(3, 2, c.len, c.str);
    EXPECT_EQ(cells(2, 3, 12), c.want) << (c.str ? c.str : "(null)") << " / " << c.len;
  }
}

TEST_F(Console, PutDupCharRepeatsInTheCurrentAttribute) {
  textattr(0x1E);
  PutDupChar(5, 3, 4, '*');
  EXPECT_EQ(testsupport::conio_picture(4, 3, 9, 3, {{0x07, '.'}, {0x1E, 'y'}}), " **** |.yyyy.\n");
  PutDupChar(5, 4, 0, '*');
  PutDupChar(5, 4, -3, '*');
  EXPECT_EQ(cells(4, 1, 10), std::string(10, ' '));
}

TEST_F(Console, ShowMessageWritesRow24AndLeavesTheConsoleAsItWas) {
  window(1, 5, 80, 23);
  textattr(0x07);
  gotoxy(4, 3);
  TextInfo before{};
  gettextinfo(&before);
  ShowMessage("Welcome");
  EXPECT_EQ(testsupport::conio_picture(1, 24, 80, 24, {{0x1E, 'y'}}),
            "Welcome" + std::string(73, ' ') + "|" + std::string(80, 'y') + "\n");
  TextInfo after{};
  gettextinfo(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(pc::screen().cursor_row, 4 + 3 - 1);
  EXPECT_EQ(pc::screen().cursor_col, 3);
}

// The field is at column 3 of row 2, 8 wide.
constexpr int16_t kX = 3, kY = 2, kLen = 8;

struct EditCase {
  const char *name;
  std::initializer_list<uint16_t> keys;  // ASCII characters are typed as they are
  int16_t result;
  const char *text;   // what str holds
  const char *field;  // the field's 8 cells
  int cursor;         // field column of the cursor (0 = first)
};

TEST_F(Console, StringEditorCases) {
  // clang-format off
  const EditCase cases[] = {
      {"nine typed keep eight", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', kEnter}, 1, "abcdefgh", "abcdefgh", 8},
      {"Esc drops what was typed", {'a', 'b', 'c', kEsc}, 0, "", "abc     ", 3},
      {"Enter at once", {kEnter}, 1, "", "        ", 0},
      {"Home then insert", {'a', 'b', 'c', kHome, 'X', kEnter}, 1, "Xabc", "Xabc    ", 1},
      {"Home then overwrite", {'a', 'b', 'c', kIns, kHome, 'X', kEnter}, 1, "Xbc", "Xbc     ", 1},
      {"Backspace at the end", {'a', 'b', 'c', kBackspace, kEnter}, 1, "ab", "ab      ", 2},
      {"Backspace in the middle", {'a', 'b', 'c', kLeft, kBackspace, kEnter}, 1, "ac", "ac      ", 1},
      {"Backspace at the start", {'a', 'b', 'c', kHome, kBackspace, kEnter}, 1, "abc", "abc     ", 0},
      {"Del at the start", {'a', 'b', 'c', kHome, kDel, kEnter}, 1, "bc", "bc      ", 0},
      {"Del at the end", {'a', 'b', 'c', kDel, kEnter}, 1, "abc", "abc     ", 3},
      {"overwrite scrolls at the last column",
       {kIns, '1', '2', '3', '4', '5', '6', '7', '8', kEnter}, 1, "12345678", "2345678 ", 7},
      {"Home after scrolling shows all again",
       {kIns, '1', '2', '3', '4', '5', '6', '7', '8', kHome, kEnter}, 1, "12345678", "12345678", 0},
      {"End on a full field scrolls by one", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', kHome, kEnd, kEnter},
       1, "abcdefgh", "bcdefgh ", 7},
      {"Right past the last column scrolls",
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', kLeft, kRight, kEnter},
       1, "abcdefgh", "bcdefgh ", 7},
      {"Left at the start and Right at the end do nothing", {kLeft, 'a', kRight, kLeft, kLeft, 'b', kEnter},
       1, "ba", "ba      ", 1},
      {"control characters are ignored", {'a', 0x0009, 0x001F, 'b', kEnter}, 1, "ab", "ab      ", 2},
  };
  // clang-format on
  for (const EditCase &c : cases) {
    SetUp();
    // The BIOS buffer holds 16 keys; a longer case would lose its Enter.
    ASSERT_LE(c.keys.size(), 16u) << c.name;
    for (const uint16_t k : c.keys) m.push_key(k);
    char str[kLen + 1];
    std::memset(str, '#', sizeof str);
    const int16_t r = StringEditor(kX, kY, kLen, str);
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_STREQ(str, c.text) << c.name;
    // the field's cells keep the field's colour
    EXPECT_EQ(testsupport::conio_picture(kX, kY, kX + kLen - 1, kY, {{0x1C, 'r'}}),
              std::string(c.field) + "|" + std::string(kLen, 'r') + "\n")
        << c.name;
    EXPECT_EQ(cursor_col() - kX, c.cursor) << c.name;
    EXPECT_EQ(pc::screen().cursor_row, kY - 1) << c.name;
    TextInfo info{};
    gettextinfo(&info);
    EXPECT_EQ(info.attribute, 0x07) << c.name << ": the attribute is given back";
  }
  EXPECT_EQ(m.bells(), 0u) << "a case overflowed the keyboard buffer";
}

// A 4-column field, so that scrolling both ways takes few keys.
constexpr int16_t kNarrow = 4;

TEST_F(Console, StringEditorScrollingAndModesInANarrowField) {
  // clang-format off
  const EditCase cases[] = {
      {"insert into a full text is ignored", {'a', 'b', 'c', 'd', kHome, 'X', kEnter}, 1, "abcd", "abcd", 0},
      {"Right in the middle, then insert", {'a', 'b', 'c', kHome, kRight, 'X', kEnter}, 1, "aXbc", "aXbc", 2},
      {"End on a text that fits does not scroll", {'a', 'b', 'c', kHome, kEnd, kEnter}, 1, "abc", "abc ", 3},
      {"Ins twice is insert mode again", {'a', 'b', kHome, kIns, kIns, 'X', kEnter}, 1, "Xab", "Xab ", 1},
      {"overwrite: a character past the limit is ignored", {kIns, '1', '2', '3', '4', '5', kEnter},
       1, "1234", "234 ", 3},
      {"Left inside a scrolled field moves the cursor only", {kIns, '1', '2', '3', '4', kLeft, kLeft, kLeft, kEnter},
       1, "1234", "234 ", 0},
      {"Left at the first shown character scrolls back",
       {kIns, '1', '2', '3', '4', kLeft, kLeft, kLeft, kLeft, kEnter}, 1, "1234", "1234", 0},
      {"Backspace at the first shown character scrolls back",
       {kIns, '1', '2', '3', '4', kLeft, kLeft, kLeft, kBackspace, kEnter}, 1, "234", "234 ", 0},
      {"Del in a scrolled field", {kIns, '1', '2', '3', '4', kLeft, kLeft, kDel, kEnter}, 1, "124", "24  ", 1},
      {"overwrite inside a scrolled field writes in place", {kIns, '1', '2', '3', '4', kLeft, 'Z', kEnter},
       1, "123Z", "23Z ", 3},
      {"overwrite on the last column inside the text scrolls",
       {'a', 'b', 'c', 'd', kHome, kIns, kRight, kRight, kRight, 'Z', kEnter}, 1, "abcZ", "bcZ ", 3},
      {"insert after scrolling redraws from the first shown character",
       {kIns, '1', '2', '3', '4', kIns, kBackspace, 'x', kEnter}, 1, "123x", "23x ", 3},
      {"other extended keys, DEL and bytes above 0x7E are ignored",
       {'a', 0x3B00, 0x4800, 0x0E7F, 0x00E9, 'b', kEnter}, 1, "ab", "ab  ", 2},
  };
  // clang-format on
  for (const EditCase &c : cases) {
    SetUp();
    ASSERT_LE(c.keys.size(), 16u) << c.name;
    // Something under the field, which the field's blanks cover.
    PutDupChar(1, kY, 12, '.');
    for (const uint16_t k : c.keys) m.push_key(k);
    char str[kNarrow + 1];
    std::memset(str, '#', sizeof str);
    const int16_t r = StringEditor(kX, kY, kNarrow, str);
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_STREQ(str, c.text) << c.name;
    EXPECT_EQ(cells(kY, kX, kNarrow), c.field) << c.name;
    EXPECT_EQ(cells(kY, 1, 2) + cells(kY, kX + kNarrow, 2), "....") << c.name << ": only the field is written";
    EXPECT_EQ(cursor_col() - kX, c.cursor) << c.name;
  }
  EXPECT_EQ(m.bells(), 0u) << "a case overflowed the keyboard buffer";
}

// A break while the editor waits for a key unwinds it: its working copy is
// wiped on the way, so nothing typed is left on the stack it ran on, and
// the caller's buffer is never written.
const char kTyped[] = "Kq7xPz3w";

TEST_F(Console, BreakInTheEditorsKeyWaitWipesWhatWasTyped) {
  stack_residue::Span span;
  bool seen_while_waiting = false;
  int idles = 0;
  m.on_idle = [&] {
    if (idles++ > 0) return false;
    span = stack_residue::span_here();
    seen_while_waiting = stack_residue::holds(span, reinterpret_cast<const unsigned char *>(kTyped), 8);
    m.request_break(SIGTERM);
    return true;
  };
  type(kTyped);
  char str[9];
  std::memset(str, '#', sizeof str);
  const int raised = stack_residue::break_in([&] { StringEditor(1, 10, 8, str); });
  // Looked at first: what the test itself does next may run there.
  const bool left = stack_residue::holds(span, reinterpret_cast<const unsigned char *>(kTyped), 8);
  m.on_idle = nullptr;
  EXPECT_EQ(raised, SIGTERM);
  EXPECT_EQ(idles, 1);
  EXPECT_EQ(std::string(str, sizeof str), std::string(sizeof str, '#'));
  if (!seen_while_waiting) GTEST_SKIP() << "the editor's locals are not on the thread's stack here";
  EXPECT_FALSE(left) << "what was typed outlived the editor";
}

}  // namespace
