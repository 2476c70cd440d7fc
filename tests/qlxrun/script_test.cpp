// The script parser: every step as it reads, every error with its line.
#include "qlxrun/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qlxrun::Duration;
using qlxrun::kAnyByte;
using qlxrun::ModemInput;
using qlxrun::parse_script;
using qlxrun::Step;
using qlxrun::StepKind;

// Feeds script text to parse_script and checks the steps, cases and errors that come out, without
// running anything. This helper serves the tables of single steps: it takes a text that must give
// exactly one case with one step and returns that step. On a parse error it records the failure
// and returns a default step, so the remaining rows are still tried. The other tests look at the
// whole parse result, since line numbers, case names and size limits need more than one step.
Step only_step(const std::string &text) {
  const qlxrun::ParsedScript p = parse_script(text, "t");
  EXPECT_TRUE(p.script) << text << ": " << p.error.line << ": " << p.error.message;
  if (!p.script) return {};
  EXPECT_EQ(p.script->cases.size(), 1u);
  EXPECT_EQ(p.script->cases[0].steps.size(), 1u);
  return p.script->cases[0].steps[0];
}

// Takes ints so that characters and hex values can stand in one list; each is narrowed to a byte.
std::vector<uint8_t> bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }

TEST(ScriptTest, LineStepsReadRateAndFrame) {
  struct Case {
    const char *text;
    uint32_t rate;
    // The divisor is 115200 over the rate as a whole number, but at least 1: 9600 gives 12, 1000
    // gives 115 (from 115.2), and 250000 gives 1 where plain integer division would give 0. The
    // rate itself stays as written.
    uint16_t divisor;
    int data;
    char parity;
    int stop;
  };
  const Case cases[] = {
      {"line 115200 8N1", 115200, 1, 8, 'N', 1}, {"line 9600 7E2", 9600, 12, 7, 'E', 2},
      {"line 57600 8e1", 57600, 2, 8, 'E', 1},   {"line 300 5M1", 300, 384, 5, 'M', 1},
      {"line 1200 6S2", 1200, 96, 6, 'S', 2},    {"line 250000 8O1", 250000, 1, 8, 'O', 1},
      {"line 50 8N1", 50, 2304, 8, 'N', 1},      {"line 1000 8N1", 1000, 115, 8, 'N', 1},
  };
  for (const Case &c : cases) {
    const Step s = only_step(c.text);
    EXPECT_EQ(s.kind, StepKind::line) << c.text;
    EXPECT_EQ(s.settings.rate, c.rate) << c.text;
    EXPECT_EQ(s.settings.divisor, c.divisor) << c.text;
    // Frame letters are read in either case and stored as capitals, so "8e1" gives 'E'.
    EXPECT_EQ(s.settings.data_bits, c.data) << c.text;
    EXPECT_EQ(s.settings.parity, c.parity) << c.text;
    EXPECT_EQ(s.settings.stop_bits, c.stop) << c.text;
  }
}

TEST(ScriptTest, SendTakesTextsHexBytesAndKeys) {
  struct Case {
    const char *text;
    std::vector<uint8_t> bytes;
    // Empty unless the step sends a key. A key step has no bytes, and its name keeps the script's
    // spelling, as in "ctrl-f10".
    const char *key;
  };
  // The texts are escaped twice, once for C++ and once for the script: the script's \101 is octal
  // for 65, 'A', and \377 is 255. F1 is both a key name and two hex digits: alone it is the key,
  // beside another byte it is a byte, and "\xF1" in quotes sends that byte alone.
  const Case cases[] = {
      {"send \"AT\\r\"", bytes({'A', 'T', 0x0D}), ""},
      {"send 1B 5B 41", bytes({0x1B, 0x5B, 0x41}), ""},
      {"send 1b ff", bytes({0x1B, 0xFF}), ""},
      {"send 'a\"b'", bytes({'a', '"', 'b'}), ""},
      {"send \"\\x00\\x7f\\e\\0\\t\\n\\\\\\\"\"", bytes({0, 0x7F, 0x1B, 0, 9, 10, '\\', '"'}), ""},
      {"send \"\\101\\7\\377\"", bytes({'A', 7, 0xFF}), ""},
      {"send \"AT\" 0D 0A", bytes({'A', 'T', 0x0D, 0x0A}), ""},
      {"send \"#not a comment\" # but this is",
       bytes({'#', 'n', 'o', 't', ' ', 'a', ' ', 'c', 'o', 'm', 'm', 'e', 'n', 't'}), ""},
      {"send FF", bytes({0xFF}), ""},           // a hex byte before the name of form feed
      {"send F1 F2", bytes({0xF1, 0xF2}), ""},  // function keys only alone
      {"send \"\\xF1\"", bytes({0xF1}), ""},
      {"send F1", {}, "F1"},
      {"send Alt-A", {}, "Alt-A"},
      {"send ctrl-f10", {}, "ctrl-f10"},
      {"send Esc", {}, "Esc"},
      {"send Soh", {}, "Soh"},
  };
  for (const Case &c : cases) {
    const Step s = only_step(c.text);
    EXPECT_EQ(s.kind, StepKind::send) << c.text;
    EXPECT_EQ(s.bytes, c.bytes) << c.text;
    EXPECT_EQ(s.key, c.key) << c.text;
  }
}

TEST(ScriptTest, ExpectTakesPatternsWithAnyBytesAndATime) {
  struct Case {
    const char *text;
    std::vector<int> pattern;
    // The pattern as the script wrote it, without the step word and the time limit.
    const char *what;
    Duration time;
  };
  // Durations count microseconds, so 500ms is 500000. The last row is the longest time allowed,
  // one day; a second more is refused among the error cases.
  const Case cases[] = {
      {"expect \"OK\\r\\n\" 500ms", {'O', 'K', 13, 10}, "\"OK\\r\\n\"", Duration(500000)},
      {"expect 06 ?? 03 2s", {6, kAnyByte, 3}, "06 ?? 03", Duration(2000000)},
      {"expect ?? 250us", {kAnyByte}, "??", Duration(250)},
      {"EXPECT \"a\" 41 0ms", {'a', 0x41}, "\"a\" 41", Duration(0)},
      {"expect \"x\" 86400s", {'x'}, "\"x\"", Duration(86400000000LL)},
  };
  for (const Case &c : cases) {
    const Step s = only_step(c.text);
    EXPECT_EQ(s.kind, StepKind::expect) << c.text;
    EXPECT_EQ(s.pattern, c.pattern) << c.text;
    EXPECT_EQ(s.what, c.what) << c.text;
    EXPECT_EQ(s.time, c.time) << c.text;
  }
}

TEST(ScriptTest, TimedAndModemSteps) {
  struct Case {
    const char *text;
    StepKind kind;
    Duration time;
    bool on;
    // Compared only for expect_input steps; in the other rows cts is a filler. Time and on are
    // compared in every row, so steps without them must leave them at zero and false.
    ModemInput input;
  };
  const Case cases[] = {
      {"pace 2ms", StepKind::pace, Duration(2000), false, ModemInput::cts},
      {"quiet 50ms", StepKind::quiet, Duration(50000), false, ModemInput::cts},
      {"wait 100ms", StepKind::wait, Duration(100000), false, ModemInput::cts},
      {"break 250ms", StepKind::line_break, Duration(250000), false, ModemInput::cts},
      {"dtr on", StepKind::dtr, Duration(0), true, ModemInput::cts},
      {"dtr OFF", StepKind::dtr, Duration(0), false, ModemInput::cts},
      {"rts on", StepKind::rts, Duration(0), true, ModemInput::cts},
      {"expect cts on 1s", StepKind::expect_input, Duration(1000000), true, ModemInput::cts},
      {"expect dsr off 10ms", StepKind::expect_input, Duration(10000), false, ModemInput::dsr},
      {"expect DCD on 1s", StepKind::expect_input, Duration(1000000), true, ModemInput::dcd},
      {"expect ri off 1s", StepKind::expect_input, Duration(1000000), false, ModemInput::ri},
  };
  for (const Case &c : cases) {
    const Step s = only_step(c.text);
    EXPECT_EQ(s.kind, c.kind) << c.text;
    EXPECT_EQ(s.time, c.time) << c.text;
    EXPECT_EQ(s.on, c.on) << c.text;
    if (c.kind == StepKind::expect_input) {
      EXPECT_EQ(s.input, c.input) << c.text;
    }
  }
}

TEST(ScriptTest, CasesCommentsBlankLinesAndLineNumbers) {
  const std::string text =
      "# a comment\n"
      "\n"
      "send \"x\"   # the first case is named after the script\r\n"
      "case  AT answers OK  # trailing comment\n"
      "   \t\n"
      "send \"AT\\r\"\n"
      "expect \"OK\" 1s\n"
      "case empty\n"
      "case last\n"
      "wait 1ms";  // no line feed at the end
  const qlxrun::ParsedScript p = parse_script(text, "script");
  ASSERT_TRUE(p.script) << p.error.message;
  const auto &cases = p.script->cases;
  ASSERT_EQ(cases.size(), 4u);
  EXPECT_EQ(cases[0].name, "script");
  // Steps before the first case line go into a case named after the script; it has no line of its
  // own, hence 0.
  EXPECT_EQ(cases[0].line, 0);
  ASSERT_EQ(cases[0].steps.size(), 1u);
  EXPECT_EQ(cases[0].steps[0].line, 3);
  // The stored text stops before the comment, the blanks in front of it and the carriage return.
  EXPECT_EQ(cases[0].steps[0].text, "send \"x\"");
  EXPECT_EQ(cases[1].name, "AT answers OK");
  EXPECT_EQ(cases[1].line, 4);
  ASSERT_EQ(cases[1].steps.size(), 2u);
  EXPECT_EQ(cases[1].steps[0].line, 6);
  EXPECT_EQ(cases[1].steps[1].line, 7);
  EXPECT_EQ(cases[1].steps[1].text, "expect \"OK\" 1s");
  EXPECT_EQ(cases[2].name, "empty");
  EXPECT_TRUE(cases[2].steps.empty());
  EXPECT_EQ(cases[3].steps.at(0).line, 10);
}

TEST(ScriptTest, NoStepsBeforeTheFirstCaseMeansNoScriptCase) {
  const qlxrun::ParsedScript p = parse_script("case one\nwait 1ms\n", "script");
  ASSERT_TRUE(p.script);
  ASSERT_EQ(p.script->cases.size(), 1u);
  EXPECT_EQ(p.script->cases[0].name, "one");
  // A script with nothing in it is no error; it gives an empty list of cases.
  EXPECT_TRUE(parse_script("", "s").script->cases.empty());
}

TEST(ScriptTest, ErrorsNameTheirLine) {
  struct Case {
    const char *text;
    int line;
    const char *message;  // a part of it
  };
  // Where two readings are possible, the rows fix which complaint wins: "A" and "1B5B" are faulted
  // as hex bytes, "ABC" as a key name. A quoted word is not a step word, nor an on or off. \400
  // would be 256, too large for a byte, and the twenty-digit time must be called too long, not
  // wrap round. '?\?' is written so that C++ cannot read a trigraph there.
  const Case cases[] = {
      {"wait 1ms\nfrobnicate 3\n", 2, "unknown step 'frobnicate'"},
      {"\"send\" 41\n", 1, "unknown step"},
      {"send 1B5B\n", 1, "a hex byte is two digits: '1B5B'"},
      {"send 1 2\n", 1, "a hex byte is two digits: '1'"},
      {"send A\n", 1, "a hex byte is two digits: 'A'"},
      {"send 0d 1\n", 1, "two digits: '1'"},
      {"send F13\n", 1, "unknown key name 'F13'"},
      {"send Shift-F1\n", 1, "unknown key name 'Shift-F1'"},
      {"send Esc 0D\n", 1, "a key is sent on its own"},
      {"send ABC\n", 1, "unknown key name 'ABC' (a hex byte is two digits)"},
      {"send\n", 1, "send takes"},
      {"send \"\"\n", 1, "no bytes given"},
      {"send xyz 41\n", 1, "'xyz' is not a quoted text or a hex byte"},
      {"send ?? 41\n", 1, "'?\?' is not a quoted text or a hex byte"},
      {"send \"AT\n", 1, "not closed"},
      {"send \"A\\qB\"\n", 1, "unknown escape \\q"},
      {"send \"\\x4\"\n", 1, "\\x takes two hex digits"},
      {"send \"\\400\"\n", 1, "octal escape"},
      {"send \"A\"B\n", 1, "a blank must follow the closing quote"},
      {"send \"A\\", 1, "a backslash ends the line"},
      {"expect \"OK\" 500\n", 1, "needs its unit"},
      {"expect \"OK\"\n", 1, "expect needs a time limit"},
      {"expect 06 03\n", 1, "expect needs a time limit"},
      {"expect \"OK\" 5h\n", 1, "unknown time unit 'h'"},
      {"expect \"OK\" 86401s\n", 1, "longer than a day"},
      {"expect \"OK\" 99999999999999999999ms\n", 1, "longer than a day"},
      {"expect 500ms\n", 1, "needs something to wait for"},
      {"expect 0G 1s\n", 1, "'0G' is not a quoted text"},
      {"expect 1 1s\n", 1, "two digits: '1'"},
      {"expect cts 1s\n", 1, "expect cts takes on or off"},
      {"expect dsr maybe 1s\n", 1, "'maybe' is neither on nor off"},
      {"wait\n", 1, "wait takes one time"},
      {"wait 10\n", 1, "needs its unit"},
      {"wait 1.5s\n", 1, "unknown time unit '.5s'"},
      {"wait -1s\n", 1, "is not a time"},
      {"pace 1ms 2ms\n", 1, "pace takes one time"},
      {"quiet ms\n", 1, "is not a time"},
      {"break\n", 1, "break takes one time"},
      {"dtr\n", 1, "dtr takes on or off"},
      {"rts up\n", 1, "'up' is neither on nor off"},
      {"dtr \"on\"\n", 1, "neither on nor off"},
      {"line 115200\n", 1, "line takes a rate and a frame"},
      {"line fast 8N1\n", 1, "'fast' is not a rate"},
      {"line 0 8N1\n", 1, "'0' is not a rate"},
      {"line 4000001 8N1\n", 1, "not a rate"},
      {"line 9600 9N1\n", 1, "'9N1' is not a frame"},
      {"line 9600 8X1\n", 1, "not a frame"},
      {"line 9600 8N3\n", 1, "not a frame"},
      {"line 9600 8N\n", 1, "not a frame"},
      {"case\n", 1, "case needs a name"},
      {"case   # only a comment\n", 1, "case needs a name"},
  };
  for (const Case &c : cases) {
    const qlxrun::ParsedScript p = parse_script(c.text, "t");
    // Stops at the first text that parses after all, as there would be no error to compare. The
    // text is shown because the rows have no names.
    ASSERT_FALSE(p.script) << c.text;
    EXPECT_EQ(p.error.line, c.line) << c.text;
    EXPECT_NE(p.error.message.find(c.message), std::string::npos) << c.text << " gave: " << p.error.message;
  }
}

TEST(ScriptTest, SizeLimits) {
  // The step word, the blank and the two quotes take 7 bytes, so 4089 x's make the line exactly
  // 4096.
  const std::string line4096 = "send \"" + std::string(4096 - 7, 'x') + "\"";
  ASSERT_EQ(line4096.size(), 4096u);
  EXPECT_TRUE(parse_script(line4096 + "\n", "t").script);
  EXPECT_TRUE(parse_script(line4096 + "\r\n", "t").script);  // the line end is not the line's
  // One trailing blank makes 4097 bytes. It counts although it means nothing, unlike the carriage
  // return above.
  const qlxrun::ParsedScript longer = parse_script("wait 1ms\n" + line4096 + " \n", "t");
  ASSERT_FALSE(longer.script);
  EXPECT_EQ(longer.error.line, 2);
  EXPECT_EQ(longer.error.message, "line longer than 4096 bytes");

  std::string big;
  while (big.size() <= qlxrun::kMaxScriptBytes) big += "# filler filler filler filler filler\n";
  const qlxrun::ParsedScript huge = parse_script(big, "t");
  ASSERT_FALSE(huge.script);
  // The size is a fault of the whole script, not of one line, so the line is 0.
  EXPECT_EQ(huge.error.line, 0);
  EXPECT_EQ(huge.error.message, "larger than 1 MiB");
  // A filler line has 37 bytes. Cutting at the last multiple of 37 within the limit keeps whole
  // lines: for 1 MiB, 1048576 less a remainder of 33 is 1048543 bytes, and that must still parse.
  EXPECT_TRUE(parse_script(big.substr(0, qlxrun::kMaxScriptBytes - (qlxrun::kMaxScriptBytes % 37)), "t").script);
}

TEST(ScriptTest, TimesAsFailureLinesSayThem) {
  EXPECT_EQ(qlxrun::time_text(Duration(500000)), "500 ms");
  EXPECT_EQ(qlxrun::time_text(Duration(2000000)), "2 s");
  // The unit is the largest that gives a whole number: 1.5 s is not whole seconds, so it reads as
  // 1500 ms. Zero is the exception and reads in ms.
  EXPECT_EQ(qlxrun::time_text(Duration(1500000)), "1500 ms");
  EXPECT_EQ(qlxrun::time_text(Duration(250)), "250 us");
  EXPECT_EQ(qlxrun::time_text(Duration(0)), "0 ms");
}

}  // namespace
