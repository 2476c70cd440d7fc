// Shared by the byte display, polling and test screen tests: a headless
// machine with a UART on COM1 behind a test line, the port opened by COM,
// screen read-back helpers, and a script of steps that the machine runs
// whenever the program has nothing left to do (no key waiting, no byte
// queued), which is where it would sleep.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "pc/dos.h"
#include "pc/uart.h"
#include "qlxtest/comport.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/subio.h"
#include "qlxtest/testobj.h"
#include "tests/support/qlxtest_globals.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_line.h"
#include "tests/support/test_machine.h"

namespace termtest {

using Bytes = std::vector<uint8_t>;

using testsupport::attrs;
using testsupport::CellView;
using testsupport::text;

// A cell of a byte display whose area starts at screen (row0, col0).
inline CellView cell_at(const pc::Screen &s, int row0, int col0, int pair_row, int cell) {
  return testsupport::cell_view(s, row0 + pair_row, col0 + 3 * cell);
}

// The test's script, run by the machine's idle hook: the next step each
// time the program is idle with no key waiting and no byte queued; shoot()
// keeps the screen as the step finds it.  With no step left the hook says
// so, and a program that still waits for input fails the test.
class Script {
 public:
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  std::vector<pc::Screen> shots;

  bool operator()() {
    if (next >= steps.size()) return false;
    if (!pc::bios_key_peek(0x11, nullptr) && COM.IQueue() == 0) steps[next++]();
    return true;
  }
  void shoot() { shots.push_back(pc::screen()); }
};

using testsupport::reset_hot_keys;

class PortFixture : public ::testing::Test {
 protected:
  pc::TestMachine machine;
  pc::TestLine line;
  pc::Uart uart{machine, 0x3F8, 4, &line, false};
  Script script;

  void SetUp() override {
    COM.Open(0, 0, 0, 0, 0);
    testsupport::reset_qlxtest_globals();
    machine.on_idle = [this] { return script(); };
  }
  void TearDown() override {
    machine.on_idle = nullptr;
    COM.Close();
    Win_close_all();
    testsupport::reset_qlxtest_globals();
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
