// The JUnit writer: a UTF-8 checker feeding an entity table.
#include "qlxrun/junit.h"

#include <cstdint>
#include <cstdio>

namespace qlxrun {

namespace {

// Builds the report in memory as one string, with the suite, the case names, the failures and the
// transcripts all passing through xml_escape on their way in. The escaper walks its text a
// character at a time: a byte that begins no acceptable character is spelled out in hex, a
// character with an entity is replaced, and the rest is copied unchanged. Nothing is kept between
// calls.
struct Entity {
  char c;
  const char *text;
};
constexpr Entity kEntities[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};

void byte_escape(uint8_t b, std::string &out) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", b);
  out += buf;
}

// The length of the valid UTF-8 sequence at `s[i]` of a character XML
// takes, or 0.
size_t utf8_length(std::string_view s, size_t i) {
  const uint8_t b = static_cast<uint8_t>(s[i]);
  size_t n;
  uint32_t cp;
  if (b < 0x80) return 1;
  // C0 and C1 could begin only overlong forms and F5 and above would pass U+10FFFF, so neither
  // range counts as a lead byte; nor does a stray continuation byte, 80 to BF.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is turned down before its bytes are read.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const uint8_t c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    cp = cp << 6 | (c & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 80 has the right shape but decodes to 0,
  // below the 0x800 where three bytes begin.
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return n;
}

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
      byte_escape(b, out);
      ++i;
      continue;
    }
    const size_t n = utf8_length(text, i);
    if (n == 0) {
      byte_escape(b, out);
      // Only the bad byte is used up, so a good character after it survives: C3 41 gives \xC3 and
      // then A.
      ++i;
      continue;
    }
    const char *entity = nullptr;
    for (const Entity &e : kEntities)
      if (n == 1 && e.c == text[i]) entity = e.text;
    if (entity)
      out += entity;
    else
      out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string junit_report(const std::string &suite, const std::string &timestamp, double seconds,
                         const std::vector<CaseReport> &cases) {
  int failures = 0, skipped = 0;
  for (const CaseReport &c : cases) {
    failures += c.failed ? 1 : 0;
    skipped += c.skipped ? 1 : 0;
  }
  // The document holds a single suite, so the same totals serve both the outer and the inner
  // element.
  const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" + std::to_string(failures) +
                             "\" errors=\"0\" skipped=\"" + std::to_string(skipped) + "\" time=\"" +
                             seconds_text(seconds) + "\"";
  const std::string name = xml_escape(suite);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<testsuites name=\"qlxrun\"" + counts + ">\n";
  out += "  <testsuite name=\"" + name + "\"" + counts + " timestamp=\"" + xml_escape(timestamp) + "\">\n";
  for (const CaseReport &c : cases) {
    out += "    <testcase name=\"" + xml_escape(c.name) + "\" classname=\"" + name + "\" time=\"" +
           seconds_text(c.seconds) + "\">\n";
    if (c.failed) {
      out += "      <failure message=\"" + xml_escape(c.failure) + "\" type=\"failure\">" + xml_escape(c.failure) +
             "</failure>\n";
    } else if (c.skipped) {
      out += "      <skipped message=\"" + xml_escape(c.failure) + "\"/>\n";
    }
    out += "      <system-out>" + xml_escape(c.transcript) + "</system-out>\n";
    out += "    </testcase>\n";
  }
  out += "  </testsuite>\n</testsuites>\n";
  return out;
}

}  // namespace qlxrun
