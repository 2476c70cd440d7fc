// The command line.
#include "qlxrun/options.h"

#include <gtest/gtest.h>

namespace {

using qlxrun::parse_options;

// Feeds argument lists to parse_options and checks its two outcomes: filled options, or none and a
// fault text that says why. A value may be the next argument or follow an equals sign, and after a
// bare "--" even a name that begins with dashes is the script.
TEST(OptionsTest, Accepted) {
  const qlxrun::ParsedOptions p = parse_options(
      {"--wire", "loop://", "--ini=a.ini", "--keys", "K.KEY", "--log", "w.log", "--junit=r.xml", "t.qlx"});
  ASSERT_TRUE(p.options) << p.fault;
  EXPECT_EQ(*p.options->wire, "loop://");
  EXPECT_EQ(*p.options->ini, "a.ini");
  EXPECT_EQ(*p.options->keys, "K.KEY");
  EXPECT_EQ(*p.options->log, "w.log");
  EXPECT_EQ(*p.options->junit, "r.xml");
  EXPECT_EQ(p.options->script, "t.qlx");
  EXPECT_EQ(parse_options({"--", "--odd-name.qlx"}).options->script, "--odd-name.qlx");
  EXPECT_TRUE(parse_options({"--help"}).options->help);
  EXPECT_TRUE(parse_options({"-h"}).options->help);
  EXPECT_TRUE(parse_options({"--version"}).options->version);
  EXPECT_FALSE(parse_options({"t.qlx"}).options->wire);
}

TEST(OptionsTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char *fault;
  };
  const Case cases[] = {
      {{}, "no script given"},
      {{"a.qlx", "b.qlx"}, "one script at a time"},
      {{"--wire"}, "--wire needs a value"},
      {{"--wire=", "t.qlx"}, "--wire needs a value"},
      {{"--junit", "a", "--junit", "b", "t"}, "--junit given twice"},
      {{"--verbose", "t.qlx"}, "unknown option '--verbose'"},
      {{"-x", "t.qlx"}, "unknown option '-x'"},
  };
  for (const Case &c : cases) {
    const qlxrun::ParsedOptions p = parse_options(c.args);
    EXPECT_FALSE(p.options);
    // rfind from position 0 can match only at the very start, so the listed text is a required
    // prefix and the fault may go on after it.
    EXPECT_EQ(p.fault.rfind(c.fault, 0), 0u) << p.fault;
  }
}

}  // namespace
