// The platform's command line: a table of command lines per kind of program,
// the wires of the environment, and what the user sees for help, version and
// a refusal.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Action = host::CommandLine::Action;

using Arguments = pc::ProgramInfo::Arguments;
// The first line of the help text doubles as the usage line of a refusal. The second line is there
// so that the tests can tell the whole help from that one line.
const pc::ProgramInfo kTerminal = {"qlxtest", "Usage: qlxtest [WIRE] [--com2 WIRE]\nMore help.\n", false, "1.20",
                                   Arguments::kWires};
// With kPortAndWire the first word may choose the port, and neither "--com2" nor "--" is an
// option.
const pc::ProgramInfo kDemo = {"keydemo", "Usage: keydemo [1|2] [WIRE]\nMore.\n", false, "1.0",
                               Arguments::kPortAndWire};
// With kOwn and no version, "--version" is not answered here: it stays one of the program's own
// words and the decision is to run.
const pc::ProgramInfo kTool = {"pcdemo", "usage: pcdemo\n", false, nullptr, Arguments::kOwn};

// One command line and the decision expected for it. The wires are compared for runs only, so rows
// for help, version and refusals leave them null.
struct Case {
  const pc::ProgramInfo *program;
  std::vector<std::string> args;
  Action action;
  const char *com1;  // nullptr: not given
  const char *com2;
  const char *fault;  // a part of the fault text, for refusals
};

// Words are taken from left to right, and the first one that settles the matter wins: "--help
// --bogus" shows the help, while "--bogus --help" is refused. For qlxtest "--" ends the options,
// so a "--help" after it is a wire name. For keydemo the port changes which wire a later word
// fills: "2 /dev/ttyUSB1" sets COM2's wire, "1 ttyUSB0" sets COM1's. A port given alone leaves
// both wires unset.
const Case kCases[] = {
    // qlxtest: the wires, the answers, and every refusal.
    {&kTerminal, {}, Action::kRun, nullptr, nullptr, nullptr},
    {&kTerminal, {"/dev/ttyUSB0"}, Action::kRun, "/dev/ttyUSB0", nullptr, nullptr},
    {&kTerminal, {"--com2", "loop://"}, Action::kRun, nullptr, "loop://", nullptr},
    {&kTerminal, {"--com2=socket://h:7", "none"}, Action::kRun, "none", "socket://h:7", nullptr},
    {&kTerminal, {"loop://", "--com2", "/dev/pts/3"}, Action::kRun, "loop://", "/dev/pts/3", nullptr},
    {&kTerminal, {"--", "-odd-name"}, Action::kRun, "-odd-name", nullptr, nullptr},
    {&kTerminal, {"--", "--help"}, Action::kRun, "--help", nullptr, nullptr},
    {&kTerminal, {"--help"}, Action::kHelp, nullptr, nullptr, nullptr},
    {&kTerminal, {"-h"}, Action::kHelp, nullptr, nullptr, nullptr},
    {&kTerminal, {"loop://", "-h", "--bogus"}, Action::kHelp, nullptr, nullptr, nullptr},
    {&kTerminal, {"/dev/ttyS1", "--version"}, Action::kVersion, nullptr, nullptr, nullptr},
    {&kTerminal, {"--help", "--bogus"}, Action::kHelp, nullptr, nullptr, nullptr},
    {&kTerminal, {"--bogus", "--help"}, Action::kRefuse, nullptr, nullptr, "unknown option '--bogus'"},
    {&kTerminal, {"-x"}, Action::kRefuse, nullptr, nullptr, "unknown option '-x'"},
    {&kTerminal, {"-help"}, Action::kRefuse, nullptr, nullptr, "unknown option '-help'"},
    {&kTerminal, {"--h"}, Action::kRefuse, nullptr, nullptr, "unknown option '--h'"},
    {&kTerminal, {"--help=x"}, Action::kRefuse, nullptr, nullptr, "unknown option '--help=x'"},
    {&kTerminal, {"--com2"}, Action::kRefuse, nullptr, nullptr, "'--com2' needs a wire"},
    {&kTerminal, {"--com2="}, Action::kRefuse, nullptr, nullptr, "'--com2' needs a wire"},
    {&kTerminal, {"--com2x", "loop://"}, Action::kRefuse, nullptr, nullptr, "unknown option '--com2x'"},
    {&kTerminal, {"loop://", "none"}, Action::kRefuse, nullptr, nullptr, "also 'none'"},
    {&kTerminal, {""}, Action::kRefuse, nullptr, nullptr, "empty wire"},
    // A malformed wire is refused, naming the argument and the fault.
    {&kTerminal,
     {"socket://127.0.0.1:99999"},
     Action::kRefuse,
     nullptr,
     nullptr,
     "COM1's wire 'socket://127.0.0.1:99999': port 99999 is out of range"},
    {&kTerminal,
     {"--com2", "rfc2217://:2001"},
     Action::kRefuse,
     nullptr,
     nullptr,
     "--com2 'rfc2217://:2001': no host before the port"},
    {&kTerminal,
     {"--com2=socket://h:abc"},
     Action::kRefuse,
     nullptr,
     nullptr,
     "--com2 'socket://h:abc': port 'abc' is not a number"},
    {&kTerminal, {"tcp://h:1"}, Action::kRefuse, nullptr, nullptr, "COM1's wire 'tcp://h:1': unknown kind of wire"},
    // keydemo: [1|2] [WIRE], the first word's first character choosing the
    // port, a first word that names a wire being COM1's.
    {&kDemo, {}, Action::kRun, nullptr, nullptr, nullptr},
    {&kDemo, {"2"}, Action::kRun, nullptr, nullptr, nullptr},
    {&kDemo, {"22"}, Action::kRun, nullptr, nullptr, nullptr},
    {&kDemo, {"COM2"}, Action::kRun, nullptr, nullptr, nullptr},
    {&kDemo, {""}, Action::kRun, nullptr, nullptr, nullptr},
    {&kDemo, {"ttyUSB0"}, Action::kRun, nullptr, nullptr, nullptr},  // a word, not a path: COM1
    {&kDemo, {"/dev/ttyUSB0"}, Action::kRun, "/dev/ttyUSB0", nullptr, nullptr},
    {&kDemo, {"./ttyKEYPAD"}, Action::kRun, "./ttyKEYPAD", nullptr, nullptr},
    {&kDemo, {"loop://"}, Action::kRun, "loop://", nullptr, nullptr},
    {&kDemo, {"none"}, Action::kRun, "none", nullptr, nullptr},
    {&kDemo, {"rfc2217://lab:2002"}, Action::kRun, "rfc2217://lab:2002", nullptr, nullptr},
    {&kDemo, {"2", "/dev/ttyUSB1"}, Action::kRun, nullptr, "/dev/ttyUSB1", nullptr},
    {&kDemo, {"2", "socket://h:7"}, Action::kRun, nullptr, "socket://h:7", nullptr},
    {&kDemo, {"1", "ttyUSB0"}, Action::kRun, "ttyUSB0", nullptr, nullptr},  // after the port, any word is a wire
    {&kDemo, {"COM2", "loop://"}, Action::kRun, "loop://", nullptr, nullptr},
    {&kDemo, {"2", "--help"}, Action::kHelp, nullptr, nullptr, nullptr},
    {&kDemo, {"-h"}, Action::kHelp, nullptr, nullptr, nullptr},
    {&kDemo, {"--version"}, Action::kVersion, nullptr, nullptr, nullptr},
    {&kDemo, {"--bogus"}, Action::kRefuse, nullptr, nullptr, "unknown option '--bogus'"},
    {&kDemo, {"2", "--anything"}, Action::kRefuse, nullptr, nullptr, "unknown option '--anything'"},
    {&kDemo, {"--bogus", "/dev/ttyUSB0"}, Action::kRefuse, nullptr, nullptr, "unknown option '--bogus'"},
    {&kDemo, {"--com2", "loop://"}, Action::kRefuse, nullptr, nullptr, "unknown option '--com2'"},
    {&kDemo, {"--", "2"}, Action::kRefuse, nullptr, nullptr, "unknown option '--'"},
    {&kDemo, {"/dev/ttyUSB0", "2"}, Action::kRefuse, nullptr, nullptr, "one wire only, but also '2'"},
    {&kDemo, {"2", "loop://", "none"}, Action::kRefuse, nullptr, nullptr, "one wire only, but also 'none'"},
    {&kDemo, {"socket://h:0"}, Action::kRefuse, nullptr, nullptr, "COM1's wire 'socket://h:0': port 0 is out of range"},
    {&kDemo, {"2", "rfc2217://h"}, Action::kRefuse, nullptr, nullptr, "COM2's wire 'rfc2217://h': no port"},
    {&kDemo, {"socket:h:1"}, Action::kRefuse, nullptr, nullptr, "COM1's wire 'socket:h:1': not of the form"},
    {&kDemo, {"2", ""}, Action::kRefuse, nullptr, nullptr, "COM2's wire '': an empty wire name"},
    // A tool without a version: -h and --help only, everything else its own.
    {&kTool, {"--version"}, Action::kRun, nullptr, nullptr, nullptr},
    {&kTool, {"--bogus", "socket://h:99999"}, Action::kRun, nullptr, nullptr, nullptr},
    {&kTool, {"--help"}, Action::kHelp, nullptr, nullptr, nullptr},
    {&kTool, {"-h"}, Action::kHelp, nullptr, nullptr, nullptr},
};

// The brackets keep empty words and word boundaries visible in a failure message: the arguments
// "2" and "" show as [2][].
std::string joined(const std::vector<std::string> &args) {
  std::string s;
  for (const std::string &a : args) s += "[" + a + "]";
  return s;
}

// Goes through the table twice: first for the decision and the wires of every row, then for the
// message of the rows that expect one.
TEST(CommandLineTest, EachCommandLineGivesItsDecision) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.program->name) + " " + joined(c.args));
    const host::CommandLine line = host::parse_command_line(c.args, *c.program);
    EXPECT_EQ(line.action, c.action);
    if (c.action != Action::kRun) continue;
    EXPECT_EQ(line.com1.has_value(), c.com1 != nullptr);
    // The check above has already reported a missing wire; this condition keeps the comparison
    // from reading an empty optional or a null pointer.
    if (c.com1 && line.com1) {
      EXPECT_EQ(*line.com1, c.com1);
    }
    EXPECT_EQ(line.com2.has_value(), c.com2 != nullptr);
    if (c.com2 && line.com2) {
      EXPECT_EQ(*line.com2, c.com2);
    }
  }
  // Parses the refused rows again, because the first pass leaves a row as soon as its action is
  // not a run.
  for (const Case &c : kCases) {
    if (!c.fault) continue;
    SCOPED_TRACE(joined(c.args));
    const std::string fault = host::parse_command_line(c.args, *c.program).fault.text();
    // Looks for a part of the message only, so wording around the expected piece may change
    // without breaking the row.
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

// QLX_COM1 / QLX_COM2 as the boot checks them: a malformed one is named
// with its value and fault, unless the command line names that port's wire.
TEST(CommandLineTest, AMalformedWireInTheEnvironmentIsNamedWithItsVariable) {
  struct EnvCase {
    const pc::ProgramInfo *program;
    std::vector<std::string> args;
    const char *com1;  // nullptr: unset
    const char *com2;
    const char *fault;  // "": none
  };
  const EnvCase cases[] = {
      {&kTerminal, {}, nullptr, nullptr, ""},
      {&kTerminal, {}, "", "", ""},  // empty is unset: the default wires
      {&kTerminal, {}, "/dev/nonexistent", "socket://127.0.0.1:1", ""},
      {&kTerminal,
       {},
       "socket://127.0.0.1:99999",
       nullptr,
       "QLX_COM1='socket://127.0.0.1:99999': port 99999 is out of range (1 to 65535)"},
      {&kTerminal, {}, "loop://", "rfc2217://[::1:2002", "QLX_COM2='rfc2217://[::1:2002': '[' without ']'"},
      {&kTerminal, {}, "socket://h:abc", "tcp://h:1", "QLX_COM1='socket://h:abc': port 'abc' is not a number"},
      {&kTerminal, {"loop://"}, "socket://h:abc", nullptr, ""},  // the command line's wire wins
      {&kTerminal, {"loop://"}, "socket://h:abc", "socket://h:", "QLX_COM2='socket://h:': no port"},
      {&kTerminal, {"--com2", "none"}, nullptr, "socket://h:", ""},
      {&kDemo, {}, nullptr, "socket://:2001", "QLX_COM2='socket://:2001': no host before the port"},
      {&kDemo, {"2", "loop://"}, nullptr, "socket://:2001", ""},
      {&kDemo, {"2", "loop://"}, "socket://:2001", nullptr, "QLX_COM1='socket://:2001'"},
      {&kTool, {}, "socket://h:99999", "tcp://x", ""},  // a tool uses no port
  };
  for (const EnvCase &c : cases) {
    SCOPED_TRACE(std::string(c.program->name) + " " + joined(c.args) + " QLX_COM1=" + (c.com1 ? c.com1 : "(unset)") +
                 " QLX_COM2=" + (c.com2 ? c.com2 : "(unset)"));
    const host::CommandLine line = host::parse_command_line(c.args, *c.program);
    // The environment is judged for a command line that runs, so a row that is refused or answered
    // would be a mistake in the table.
    ASSERT_EQ(line.action, Action::kRun);
    // The variables are read through a function passed in. The test hands over the row's own
    // values, so the QLX_COM1 and QLX_COM2 of the machine running it have no effect.
    const std::string fault =
        host::environment_wire_fault(line, *c.program, [&](const char *name) -> const char * {
          return std::string(name) == "QLX_COM1" ? c.com1 : std::string(name) == "QLX_COM2" ? c.com2 : nullptr;
        }).text();
    if (*c.fault == '\0') {
      EXPECT_EQ(fault, "");
    } else {
      // rfind with position 0 can match at the start only, so this is a prefix test: the message
      // must open with the variable's name and value, and may go on after the expected text.
      EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    }
  }
}

// What answer_command_line writes, and where.
struct Answer {
  // The exit code for a command line that was answered, or -1 when the program is to run.
  int code;
  std::string out, err;
};

// Reads a stream back from its start. The rewind is required: the position stands after the last
// byte written, and C allows no read straight after a write without repositioning. The character
// is kept in an int so that a byte 0xFF is not taken for EOF.
std::string contents(std::FILE *f) {
  std::rewind(f);
  std::string s;
  for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
  return s;
}

// Parses and answers one command line with two temporary files in place of standard output and
// standard error, so a test can tell which of them received the text.
Answer answer(const std::vector<std::string> &args, const pc::ProgramInfo &program) {
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  Answer a;
  a.code = host::answer_command_line(host::parse_command_line(args, program), program, out, err);
  // Both files must be read before they are closed, since closing a file from tmpfile deletes it.
  a.out = contents(out);
  a.err = contents(err);
  std::fclose(out);
  std::fclose(err);
  return a;
}

// Help is the program's help text unchanged, and the version is the name, a blank, the version and
// a newline. Standard error stays empty for help, so its output can be piped.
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

// A refusal writes three lines: the program's name with the fault, the first line of the help
// text, and a pointer to --help. "More help." must not appear, which shows that the help is cut at
// its first newline.
TEST(CommandLineTest, ARefusalNamesTheFaultAndTheUsageOnStandardErrorWithExit2) {
  Answer a = answer({"--bogus"}, kTerminal);
  EXPECT_EQ(a.code, 2);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.err,
            "qlxtest: unknown option '--bogus'\n"
            "Usage: qlxtest [WIRE] [--com2 WIRE]\n"
            "Try 'qlxtest --help' for more.\n");
}

// 65536 is the first port number past the range. The leading "2" has already chosen the port, so
// the message speaks of COM2's wire although only one wire was given.
TEST(CommandLineTest, AMalformedWireIsRefusedLikeAnyUsageError) {
  Answer a = answer({"2", "socket://127.0.0.1:65536"}, kDemo);
  EXPECT_EQ(a.code, 2);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.err,
            "keydemo: COM2's wire 'socket://127.0.0.1:65536': port 65536 is out of range (1 to 65535)\n"
            "Usage: keydemo [1|2] [WIRE]\n"
            "Try 'keydemo --help' for more.\n");
}

// The code -1 cannot be confused with the exit codes 0 and 2, so a caller can tell that nothing
// was answered and the program should start.
TEST(CommandLineTest, ARunIsNoAnswer) {
  Answer a = answer({"loop://"}, kTerminal);
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.out + a.err, "");
}

// --rates: the rate slots of a program that asks for them.
namespace rates {

const pc::ProgramInfo &kRatesTerminal = kTerminal;

// One command line with --rates. The table of rates counts for a run only, the fault for a refusal
// only.
struct RatesCase {
  std::vector<std::string> args;
  bool run;
  // Always four rates, also when fewer are given: "--rates=57600" yields 57600,4800,2400,1200, the
  // other three slots keeping their defaults.
  pc::RateTable rates;  // when run and given
  const char *fault;    // a part of it, when refused
};
// clang-format off
const RatesCase kRatesCases[] = {
    {{"--rates", "115200,57600,38400,19200"}, true,  {115200, 57600, 38400, 19200}, nullptr},
    {{"--rates=57600"},                      true,  {57600, 4800, 2400, 1200},     nullptr},
    {{"loop://", "--rates", " 14400 ,300"},  true,  {14400, 300, 2400, 1200},      nullptr},
    {{"--rates", "0"},                       false, {}, "rates: '0' is not a rate the UART can run"},
    {{"--rates", "7"},                       false, {}, "'7' is not a rate"},
    {{"--rates", "115201"},                  false, {}, "'115201' is not a rate"},
    {{"--rates", "999999"},                  false, {}, "'999999' is not a rate"},
    {{"--rates", ""},                        false, {}, "option '--rates' needs rates"},
    {{"--rates=", "loop://"},                false, {}, "option '--rates' needs rates"},
    {{"--rates"},                            false, {}, "option '--rates' needs rates"},
    {{"--rates", "9600,"},                   false, {}, "a rate is missing"},
    {{"--rates", " "},                       false, {}, "a rate is missing"},
    {{"--rates", "9600,4800,2400,1200,600"}, false, {}, "more than 4 rates"},
    {{"--rates", "fast"},                    false, {}, "'fast' is not a number"},
    {{"--ratesx", "9600"},                   false, {}, "unknown option '--ratesx'"},
};
// clang-format on

TEST(CommandLineRates, EachRatesOptionRunsOnItsTableOrIsRefused) {
  for (const RatesCase &c : kRatesCases) {
    SCOPED_TRACE(joined(c.args));
    const host::CommandLine line = host::parse_command_line(c.args, kRatesTerminal);
    // Stops here on a wrong action, printing the fault, because the rates or the message read next
    // would not fit the row.
    ASSERT_EQ(line.action, c.run ? Action::kRun : Action::kRefuse) << line.fault.text();
    if (c.run) {
      ASSERT_TRUE(line.rates.has_value());
      EXPECT_EQ(*line.rates, c.rates);
    } else {
      EXPECT_NE(line.fault.text().find(c.fault), std::string::npos) << line.fault.text();
    }
  }
  // Without the option the table is absent rather than filled with defaults, which lets a caller
  // tell "not given" from "given as the defaults" and keep the rates it has from elsewhere.
  EXPECT_FALSE(host::parse_command_line({"loop://"}, kRatesTerminal).rates.has_value()) << "not given";
}

// The whole message is compared here, including the rule in brackets: 115201 is no 115200 / n,
// since even n = 1 gives just 115200.
TEST(CommandLineRates, ARefusedTableShowsTheUsageWithExit2) {
  const Answer a = answer({"--rates", "115201"}, kRatesTerminal);
  EXPECT_EQ(a.code, 2);
  EXPECT_EQ(a.err,
            "qlxtest: rates: '115201' is not a rate the UART can run (115200 / n for a whole n)\n"
            "Usage: qlxtest [WIRE] [--com2 WIRE]\n"
            "Try 'qlxtest --help' for more.\n");
}

// For keydemo the option is unknown and refused, as any other unknown option is; for a program
// with its own arguments the same words pass through unjudged.
TEST(CommandLineRates, OnlyQlxtestHasTheOption) {
  EXPECT_EQ(host::parse_command_line({"--rates", "9600"}, kDemo).action, Action::kRefuse) << "keydemo runs at 9600";
  EXPECT_NE(host::parse_command_line({"--rates", "9600"}, kDemo).fault.text().find("unknown option '--rates'"),
            std::string::npos);
  EXPECT_EQ(host::parse_command_line({"--rates", "9600"}, kTool).action, Action::kRun) << "a tool's own words";
}

}  // namespace rates

}  // namespace
