// The wipe of secrets (pc/secrets.h).
#include <gtest/gtest.h>

#include <cstring>

#include "pc/dos.h"
#include "pc/secrets.h"
#include "tests/support/test_machine.h"

namespace {

TEST(WipeSecret, ZeroesExactlyTheBytesNamed) {
  char buf[16];
  std::memset(buf, 'k', sizeof buf);
  // Ten bytes from offset 2 are indexes 2 to 11; the untouched 'k' on both sides shows an overrun
  // in either direction.
  pc::wipe_secret(buf + 2, 10);
  for (size_t i = 0; i < sizeof buf; ++i) EXPECT_EQ(buf[i], i >= 2 && i < 12 ? '\0' : 'k') << i;
}

TEST(WipeSecret, NothingToWipeTouchesNothing) {
  char c = 'k';
  pc::wipe_secret(&c, 0);
  EXPECT_EQ(c, 'k');
}

// The storage is the test's, so it can be looked at after the wiper went.
TEST(Wiper, WipesItsBufferAsItsScopeEnds) {
  char buf[8];
  std::memset(buf, 'k', sizeof buf);
  {
    // Covers indexes 1 to 6, again with a guard byte at each end.
    const pc::Wiper wiper(buf + 1, 6);
    EXPECT_EQ(buf[3], 'k') << "nothing before the scope ends";
  }
  for (size_t i = 0; i < sizeof buf; ++i) EXPECT_EQ(buf[i], i >= 1 && i < 7 ? '\0' : 'k') << i;
}

TEST(Wiper, WipesItsBufferAsABreakUnwindsTheFlow) {
  pc::TestMachine machine;
  char buf[8];
  std::memset(buf, 'k', sizeof buf);
  int raised = 0;
  try {
    const pc::Wiper wiper(buf, sizeof buf);
    machine.request_break(2);
    // The loop has no exit of its own: the break has to surface as an exception out of the wait.
    // Unwinding then destroys the wiper before the handler runs, so the buffer is already zero
    // when it is checked.
    for (;;) WaitForEvent(100);
  } catch (const pc::Break &b) {
    raised = b.signo;
  }
  EXPECT_EQ(raised, 2);
  for (const char c : buf) EXPECT_EQ(c, '\0');
}

}  // namespace
