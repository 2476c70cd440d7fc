// WaitForEvent on a real-time machine holds a frame that follows the one
// before it closely until the end of a short gap (a flood of received bytes
// is shown a few bytes a frame); the frame must still go out.
#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {

struct CornerDisplay : pc::Display {
  void present(const pc::Screen &screen) override { corner = screen.at(0, 0).ch; }
  void bell() override {}
  uint8_t corner = 0;
};

TEST(FrameGap, AFrameRightAfterAnotherStillGoesOutBeforeTheProgramSleeps) {
  pc::Machine machine(pc::MachineOptions{true, false});
  CornerDisplay display;
  machine.set_display(&display);
  for (uint8_t ch : {'A', 'B', 'C'}) {
    pc::screen().at(0, 0).ch = ch;
    // A wait may end early for a timer tick (an event) inside the gap; the
    // program then comes back, as its polling loop does.
    for (int i = 0; i < 200 && display.corner != ch; ++i) WaitForEvent(20);
    EXPECT_EQ(display.corner, ch);
  }
  machine.set_display(nullptr);
}

}  // namespace
