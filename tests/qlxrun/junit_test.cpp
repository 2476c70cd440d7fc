// The JUnit writer: escaping of every kind of text, and the document's shape.
#include "qlxrun/junit.h"

#include <gtest/gtest.h>

#include <string>

#include "qlxrun/byte_text.h"

namespace {

using qlxrun::xml_escape;

// Markup characters become entities. Control characters other than tab, LF and CR, and bytes that
// are not valid UTF-8, become visible \xNN text, because XML 1.0 cannot carry them. Valid UTF-8
// passes unchanged, except for code points XML forbids, such as U+FFFE.
TEST(JunitTest, Escaping) {
  struct Case {
    std::string text;
    std::string xml;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a<b>&\"c\"'d'", "a&lt;b&gt;&amp;&quot;c&quot;&apos;d&apos;"},
      {"]]>", "]]&gt;"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x01\x1b\x1f", "\\x01\\x1B\\x1F"},
      {"\x7f", "\x7f"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 stays
      {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},      // beyond the BMP
      {"\xff\xfe", "\\xFF\\xFE"},                    // not UTF-8
      {"\xc3", "\\xC3"},                             // cut short
      {"\xc0\xaf", "\\xC0\\xAF"},                    // overlong
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xef\xbf\xbe", "\\xEF\\xBF\\xBE"},           // U+FFFE
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
  };
  // A bad sequence is written out byte by byte: the three bytes of a surrogate give three \xNN
  // groups, not one replacement.
  for (const Case &c : cases) EXPECT_EQ(xml_escape(c.text), c.xml) << c.text;
}

TEST(JunitTest, ReportNamesEveryCaseWithItsFailure) {
  // One case for each outcome: passed, failed and skipped. The suite's counts of 3, 1 and 1 are
  // derived from these flags.
  std::vector<qlxrun::CaseReport> cases(3);
  cases[0].name = "AT answers OK";
  // Printed with three decimals, 0.0125 becomes 0.013.
  cases[0].seconds = 0.0125;
  cases[0].transcript = "t case AT answers OK\nt COM1 rx 4F 4B  OK\n";
  cases[1].name = "error <case>";
  cases[1].failed = true;
  cases[1].seconds = 0.5;
  // The \r\n here are already backslash text, not control characters, so the report changes only
  // the quotes in this message.
  cases[1].failure = "t.qlx:8: expect \"OK\\r\\n\" within 500 ms: got 7 bytes 45 52 52 4F 52 0D 0A \"ERROR\\r\\n\"";
  cases[2].name = "later";
  cases[2].skipped = true;
  // For a skipped case the same field holds the reason, which goes into the skipped element and
  // does not count as a failure.
  cases[2].failure = "not run: interrupted by SIGTERM";
  // The suite time is given by the caller: 0.75 is printed as it stands, although the cases add up
  // to 0.5125.
  const std::string xml = qlxrun::junit_report("t", "2027-01-02T16:30:00", 0.75, cases);
  // The failure text appears twice, as the message attribute and as the element's body, escaped in
  // both. A case without a transcript still gets an empty system-out element.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"qlxrun\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" time=\"0.750\">\n"
      "  <testsuite name=\"t\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" time=\"0.750\" "
      "timestamp=\"2027-01-02T16:30:00\">\n"
      "    <testcase name=\"AT answers OK\" classname=\"t\" time=\"0.013\">\n"
      "      <system-out>t case AT answers OK\nt COM1 rx 4F 4B  OK\n</system-out>\n"
      "    </testcase>\n"
      "    <testcase name=\"error &lt;case&gt;\" classname=\"t\" time=\"0.500\">\n"
      "      <failure message=\"t.qlx:8: expect &quot;OK\\r\\n&quot; within 500 ms: got 7 bytes 45 52 52 4F 52 0D 0A "
      "&quot;ERROR\\r\\n&quot;\" type=\"failure\">t.qlx:8: expect &quot;OK\\r\\n&quot; within 500 ms: got 7 bytes 45 52 "
      "52 4F 52 0D 0A &quot;ERROR\\r\\n&quot;</failure>\n"
      "      <system-out></system-out>\n"
      "    </testcase>\n"
      "    <testcase name=\"later\" classname=\"t\" time=\"0.000\">\n"
      "      <skipped message=\"not run: interrupted by SIGTERM\"/>\n"
      "      <system-out></system-out>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "</testsuites>\n";
  EXPECT_EQ(xml, expected);
}

// got_bytes takes the full count apart from the bytes kept for showing, because a long reply is
// only kept in part.
TEST(ByteTextTest, GotBytes) {
  struct Case {
    std::string bytes;
    size_t count;
    std::string text;
  };
  // In the last row 300 bytes came but two were kept, so both the hex and the quoted text end in
  // dots. A count of one uses the singular, and none at all gives just "nothing".
  const Case cases[] = {
      {"", 0, "nothing"},
      {"A", 1, "1 byte 41 \"A\""},
      {"ERROR\r\n", 7, "7 bytes 45 52 52 4F 52 0D 0A \"ERROR\\r\\n\""},
      {std::string("\0\x1b\t\"\\\x80\xff", 7), 7, "7 bytes 00 1B 09 22 5C 80 FF \"\\0\\e\\t\\\"\\\\\\x80\\xFF\""},
      {"ab", 300, "300 bytes 61 62 ... \"ab\"..."},
  };
  for (const Case &c : cases) {
    const std::vector<uint8_t> shown(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(qlxrun::got_bytes(c.count, shown), c.text);
  }
}

}  // namespace
