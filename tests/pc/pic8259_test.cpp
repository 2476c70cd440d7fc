// The 8259's state on its own: which line goes next, end-of-interrupt,
// the register reads.
#include "pc/pic8259.h"

#include <gtest/gtest.h>

namespace {

using pc::Pic8259;

// Unmasks all eight lines, because the boot mask would hold back requests the tests depend on.
Pic8259 open_controller() {
  Pic8259 pic;
  pic.write(Pic8259::kMaskPort, 0x00);
  return pic;
}

TEST(Pic8259, BootsWithTheSerialAndPrinterLinesMasked) {
  Pic8259 pic;
  EXPECT_EQ(pic.read(Pic8259::kMaskPort), 0xB8);
  pic.request(4);
  EXPECT_EQ(pic.next(), -1);
  pic.request(1);
  EXPECT_EQ(pic.next(), 1);
}

TEST(Pic8259, NextFollowsPriorityMaskAndInService) {
  struct Case {
    uint8_t mask;
    uint8_t requests;
    int in_service;  // -1: none
    int next;
  };
  // clang-format off
  const Case cases[] = {
      {0x00, 0x00, -1, -1},
      {0x00, 0x18, -1, 3},  // IRQ 3 before IRQ 4
      {0x08, 0x18, -1, 4},  // IRQ 3 masked
      {0xFF, 0xFF, -1, -1},
      {0x00, 0x10, 4, -1},  // same line in service
      {0x00, 0x20, 4, -1},  // lower line waits for the higher one
      {0x00, 0x08, 4, 3},   // higher line goes ahead
      {0x00, 0x01, 7, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    Pic8259 pic = open_controller();
    // A line gets into service by being requested and acknowledged, and this is done while
    // everything is still unmasked. The row's mask and requests follow, so next() sees all three
    // together.
    if (c.in_service >= 0) {
      pic.request(c.in_service);
      pic.acknowledge(c.in_service);
    }
    pic.write(Pic8259::kMaskPort, c.mask);
    // Bit n of requests stands for line n: 0x18 raises 3 and 4, and with mask 0x08 only 4 is left
    // to go next.
    for (int irq = 0; irq < 8; ++irq) {
      if (c.requests & (1 << irq)) pic.request(irq);
    }
    EXPECT_EQ(pic.next(), c.next) << "mask " << int(c.mask) << " requests " << int(c.requests) << " in service "
                                  << c.in_service;
  }
}

TEST(Pic8259, NonSpecificEoiClearsTheHighestPriorityLineInService) {
  Pic8259 pic = open_controller();
  pic.request(5);
  pic.acknowledge(5);
  pic.request(2);
  pic.acknowledge(2);
  EXPECT_EQ(pic.in_service(), 0x24);
  pic.write(Pic8259::kCommandPort, 0x20);
  EXPECT_EQ(pic.in_service(), 0x20);
  pic.write(Pic8259::kCommandPort, 0x20);
  EXPECT_EQ(pic.in_service(), 0x00);
  pic.write(Pic8259::kCommandPort, 0x20);  // nothing in service: harmless
  EXPECT_EQ(pic.in_service(), 0x00);
}

TEST(Pic8259, SpecificEoiClearsItsOwnLevel) {
  Pic8259 pic = open_controller();
  pic.request(1);
  pic.acknowledge(1);
  pic.request(3);
  pic.acknowledge(3);
  pic.write(Pic8259::kCommandPort, 0x63);
  EXPECT_EQ(pic.in_service(), 0x02);
}

TEST(Pic8259, CommandPortReadsRequestsOrInServiceAsSelected) {
  Pic8259 pic = open_controller();
  pic.request(4);
  pic.acknowledge(4);
  pic.request(6);
  EXPECT_EQ(pic.read(Pic8259::kCommandPort), 0x40);  // IRR after boot
  pic.write(Pic8259::kCommandPort, 0x0B);
  EXPECT_EQ(pic.read(Pic8259::kCommandPort), 0x10);
  pic.write(Pic8259::kCommandPort, 0x0A);
  EXPECT_EQ(pic.read(Pic8259::kCommandPort), 0x40);
}

TEST(Pic8259, CancelDropsALatchedRequest) {
  Pic8259 pic = open_controller();
  // The line is unmasked and nothing is in service, so only the cancel can make next() answer -1.
  pic.request(3);
  pic.cancel(3);
  EXPECT_EQ(pic.next(), -1);
  EXPECT_EQ(pic.requests(), 0);
}

}  // namespace
