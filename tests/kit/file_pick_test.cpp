// The file pick dialog over a temporary directory tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "kit/kit.h"
#include "pc/key_codes.h"
#include "screen_text.h"
#include "tests/support/screen_picture.h"
#include "tests/support/test_machine.h"

using kittest::attr;
using kittest::text;
using testsupport::Legend;
using testsupport::picture;
namespace fs = std::filesystem;

namespace {

using pc::key::kEsc, pc::key::kEnter, pc::key::kTab, pc::key::kShiftTab, pc::key::kDown, pc::key::kBackspace;

// The tests run the file dialog on a small directory tree made afresh for each test, with all keys
// queued before the call, and check the picked path and the current directory. The dialog starts
// in the process's current directory, so the constructor saves that directory and moves into the
// tree, and the destructor moves back. Tests count key presses by the list's order, so a file
// added to the tree can change which entry they reach.
class FilePickTest : public ::testing::Test {
 protected:
  FilePickTest() : before(fs::current_path()) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/kit_file_pick_XXXXXX";
    root = fs::path(mkdtemp(tmpl));
    // The names differ in case to show that sorting ignores it: other.key is listed before
    // TEST.KEY. notes.txt fails the default mask, and .hidden must not appear in the list.
    touch(root / "TEST.KEY");
    touch(root / "other.key");
    touch(root / "notes.txt");
    fs::create_directory(root / "sub");
    touch(root / "sub" / "INNER.KEY");
    fs::create_directory(root / "zeta");
    fs::create_directory(root / ".hidden");
    fs::current_path(root);
  }
  ~FilePickTest() override {
    Win_close_all();
    // Leave the tree before deleting it, or the process would be left in a directory that no
    // longer exists.
    fs::current_path(before);
    fs::remove_all(root);
  }
  static void touch(const fs::path &p) { std::ofstream(p) << "x"; }
  void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) machine.push_key(c);
  }
  // 0x17 colours the inside, 0x3E the fields, buttons and highlighted entry, and 0x1F the border;
  // 2 gives the double line.
  int pick(const char *mask = "*.key") { return Win_File_List(mask, path, sizeof path, 0x17, 0x3E, 2, 0x1F); }

  pc::TestMachine machine;
  fs::path before, root;
  char path[512] = {};
};

TEST_F(FilePickTest, ListsMatchingFilesFirstThenDirectoriesAndHighlightsTheFirst) {
  static pc::Screen seen;
  seen = pc::Screen{};
  Win_setonkey(0x1E00, [] { seen = pc::screen(); });
  keys({0x1E00, kEsc});
  EXPECT_EQ(pick(), 0);
  Win_setonkey(0, nullptr);
  // the list has the focus, its first entry highlighted; row 4 holds the
  // directory's path
  const Legend legend = {{0x07, 'w'}, {0x17, '.'}, {0x1F, 'B'}, {0x3E, 'n'}, {0x08, 's'}};
  EXPECT_EQ(picture(seen, 3, 23, 1, 34, legend),
            "╔═══════════File Pick══════════╗  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBww\n");
  // The temporary name differs on each run, so this row is compared with root and kept out of the
  // fixed pictures.
  EXPECT_EQ(testsupport::text(seen, 4, 24, static_cast<int>(root.string().size())), root.string());
  EXPECT_EQ(picture(seen, 5, 23, 12, 34, legend),
            "║Mask: *.key                   ║  |B......nnnnnnnnnnnnnnnnnnnnnnn.Bss\n"
            "║┌────────────────────────────┐║  |B..............................Bss\n"
            "║│other.key                   │║  |B.nnnnnnnnnnnnnnnnnnnnnnnnnnnn.Bss\n"
            "║│TEST.KEY                    │║  |B..............................Bss\n"
            "║│../                         │║  |B..............................Bss\n"
            "║│sub/                        │║  |B..............................Bss\n"
            "║│zeta/                       │║  |B..............................Bss\n"
            "║│                            │║  |B..............................Bss\n"
            "║└────────────────────────────┘║  |B..............................Bss\n"
            "║       Ok          Cancel     ║  |B....nnnnnnnn......nnnnnnnn....Bss\n"
            "╚══════════════════════════════╝  |BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBss\n"
            "                                  |wwssssssssssssssssssssssssssssssss\n");
  EXPECT_EQ(fs::current_path(), root);
}

TEST_F(FilePickTest, EnterOnAFilePicksItWithItsDirectory) {
  keys({kDown, kEnter});
  EXPECT_EQ(pick(), 1);
  EXPECT_EQ(std::string(path), (root / "TEST.KEY").string());
}

TEST_F(FilePickTest, EnterOnADirectoryEntersItAndTheOldDirectoryComesBack) {
  // Three Downs go from other.key past TEST.KEY and ../ to sub/. The first Enter opens it with
  // INNER.KEY highlighted, and the second picks that.
  keys({kDown, kDown, kDown, kEnter, kEnter});  // sub/, then INNER.KEY
  EXPECT_EQ(pick(), 1);
  EXPECT_EQ(std::string(path), (root / "sub" / "INNER.KEY").string());
  // The dialog returns to its starting directory even when the picked file lies elsewhere.
  EXPECT_EQ(fs::current_path(), root);
}

TEST_F(FilePickTest, ParentDirectoryEntry) {
  fs::current_path(root / "sub");
  keys({kDown, kEnter, kEnter});  // INNER.KEY, ../, then other.key in the root
  EXPECT_EQ(pick(), 1);
  EXPECT_EQ(std::string(path), (root / "other.key").string());
  EXPECT_EQ(fs::current_path(), root / "sub");
}

TEST_F(FilePickTest, MaskMatchesWithoutRegardToCaseAndCanBeEdited) {
  // Down reaches TEST.KEY only if other.key is listed above it. A match that minded case would
  // leave ../ there instead.
  keys({kDown, kEnter});
  EXPECT_EQ(pick("*.KEY"), 1);
  EXPECT_EQ(std::string(path), (root / "TEST.KEY").string());
  // Shift-Tab from the list to the mask field, "*.key" -> "*.txt".
  keys({kShiftTab, kBackspace, kBackspace, kBackspace, 0x1474, 0x2D78, 0x1474, kEnter, kEnter});
  // The three Backspaces removed "key". The first Enter applied the new mask, the second picked
  // notes.txt from the new list.
  EXPECT_EQ(pick(), 1);
  EXPECT_EQ(std::string(path), (root / "notes.txt").string());
}

TEST_F(FilePickTest, OkPicksAndCancelOrEscReturnNothing) {
  keys({kTab, kEnter});
  EXPECT_EQ(pick(), 1);
  EXPECT_EQ(std::string(path), (root / "other.key").string());
  // Emptied so that the last check can show that neither Cancel nor Esc writes a path.
  path[0] = '\0';
  keys({kTab, kTab, kEnter});
  EXPECT_EQ(pick(), 0);
  keys({kEsc});
  EXPECT_EQ(pick(), 0);
  EXPECT_EQ(path[0], '\0');
}

TEST_F(FilePickTest, MousePressOnTheSelectedEntryPicksIt) {
  static pc::Machine *m;
  m = &machine;
  machine.mouse_press(0, 8, 30);                           // TEST.KEY: selects it
  // The second press comes from a hook because the first one only moves the selection to row 8.
  Win_setonkey(0x1E00, [] { m->mouse_press(0, 8, 30); });  // again: picks it
  keys({0x1E00});
  EXPECT_EQ(pick(), 1);
  Win_setonkey(0, nullptr);
  EXPECT_EQ(std::string(path), (root / "TEST.KEY").string());
}

TEST_F(FilePickTest, APathThatDoesNotFitIsNotPicked) {
  const uint64_t bells = machine.bells();
  // Four bytes can't hold the path, so Enter only beeps, and Esc is queued to end the dialog.
  keys({kEnter, kEsc});
  EXPECT_EQ(Win_File_List("*.key", path, 4, 0x17, 0x3E, 2, 0x1F), 0);
  EXPECT_EQ(machine.bells(), bells + 1);
}

TEST_F(FilePickTest, AtMost150Entries) {
  // Starting from 1000 keeps every number at four digits, so name order is number order.
  for (int i = 0; i < 160; ++i) {
    // Appended, not "F" + std::to_string(...): that inserts in front of the
    // number's temporary, and GCC 12 at -O3 cannot prove the copy of the
    // insert disjoint (-Wrestrict) once the whole loop is inlined.
    std::string name = "F";
    name += std::to_string(1000 + i);
    name += ".KEY";
    touch(root / name);
  }
  // The files F1000 to F1149 fill all 150 places, which leaves no room for other.key, TEST.KEY or
  // the directories.
  keys({0x4F00, kEnter});  // End: the last entry
  EXPECT_EQ(pick(), 1);
  EXPECT_EQ(std::string(path), (root / "F1149.KEY").string());  // 162 files, the first 150 in name order
}

}  // namespace
