// The platform's command line: a table of command lines per kind of program,
// and what the user sees for help, version and a refusal.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Action = host::CommandLine::Action;

const pc::ProgramInfo kTerminal = {"qlxtest", "Usage: qlxtest [WIRE] [--com2 WIRE]\nMore help.\n", false, "1.20", true};
const pc::ProgramInfo kDemo = {"keydemo", "Usage: keydemo [2]\nMore.\n", false, "1.0", false};
const pc::ProgramInfo kTool = {"pcdemo", "usage: pcdemo\n", false, nullptr, false};

struct Case {
  const pc::ProgramInfo *program;
  std::vector<std::string> args;
  Action action;
  const char *com1;  // nullptr: not given
  const char *com2;
  const char *fault;  // a part of the fault text, for refusals
};

const Case kCases[] = {
    // qlxtest: the wires, the answers, and every refusal.
    {&kTerminal, {}, Action::run, nullptr, nullptr, nullptr},
    {&kTerminal, {"/dev/ttyUSB0"}, Action::run, "/dev/ttyUSB0", nullptr, nullptr},
    {&kTerminal, {"--com2", "loop://"}, Action::run, nullptr, "loop://", nullptr},
    {&kTerminal, {"--com2=socket://h:7", "none"}, Action::run, "none", "socket://h:7", nullptr},
    {&kTerminal, {"loop://", "--com2", "/dev/pts/3"}, Action::run, "loop://", "/dev/pts/3", nullptr},
    {&kTerminal, {"--", "-odd-name"}, Action::run, "-odd-name", nullptr, nullptr},
    {&kTerminal, {"--", "--help"}, Action::run, "--help", nullptr, nullptr},
    {&kTerminal, {"--help"}, Action::help, nullptr, nullptr, nullptr},
    {&kTerminal, {"/dev/ttyS1", "--version"}, Action::version, nullptr, nullptr, nullptr},
    {&kTerminal, {"--help", "--bogus"}, Action::help, nullptr, nullptr, nullptr},
    {&kTerminal, {"--bogus", "--help"}, Action::refuse, nullptr, nullptr, "unknown option '--bogus'"},
    {&kTerminal, {"-x"}, Action::refuse, nullptr, nullptr, "unknown option '-x'"},
    {&kTerminal, {"--com2"}, Action::refuse, nullptr, nullptr, "'--com2' needs a wire"},
    {&kTerminal, {"--com2="}, Action::refuse, nullptr, nullptr, "'--com2' needs a wire"},
    {&kTerminal, {"--com2x", "loop://"}, Action::refuse, nullptr, nullptr, "unknown option '--com2x'"},
    {&kTerminal, {"loop://", "none"}, Action::refuse, nullptr, nullptr, "also 'none'"},
    {&kTerminal, {""}, Action::refuse, nullptr, nullptr, "empty wire"},
    // keydemo: its first argument stays its own, whatever it is.
    {&kDemo, {}, Action::run, nullptr, nullptr, nullptr},
    {&kDemo, {"2"}, Action::run, nullptr, nullptr, nullptr},
    {&kDemo, {"--bogus", "/dev/ttyUSB0"}, Action::run, nullptr, nullptr, nullptr},
    {&kDemo, {"--com2", "loop://"}, Action::run, nullptr, nullptr, nullptr},
    {&kDemo, {"2", "--help"}, Action::help, nullptr, nullptr, nullptr},
    {&kDemo, {"--version"}, Action::version, nullptr, nullptr, nullptr},
    // A tool without a version: --help only.
    {&kTool, {"--version"}, Action::run, nullptr, nullptr, nullptr},
    {&kTool, {"--help"}, Action::help, nullptr, nullptr, nullptr},
};

std::string joined(const std::vector<std::string> &args) {
  std::string s;
  for (const std::string &a : args) s += "[" + a + "]";
  return s;
}

TEST(CommandLineTest, EachCommandLineGivesItsDecision) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.program->name) + " " + joined(c.args));
    const host::CommandLine line = host::parse_command_line(c.args, *c.program);
    EXPECT_EQ(line.action, c.action);
    if (c.action != Action::run) continue;
    EXPECT_EQ(line.com1.has_value(), c.com1 != nullptr);
    if (c.com1 && line.com1) {
      EXPECT_EQ(*line.com1, c.com1);
    }
    EXPECT_EQ(line.com2.has_value(), c.com2 != nullptr);
    if (c.com2 && line.com2) {
      EXPECT_EQ(*line.com2, c.com2);
    }
  }
  for (const Case &c : kCases) {
    if (!c.fault) continue;
    SCOPED_TRACE(joined(c.args));
    EXPECT_NE(host::parse_command_line(c.args, *c.program).fault.find(c.fault), std::string::npos);
  }
}

// What answer_command_line writes, and where.
struct Answer {
  int code;
  std::string out, err;
};

std::string contents(std::FILE *f) {
  std::rewind(f);
  std::string s;
  for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
  return s;
}

Answer answer(const std::vector<std::string> &args, const pc::ProgramInfo &program) {
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  Answer a;
  a.code = host::answer_command_line(host::parse_command_line(args, program), program, out, err);
  a.out = contents(out);
  a.err = contents(err);
  std::fclose(out);
  std::fclose(err);
  return a;
}

TEST(CommandLineTest, HelpAndVersionGoToStandardOutputWithExit0) {
  Answer help = answer({"--help"}, kTerminal);
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, kTerminal.help);
  EXPECT_EQ(help.err, "");

  Answer version = answer({"--version"}, kTerminal);
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "qlxtest 1.20\n");
  EXPECT_EQ(answer({"--version"}, kDemo).out, "keydemo 1.0\n");
}

TEST(CommandLineTest, ARefusalNamesTheFaultAndTheUsageOnStandardErrorWithExit2) {
  Answer a = answer({"--bogus"}, kTerminal);
  EXPECT_EQ(a.code, 2);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.err,
            "qlxtest: unknown option '--bogus'\n"
            "Usage: qlxtest [WIRE] [--com2 WIRE]\n"
            "Try 'qlxtest --help' for more.\n");
}

TEST(CommandLineTest, ARunIsNoAnswer) {
  Answer a = answer({"loop://"}, kTerminal);
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.out + a.err, "");
}

}  // namespace
