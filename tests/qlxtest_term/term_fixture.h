// Shared by the byte display, polling and test screen tests: a headless
// machine with a UART on COM1 behind a test line, the port opened by COM,
// screen read-back helpers, and a display that runs scripted steps whenever
// the program has nothing left to do (no key waiting, no byte queued), which
// is where it would sleep.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/test_line.h"
#include "pc/uart.h"
#include "qlxtest/comport.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/subio.h"
#include "qlxtest/testobj.h"
#include "tests/support/screen_text.h"

namespace termtest {

using Bytes = std::vector<uint8_t>;

using testsupport::attrs;
using testsupport::CellView;
using testsupport::text;

// A cell of a byte display whose area starts at screen (row0, col0).
inline CellView cell_at(const pc::Screen &s, int row0, int col0, int pair_row, int cell) {
  return testsupport::cell_view(s, row0 + pair_row, col0 + 3 * cell);
}

// Runs the next step each time it is shown a frame while the program is
// idle, and `busy` (if set) on frames shown while it still has work.
class ScriptDisplay : public pc::Display {
 public:
  std::vector<std::function<void()>> steps;
  std::function<void()> busy;
  size_t next = 0;
  std::vector<pc::Screen> shots;

  void present(const pc::Screen &screen) override {
    if (running_ || next >= steps.size()) return;
    running_ = true;
    if (!pc::bios_key_peek(0x11, nullptr) && COM.IQueue() == 0) {
      last_ = screen;
      steps[next++]();
    } else if (busy) {
      busy();
    }
    running_ = false;
  }
  void bell() override {}
  void shoot() { shots.push_back(last_); }

 private:
  bool running_ = false;
  pc::Screen last_;
};

inline void reset_hot_keys() {
  for (HOTKey &key : HotKeys) {
    key.HotKeyCode = 0;
    key.DataLen = 0;
    std::memset(key.DataBuf, 0, kHotKeyDataSize);
  }
}

class PortFixture : public ::testing::Test {
 protected:
  pc::TestMachine machine;
  pc::TestLine line;
  pc::Uart uart{machine, 0x3F8, 4, &line, false};
  ScriptDisplay display;

  void SetUp() override {
    COM.Open(0, 0, 0, 0, 0);
    reset_hot_keys();
    SetMouseClickArea(-1, 0, -1);
    machine.set_display(&display);
  }
  void TearDown() override {
    machine.set_display(nullptr);
    COM.Close();
    Win_close_all();
    reset_hot_keys();
  }
  // Bytes arriving from the device, taken into the receive queue.
  void receive(const Bytes &bytes) {
    line.inject(bytes);
    machine.settle();
  }
  void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t code : codes) machine.push_key(code);
  }
};

}  // namespace termtest
