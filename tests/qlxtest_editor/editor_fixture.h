// Shared by the hot key editor tests: a headless machine that runs scripted
// steps whenever the program waits with nothing to do, the
// desktop's help line and the editor's window as the dialog opens them, a
// scratch working directory, and screen read-back helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kit/kit.h"
#include "pc/dos.h"
#include "pc/key_codes.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/shell.h"
#include "qlxtest/subio.h"
#include "qlxtest/testobj.h"
#include "tests/support/qlxtest_globals.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_machine.h"

namespace editortest {

// Keys as the BIOS gives them.
using pc::key::kEsc, pc::key::kEnter, pc::key::kTab, pc::key::kSpace, pc::key::kPgUp, pc::key::kPgDn, pc::key::kLeft,
    pc::key::kRight, pc::key::kUp, pc::key::kDown, pc::key::kCtrlBackspace, pc::key::kCtrlDel, pc::key::kCtrlEnd,
    pc::key::kF1, pc::key::kF5, pc::key::kF12;
constexpr uint16_t kAltC = pc::key::alt('C');
constexpr uint16_t kAltX = pc::key::alt('X');
constexpr uint16_t kA = pc::key::letter('A');
constexpr uint16_t kB = pc::key::letter('B');
constexpr uint16_t kC = pc::key::letter('C');
constexpr uint16_t kLowerA = pc::key::letter('a');

// Screen position of the editor window's inner origin and of its byte display.
constexpr int kInnerRow = 3, kInnerCol = 9;
constexpr int kAreaRow = 6, kAreaCol = 9;

using testsupport::attrs;
using testsupport::CellView;
using testsupport::text;

// A cell of the editor's byte display by pair and cell.
inline CellView cell(const pc::Screen &s, int pair, int index) {
  return testsupport::cell_view(s, kAreaRow + 2 * pair, kAreaCol + 3 * index);
}
inline CellView cell(int pair, int index) { return cell(pc::screen(), pair, index); }

// The test's script, run by the machine's idle hook: the next step each
// time the program waits with no key queued.  With no step left the hook
// says so, and a program that still waits for a key fails the test.
class StepScript {
 public:
  std::vector<std::function<void()>> steps;
  size_t next = 0;

  bool operator()() {
    if (next >= steps.size()) return false;
    if (!pc::bios_key_peek(0x11, nullptr)) steps[next++]();
    return true;
  }
};

// A fresh directory made current for the object's lifetime, removed after.
// (The current directory comes back before the directory is removed.)
class ScratchDir {
 public:
  ScratchDir() {
    if (dir_.path().empty() || !in_.entered()) ADD_FAILURE() << "no scratch directory";
  }
  std::string file(const std::string &name) const { return dir_.file(name); }

 private:
  testsupport::ScratchDir dir_{"qlxeditor"};
  testsupport::InDir in_{dir_.path()};
};

using testsupport::read_file;
using testsupport::write_file;

class EditorFixture : public ::testing::Test {
 protected:
  pc::TestMachine machine;
  StepScript script;
  ScratchDir dir;
  HOTKey &entry = HotKeys[4];

  void SetUp() override {
    testsupport::reset_qlxtest_globals();
    ASSERT_EQ(DeskTop.open(0, 0, 24, 79, 0, 0x17, 0x17), 1);
    DeskTop.set_attr(0x71);
    machine.on_idle = [this] { return script(); };
  }
  void TearDown() override {
    machine.on_idle = nullptr;
    Win_setonkey(0, nullptr);
    Win_close_all();
    testsupport::reset_qlxtest_globals();
  }

  // The editor window as the dialog opens it, for running one editor alone.
  void open_editor_window() {
    HotKeyWin.set_shadow(true);
    HotKeyWin.open(2, 8, 22, 69, 2, 0x13, 0x1F);
    HotKeyWin.clear();
  }
  void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t code : codes) machine.push_key(code);
  }
  // `count` presses of one key, spread over steps so that the 16-key BIOS
  // buffer never overflows.
  void repeat(uint16_t code, int count) {
    for (int done = 0; done < count; done += 16) {
      const int n = std::min(16, count - done);
      script.steps.push_back([this, code, n] {
        for (int i = 0; i < n; ++i) machine.push_key(code);
      });
    }
  }
  void step(std::function<void()> f) { script.steps.push_back(std::move(f)); }
  void fill(HOTKey &key, int length, uint8_t first = 0x20) {
    for (int i = 0; i < length; ++i) key.DataBuf[i] = static_cast<uint8_t>(first + i % 90);
    key.DataLen = static_cast<int16_t>(length);
  }
  // The display's cursor cell, as a (pair, cell) pair.
  static std::pair<int, int> cursor() { return {HotKeyDataArea.CurrRow / 2, HotKeyDataArea.CurrCol}; }
};

}  // namespace editortest
