#include "pc/key_codes.h"

#include <gtest/gtest.h>

#include "key_cases.h"

namespace {

TEST(KeyCodes, StandardCodeTable) {
  for (const KeyCase &c : kKeyCases) {
    EXPECT_EQ(pc::standard_key_code(c.enhanced), c.standard) << c.name;
  }
}

}  // namespace
