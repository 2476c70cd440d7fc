// The wipe of secrets (pc/secrets.h).
#include <gtest/gtest.h>

#include <cstring>

#include "pc/secrets.h"

namespace {

TEST(WipeSecret, ZeroesExactlyTheBytesNamed) {
  char buf[16];
  std::memset(buf, 'k', sizeof buf);
  pc::wipe_secret(buf + 2, 10);
  for (size_t i = 0; i < sizeof buf; ++i) EXPECT_EQ(buf[i], i >= 2 && i < 12 ? '\0' : 'k') << i;
}

TEST(WipeSecret, NothingToWipeTouchesNothing) {
  char c = 'k';
  pc::wipe_secret(&c, 0);
  EXPECT_EQ(c, 'k');
}

}  // namespace
