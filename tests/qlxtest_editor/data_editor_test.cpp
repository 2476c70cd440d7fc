// The data editor of the Define HotKey dialog: typing, moving, both deletes,
// Alt-C, the 1024-byte limit, scrolling by one pair at either end of the
// display, how typed and redrawn bytes look, and the keys and clicks that end
// it.  Each case runs the editor alone in the dialog's window, with keys
// queued before the call and further keys fed while it waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"
#include "qlxtest/texts.h"
#include "tests/support/byte_cells_picture.h"

namespace {

using namespace editortest;

// The editor's byte display on blue: the hex brown, a character light green,
// a named key light red, a control name light magenta, blank cells light
// cyan; the cursor cell takes the grey background.
const testsupport::Legend kLook = {{0x16, 'h'}, {0x1A, 'g'}, {0x1C, 'r'}, {0x1D, 'm'},
                                   {0x1B, 'b'}, {0x76, 'H'}, {0x7A, 'G'}, {0x73, 'C'}};
// The first n cells of the display.
std::string cells(int n) { return testsupport::byte_cells(kAreaRow, kAreaCol, n, kLook); }

class DataEditorTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    open_editor_window();
  }
  // Runs the editor on `entry` with the steps queued so far, ending it with
  // Ctrl-End once they are done.
  uint16_t run() {
    step([this] { keys({kCtrlEnd}); });
    return entry.EditHotKeyData();
  }
  std::string data() const { return std::string(reinterpret_cast<const char *>(entry.DataBuf), entry.DataLen); }
  static bool cursor_drawn_at(int pair, int index) {
    const CellView v = cell(pair, index);
    return (v.upper_attr & 0xF0) == 0x70 && (v.lower_attr & 0xF0) == 0x70;
  }
};

struct State {
  int data_len, curr_pos, start_pos, pair, cell;
  std::string data;
};

TEST_F(DataEditorTest, TypeMoveDeleteUnderAndBefore) {
  std::vector<State> seen;
  auto record = [&] {
    const auto [pair, index] = cursor();
    seen.push_back({entry.DataLen, entry.CurrPos, entry.StartPos, pair, index, data()});
  };
  keys({kA, kB, kC});
  step([&] {
    record();
    keys({kLeft, kLeft});
  });
  step([&] {
    record();
    EXPECT_TRUE(cursor_drawn_at(0, 1));
    EXPECT_EQ(cell(0, 1).lower, " B ");
    keys({kCtrlDel});
  });
  step([&] {
    record();
    EXPECT_EQ(cell(0, 1).lower, " C ") << "C moved under the cursor";
    EXPECT_EQ(cell(0, 2).upper, "   ");
    keys({kCtrlBackspace});
  });
  step(record);
  EXPECT_EQ(run(), kCtrlEnd);
  ASSERT_EQ(seen.size(), 4u);
  const State want[] = {
      {3, 3, 0, 0, 3, "ABC"},
      {3, 1, 0, 0, 1, "ABC"},
      {2, 1, 0, 0, 1, "AC"},
      {1, 0, 0, 0, 0, "C"},
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].data_len, want[i].data_len) << i;
    EXPECT_EQ(seen[i].curr_pos, want[i].curr_pos) << i;
    EXPECT_EQ(seen[i].start_pos, want[i].start_pos) << i;
    EXPECT_EQ(seen[i].pair, want[i].pair) << i;
    EXPECT_EQ(seen[i].cell, want[i].cell) << i;
    EXPECT_EQ(seen[i].data, want[i].data) << i;
  }
  EXPECT_EQ(cell(0, 0).lower, " C ");
  EXPECT_EQ(text(3, 11, 41), " HotKey4:[Nul     ] Data:[1   Chars] 0   ");
}

TEST_F(DataEditorTest, StartsAtTheFirstByteWithItsHelpLineCursorAndClickArea) {
  fill(entry, 200);
  entry.StartPos = 40;
  entry.CurrPos = 57;
  HotKeyDataArea.CurrRow = 6;
  HotKeyDataArea.CurrCol = 3;
  Win_hidecur();
  step([&] {
    EXPECT_EQ(entry.StartPos, 0);
    EXPECT_EQ(entry.CurrPos, 0);
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    EXPECT_TRUE(cursor_drawn_at(0, 0));
    // byte 0 is a blank
    EXPECT_EQ(cells(3),
              "20 21 22 |HHHhhhhhh\n"
              "    !  \" |GGGgggggg\n");
    EXPECT_EQ(text(24, 0, 53), "<Arrow> Move <Ctrl-Del,Ctrl-Bs> Delete <Ctrl-End> End");
    EXPECT_TRUE(pc::screen().cursor_visible);
    EXPECT_EQ(MouseClickRow, 4);
    EXPECT_EQ(MouseClickCol1, 15);
    EXPECT_EQ(MouseClickCol2, 61);
  });
  run();
  EXPECT_EQ(script.next, script.steps.size());
}

TEST_F(DataEditorTest, TypingOverBytesKeepsTheLengthAndAfterThemGrowsIt) {
  fill(entry, 3, 'A');
  keys({0x2D78, kRight, 0x1579, 0x2C7A});  // x, Right, y, z
  run();
  EXPECT_EQ(data(), "xByz");
  EXPECT_EQ(entry.CurrPos, 4);
}

TEST_F(DataEditorTest, MovesStopAtTheFirstByteAndAfterTheLast) {
  fill(entry, 2, 'A');
  keys({kLeft, kUp});
  step([&] {
    EXPECT_EQ(entry.CurrPos, 0);
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    keys({kRight, kDown, kRight, kDown});
  });
  step([&] {
    EXPECT_EQ(entry.CurrPos, 2) << "the cell after the last byte, no further";
    EXPECT_EQ(cursor(), std::make_pair(0, 2));
    EXPECT_TRUE(cursor_drawn_at(0, 2));
    // the old cursor cell is drawn normal again
    EXPECT_EQ(cells(3),
              "41 42    |hhhhhhCCC\n"
              " A  B    |ggggggCCC\n");
    keys({kCtrlDel});
  });
  run();
  EXPECT_EQ(data(), "AB") << "Ctrl-Del after the last byte deletes nothing";
}

TEST_F(DataEditorTest, Typing160BytesScrollsByOnePairAtTheLastCell) {
  repeat(kLowerA, 159);
  step([&] {
    EXPECT_EQ(entry.StartPos, 0);
    EXPECT_EQ(cursor(), std::make_pair(7, 19));
    keys({kLowerA});
  });
  step([&] {
    EXPECT_EQ(entry.DataLen, 160);
    EXPECT_EQ(entry.CurrPos, 160);
    EXPECT_EQ(entry.StartPos, 20);
    EXPECT_EQ(cursor(), std::make_pair(7, 0));
    EXPECT_EQ(cell(6, 19).lower, " a ") << "the 160th byte, one pair higher";
    EXPECT_EQ(cell(0, 0).lower, " a ");
    EXPECT_EQ(cell(7, 0).upper, "   ") << "the new last pair is blank";
    EXPECT_EQ(cell(7, 1).upper, "   ");
    EXPECT_TRUE(cursor_drawn_at(7, 0));
    EXPECT_EQ(text(3, 11, 41), " HotKey4:[Nul     ] Data:[160 Chars] 160 ");
  });
  run();
}

// Byte i of a 200-byte entry shows as the character ' ' + i % 90.
std::string shown(int i) { return std::string(" ") + static_cast<char>(0x20 + i % 90) + " "; }

TEST_F(DataEditorTest, MovingOverEitherEndOfTheDisplayScrollsOnePair) {
  fill(entry, 200);
  repeat(kRight, 159);
  step([&] {
    EXPECT_EQ(entry.CurrPos, 159);
    EXPECT_EQ(cursor(), std::make_pair(7, 19));
    keys({kRight});
  });
  step([&] {
    EXPECT_EQ(entry.CurrPos, 160);
    EXPECT_EQ(entry.StartPos, 20);
    EXPECT_EQ(cursor(), std::make_pair(7, 0));
    EXPECT_EQ(cell(0, 0).lower, shown(20));
    EXPECT_EQ(cell(7, 0).lower, shown(160)) << "the data are drawn again from byte 20";
    EXPECT_EQ(cell(7, 19).lower, shown(179));
    EXPECT_TRUE(cursor_drawn_at(7, 0));
    keys({kLeft});
  });
  step([&] {
    EXPECT_EQ(entry.CurrPos, 159);
    EXPECT_EQ(entry.StartPos, 20) << "stepping back inside the display does not scroll";
    EXPECT_EQ(cursor(), std::make_pair(6, 19));
  });
  repeat(kLeft, 139);
  step([&] {
    EXPECT_EQ(entry.CurrPos, 20);
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    keys({kLeft});
  });
  step([&] {
    EXPECT_EQ(entry.StartPos, 0);
    EXPECT_EQ(entry.CurrPos, 19);
    EXPECT_EQ(cursor(), std::make_pair(0, 19));
    EXPECT_EQ(cell(0, 0).lower, shown(0));
    EXPECT_EQ(cell(0, 19).lower, shown(19));
    EXPECT_TRUE(cursor_drawn_at(0, 19));
  });
  run();
  EXPECT_EQ(script.next, script.steps.size());
}

TEST_F(DataEditorTest, FullBufferDropsTypedKeysAlsoInsideTheData) {
  fill(entry, kHotKeyDataSize);
  const std::string before = data();
  keys({kRight, kRight, kRight, kRight, kRight, 0x2C5A});
  step([&] {
    EXPECT_EQ(entry.CurrPos, 5);
    EXPECT_EQ(cursor(), std::make_pair(0, 5));
    EXPECT_EQ(text(3, 11, 42), " HotKey4:[Nul     ] Data:[1024 Chars] 5   ");
  });
  run();
  EXPECT_EQ(entry.DataLen, kHotKeyDataSize);
  EXPECT_EQ(data(), before);
}

TEST_F(DataEditorTest, AltCWhenScrolledClearsEverythingAndTheNextKeyIsByteZero) {
  fill(entry, 200);
  repeat(kRight, 170);
  step([&] {
    ASSERT_EQ(entry.StartPos, 20);
    keys({kAltC});
  });
  step([&] {
    EXPECT_EQ(entry.DataLen, 0);
    EXPECT_EQ(entry.CurrPos, 0);
    EXPECT_EQ(entry.StartPos, 0);
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    EXPECT_TRUE(cursor_drawn_at(0, 0));
    for (int pair = 0; pair < 8; ++pair) {
      EXPECT_EQ(text(kAreaRow + 2 * pair, kAreaCol, 60), std::string(60, ' ')) << pair;
    }
    for (int i = 0; i < kHotKeyDataSize; ++i) ASSERT_EQ(entry.DataBuf[i], 0) << i;
    keys({0x1051});  // Q
  });
  run();
  EXPECT_EQ(data(), "Q");
  EXPECT_EQ(entry.CurrPos, 1);
  EXPECT_EQ(cell(0, 0).lower, " Q ");
}

TEST_F(DataEditorTest, EscAndF1AreStoredAsBytesAndRedrawnByByteName) {
  keys({kEsc, kF1, 0x1C0D});
  run();
  EXPECT_EQ(data(), std::string("\x1B\x3B\x0D"));
  // typed: the key's name
  EXPECT_EQ(cells(4),
            "1B 3B 0D    |hhhhhhhhhCCC\n"
            "EscF1 CR    |rrrrrrrrrCCC\n");

  entry.ShowHotKeyData();
  // redrawn: the byte's control name, or the byte as a character
  EXPECT_EQ(cells(4),
            "1B 3B 0D    |hhhhhhhhhbbb\n"
            "Esc ; CR    |mmmgggmmmbbb\n");
}

TEST_F(DataEditorTest, CtrlBackspaceInEachPlace) {
  // first cell, nothing before it
  fill(entry, 3, 'A');
  keys({kCtrlBackspace});
  step([&] {
    EXPECT_EQ(data(), "ABC");
    EXPECT_EQ(entry.CurrPos, 0);
  });
  run();

  // after the last byte: the byte goes and only its cell is blanked
  keys({kRight, kRight, kRight, kCtrlBackspace});
  step([&] {
    EXPECT_EQ(data(), "AB");
    EXPECT_EQ(entry.CurrPos, 2);
    EXPECT_EQ(entry.DataBuf[2], 0);
    EXPECT_EQ(cursor(), std::make_pair(0, 2));
    EXPECT_EQ(cell(0, 2).upper, "   ");
    EXPECT_EQ(cell(0, 2).lower, "   ");
    EXPECT_TRUE(cursor_drawn_at(0, 2));
  });
  run();

  // inside the data: the byte before the cursor goes, the rest moves down
  fill(entry, 4, 'A');
  keys({kRight, kRight, kCtrlBackspace});
  step([&] {
    EXPECT_EQ(data(), "ACD");
    EXPECT_EQ(entry.CurrPos, 1);
    EXPECT_EQ(cursor(), std::make_pair(0, 1));
    EXPECT_EQ(cell(0, 1).lower, " C ");
    EXPECT_EQ(cell(0, 2).lower, " D ");
    EXPECT_EQ(cell(0, 3).upper, "   ");
  });
  run();
}

TEST_F(DataEditorTest, CtrlBackspaceOnTheFirstCellOfAScrolledDisplay) {
  fill(entry, 200);
  repeat(kRight, 160);
  repeat(kLeft, 140);
  step([&] {
    ASSERT_EQ(entry.StartPos, 20);
    ASSERT_EQ(entry.CurrPos, 20);
    ASSERT_EQ(cursor(), std::make_pair(0, 0));
    keys({kCtrlBackspace});
  });
  run();
  EXPECT_EQ(entry.StartPos, 0);
  EXPECT_EQ(entry.CurrPos, 19);
  EXPECT_EQ(entry.DataLen, 199);
  EXPECT_EQ(entry.DataBuf[19], 0x20 + 20) << "byte 19 removed";
  EXPECT_EQ(cursor(), std::make_pair(0, 19));
  EXPECT_EQ(cell(0, 19).lower, shown(20));
  EXPECT_EQ(cell(0, 18).lower, shown(18));
}

TEST_F(DataEditorTest, TypingAtTheLastCellInsideTheDataShowsTheBytesScrolledIn) {
  fill(entry, 200);
  repeat(kRight, 159);
  step([&] { keys({0x2C5A}); });  // Z
  run();
  EXPECT_EQ(entry.DataBuf[159], 'Z');
  EXPECT_EQ(entry.DataLen, 200);
  EXPECT_EQ(entry.StartPos, 20);
  EXPECT_EQ(entry.CurrPos, 160);
  EXPECT_EQ(cursor(), std::make_pair(7, 0));
  EXPECT_EQ(cell(6, 19).lower, " Z ");
  EXPECT_EQ(cell(7, 0).lower, shown(160));
  EXPECT_EQ(cell(7, 19).lower, shown(179));
}

TEST_F(DataEditorTest, AltXCtrlEndAndAClickOnTheButtonRowEndItWithABeep) {
  for (uint16_t end : {kAltX, kCtrlEnd}) {
    const uint64_t bells = machine.bells();
    keys({kA, end});
    EXPECT_EQ(entry.EditHotKeyData(), end);
    EXPECT_EQ(machine.bells(), bells + 1);
    EXPECT_EQ(data(), "A") << "the edits stay";
  }
  // presses beside the button row are thrown away
  step([&] { machine.mouse_press(0, 4, 62); });
  step([&] { machine.mouse_press(0, 5, 30); });
  step([&] { machine.mouse_press(0, 4, 14); });
  step([&] { machine.mouse_press(1, 4, 30); });
  step([&] { machine.mouse_press(0, 4, 61); });
  const uint64_t bells = machine.bells();
  EXPECT_EQ(entry.EditHotKeyData(), KEY_CLICK);
  EXPECT_EQ(script.next, script.steps.size());
  EXPECT_EQ(machine.bells(), bells + 1);
  step([&] { machine.mouse_press(0, 4, 15); });
  EXPECT_EQ(entry.EditHotKeyData(), KEY_CLICK);
}

TEST_F(DataEditorTest, WaitsForTheNextKeyWithoutSpinning) {
  uint64_t before = 0;
  // The first look may come from a wait that returns at once; after an idle
  // pass that finds nothing at all the fake clock has moved by the sleep.
  step([&] { before = pc::clock_ms(); });
  step([] {});
  step([&] { EXPECT_GT(pc::clock_ms(), before) << "the idle pass slept"; });
  run();
}

TEST_F(DataEditorTest, ARecordWithoutABufferTakesNoData) {
  uint8_t *buffer = entry.DataBuf;
  entry.DataBuf = nullptr;
  keys({kA, kCtrlBackspace, kCtrlDel, kRight, kAltC, kLeft});
  run();
  entry.DataBuf = buffer;
  EXPECT_EQ(entry.DataLen, 0);
  EXPECT_EQ(entry.CurrPos, 0);
}

}  // namespace
