// The host's one failure shape: what each way of making a Fault or a
// Result says when asked.
#include "host/fault.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

struct FaultCase {
  const char *name;
  host::Fault fault;
  bool failed;
  std::string text;
  int error;
};

TEST(Fault, EachWayOfMakingOneSaysWhatItHolds) {
  const FaultCase cases[] = {
      {"none", host::Fault(), false, "", 0},
      {"in words", host::Fault("port 0 is out of range"), true, "port 0 is out of range", 0},
      {"in words with errno", host::Fault("cannot connect", ECONNREFUSED), true, "cannot connect", ECONNREFUSED},
      {"from errno", host::Fault::from_errno(EACCES), true, std::strerror(EACCES), EACCES},
      {"without words", host::Fault(std::string()), true, "", 0},
  };
  for (const FaultCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<bool>(c.fault), c.failed);
    EXPECT_EQ(c.fault.text(), c.text);
    EXPECT_EQ(c.fault.error(), c.error);
  }
}

TEST(Result, HoldsTheValueOrTheFault) {
  const host::Result<int> value = 7;
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), 7);
  EXPECT_FALSE(value.fault());

  const host::Result<int> failed = host::Fault("missing", ENOENT);
  EXPECT_FALSE(failed.ok());
  EXPECT_TRUE(failed.fault());
  EXPECT_EQ(failed.fault().text(), "missing");
  EXPECT_EQ(failed.fault().error(), ENOENT);

  // A fault that says nothing still makes a failed result, never a value.
  const host::Result<int> empty = host::Fault();
  EXPECT_FALSE(empty.ok());
  EXPECT_TRUE(empty.fault());
}

}  // namespace
