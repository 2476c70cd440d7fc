// keypad-sim's printed text: control bytes and bytes beyond ASCII as \xhh,
// the rest as it is; quoted text as a C string literal.
#include "shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string text, escaped, quoted;
};

TEST(ShownText, ControlBytesAreShownAsText) {
  const Case cases[] = {
      {"1234", "1234", "\"1234\""},
      {"\x1b"
       "ab",
       "\\x1bab", "\"\\x1bab\""},  // Esc a b: a terminal would show only b
      {std::string("\0z", 2), "\\x00z", "\"\\x00z\""},
      {"\t\r\n", "\\x09\\x0d\\x0a", "\"\\x09\\x0d\\x0a\""},
      {"\x7f\x80\x9b\xff", "\\x7f\\x80\\x9b\\xff", "\"\\x7f\\x80\\x9b\\xff\""},
      {" ~", " ~", "\" ~\""},                     // the ends of printable ASCII
      {"a\"b\\c", "a\"b\\c", "\"a\\\"b\\\\c\""},  // only a quoted text escapes " and \ .
      {"", "", "\"\""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(keypad::escape_controls(c.text), c.escaped) << c.escaped;
    EXPECT_EQ(keypad::quoted(c.text), c.quoted) << c.escaped;
  }
}

// What quoted() made has no control byte left, so the line guard leaves it
// as it is.
TEST(ShownText, QuotedTextPassesTheLineGuardUnchanged) {
  for (int b = 0; b < 256; ++b) {
    const std::string q = keypad::quoted(std::string(1, static_cast<char>(b)) + "x");
    EXPECT_EQ(keypad::escape_controls(q), q) << b;
  }
}

}  // namespace
